#include "client/protocol/ServerEvents.h"

#include "framework/stdext/exception.h"

namespace {

// Constant-initialised, so a session made during static initialisation may install itself
// before this file's other statics exist.
ServerEvents* installed = nullptr;

} // namespace

ServerEvents& ServerEvents::current()
{
    if (!installed)
        throw stdext::exception("no game session to tell what the server said");
    return *installed;
}

bool ServerEvents::hasCurrent() { return installed != nullptr; }

void ServerEvents::install(ServerEvents* events) { installed = events; }

void ServerEvents::uninstall(const ServerEvents* events)
{
    if (installed == events)
        installed = nullptr;
}
