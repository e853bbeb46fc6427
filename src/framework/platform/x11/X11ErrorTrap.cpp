/*
 * Counts X errors per thread in one handler for the whole process. A trap compares the count
 * before and after its requests, with a round trip to the server on both sides.
 */
#include "framework/platform/x11/X11ErrorTrap.h"

namespace {
thread_local unsigned t_errorCount = 0;
thread_local int t_lastErrorCode = 0;

int countError(Display*, XErrorEvent* error)
{
    ++t_errorCount;
    t_lastErrorCode = error->error_code;
    return 0;
}
} // namespace

void X11ErrorTrap::install() { XSetErrorHandler(countError); }

X11ErrorTrap::X11ErrorTrap(Display* display)
    : m_display(display)
{
    install();
    XSync(m_display, False);
    m_startCount = t_errorCount;
}

bool X11ErrorTrap::failed()
{
    XSync(m_display, False);
    return t_errorCount != m_startCount;
}

int X11ErrorTrap::lastErrorCode() { return t_lastErrorCode; }
