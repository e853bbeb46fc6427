#pragma once

#include "framework/graphics/GlTest.h"

#include "client/things/ThingDrawFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace embr::test {

// A GL test (GlTest, or EngineGlTest for each painter engine) that holds thing types of its own
// as a helper: m_things is made and set up once the GL set-up got through, and torn down before
// the GL tear-down. A derived set-up returns at once when m_things is empty or HasFatalFailure().
template <class GlBase> class ThingDrawGlFixture : public GlBase {
protected:
    struct Things : ThingDrawFixture {
        void TestBody() override { }
    };

    void SetUp() override
    {
        GlBase::SetUp();
        if (this->HasFatalFailure() || this->IsSkipped())
            return;
        m_things = std::make_unique<Things>();
        m_things->SetUp();
    }

    void TearDown() override
    {
        if (m_things)
            m_things->TearDown();
        m_things.reset();
        GlBase::TearDown();
    }

    std::unique_ptr<Things> m_things;
};

} // namespace embr::test
