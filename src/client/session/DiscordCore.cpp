/*
 * Refuses each request for a core, first dropping whatever core the caller passed in.
 */
#include "client/session/DiscordCore.h"

DiscordCore::Result DiscordCore::create(int, const CreateParams&, std::unique_ptr<DiscordCore>& core)
{
    core.reset();
    return Result::ServiceUnavailable;
}
