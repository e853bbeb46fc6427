#include "framework/platform/CrashHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// One line of a git command's answer in the source tree, empty when git cannot give one.
std::string gitAnswer(const std::string& arguments)
{
    const std::string command = "git -C '" + std::string(EMBR_SOURCE_DIR) + "' " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    const int status = ::pclose(pipe);
    if (!read || status != 0)
        return {};
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Crash reports name the revision and branch the program was built from; outside a checkout
// they keep "0" and "unknown".
TEST(BuildIdentityTest, TheRevisionAndBranchAreThoseOfTheCheckout)
{
    const CrashHandler::Identity identity = CrashHandler::Identity::ofThisBuild();
    if (!std::filesystem::exists(std::filesystem::path(EMBR_SOURCE_DIR) / ".git")) {
        EXPECT_EQ(identity.revision, "0");
        EXPECT_EQ(identity.branch, "unknown");
        return;
    }
    const std::string revision = gitAnswer("rev-parse --short HEAD");
    ASSERT_FALSE(revision.empty()) << "git is needed to read the checkout's revision";
    EXPECT_EQ(identity.revision, revision);
    const std::string branch = gitAnswer("rev-parse --abbrev-ref HEAD");
    EXPECT_EQ(identity.branch, branch == "HEAD" ? "unknown" : branch);
}

} // namespace
