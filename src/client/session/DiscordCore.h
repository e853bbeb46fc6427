#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// The presence service of the desktop's chat program, as the presence uses it: a core made
// once with the product's application identifier, whose callbacks run when the main loop asks,
// and an activity manager that shows one activity at a time. The program speaks to the
// service's local socket (DiscordIpcCore); tests hand the presence a backend of their own.
class DiscordCore {
public:
    enum class Result { Ok = 0, ServiceUnavailable = 1, InternalError = 2 };

    // The one version of this interface that the presence asks for.
    static constexpr int kVersion = 2;
    // Let the core start although the chat program is not running.
    static constexpr uint64_t kNoRequireService = 1;

    struct CreateParams {
        int64_t applicationId = 0;
        uint64_t flags = 0;
        // The interface version of each manager's events.
        int activityEventsVersion = 1;
    };

    // What the presence shows. The texts are fixed buffers, each zero-terminated, so a text is
    // at most 127 bytes.
    struct Activity {
        static constexpr size_t kTextSize = 128;
        // 0: playing.
        int32_t type = 0;
        char details[kTextSize] = {};
        char state[kTextSize] = {};
        char largeImage[kTextSize] = {};
    };

    class ActivityManager {
    public:
        virtual ~ActivityManager() = default;
        // done runs with the service's answer inside a later runCallbacks.
        virtual void updateActivity(const Activity& activity, std::function<void(Result)> done) = 0;
    };

    // Makes a core: Ok with a core, or another result and no core.
    using Factory = std::function<Result(int version, const CreateParams& params, std::unique_ptr<DiscordCore>& core)>;

    // The null backend, for runs that want no presence service: it always answers
    // ServiceUnavailable and leaves the core null.
    static Result create(int version, const CreateParams& params, std::unique_ptr<DiscordCore>& core);

    virtual ~DiscordCore() = default;
    virtual Result runCallbacks() = 0;
    // Owned by the core; valid as long as it lives.
    virtual ActivityManager* getActivityManager() = 0;
};
