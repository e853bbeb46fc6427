/*
 * Stands in for the Discord backend and writes down each call in a Record shared between the test,
 * the core and its activity manager. The factory hands out the core, updateActivity stores what
 * was shown and queues its completion callback, and runCallbacks later delivers the queued ones.
 * Because the Record is held by shared pointer, a test can still read it after the core is gone.
 */
#pragma once

#include "client/session/DiscordCore.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace embr::test {

// A presence backend that keeps everything the presence asks of it. The record outlives the
// core, which the presence owns and drops at its stop.
class RecordingDiscordCore : public DiscordCore {
public:
    struct Shown {
        int32_t type = -1;
        std::string details;
        std::string state;
        std::string largeImage;
        // Whether each text ended with the zero inside its buffer.
        bool terminated = false;
    };
    struct Record {
        int createdVersion = 0;
        CreateParams params;
        bool alive = false;
        int activityManagerFetches = 0;
        int callbackRuns = 0;
        std::vector<Shown> activities;
        // Completion callbacks waiting for the next runCallbacks.
        std::vector<std::function<void(Result)>> pending;
    };

    // A factory for Discord::start: answers the given result, with a core only when asked to.
    static Factory factory(std::shared_ptr<Record> record, Result result = Result::Ok, bool giveCore = true)
    {
        // The result is returned whether or not a core is given, so a test can pair Ok with no
        // core, or a failure with one.
        return [record, result, giveCore](int version, const CreateParams& params, std::unique_ptr<DiscordCore>& core) {
            record->createdVersion = version;
            record->params = params;
            if (giveCore)
                core = std::make_unique<RecordingDiscordCore>(record);
            return result;
        };
    }

    // The manager is built from m_record, which must stay declared before m_manager so that it is
    // already set.
    explicit RecordingDiscordCore(std::shared_ptr<Record> record)
        : m_record(std::move(record))
        , m_manager(m_record)
    {
        m_record->alive = true;
    }
    ~RecordingDiscordCore() override { m_record->alive = false; }

    Result runCallbacks() override
    {
        ++m_record->callbackRuns;
        // Takes the queue out first: a callback that calls updateActivity again appends to the
        // Record's queue, not to the vector being looped over, and waits for the next run.
        auto pending = std::move(m_record->pending);
        m_record->pending.clear();
        for (auto& done : pending)
            done(Result::InternalError);
        return Result::Ok;
    }

    ActivityManager* getActivityManager() override
    {
        ++m_record->activityManagerFetches;
        return &m_manager;
    }

private:
    class Manager : public ActivityManager {
    public:
        explicit Manager(std::shared_ptr<Record> record)
            : m_record(std::move(record))
        {
        }
        void updateActivity(const Activity& activity, std::function<void(Result)> done) override
        {
            Shown shown;
            shown.type = activity.type;
            shown.details = text(activity.details);
            shown.state = text(activity.state);
            shown.largeImage = text(activity.largeImage);
            shown.terminated = ends(activity.details) && ends(activity.state) && ends(activity.largeImage);
            m_record->activities.push_back(shown);
            m_record->pending.push_back(std::move(done));
        }

    private:
        // Stops at the buffer's end, so a text without a closing zero is still read within bounds.
        static std::string text(const char (&buffer)[Activity::kTextSize])
        {
            size_t length = 0;
            while (length < Activity::kTextSize && buffer[length] != '\0')
                ++length;
            return std::string(buffer, length);
        }
        // A length equal to kTextSize means that no zero was found.
        static bool ends(const char (&buffer)[Activity::kTextSize]) { return text(buffer).size() < Activity::kTextSize; }

        std::shared_ptr<Record> m_record;
    };

    std::shared_ptr<Record> m_record;
    Manager m_manager;
};

} // namespace embr::test
