/*
 * Ignores SIGXFSZ before lowering the limit and restores the two in reverse order, so a write over
 * the lowered limit doesn't meet the signal's earlier action.
 */
#include "FileSizeLimit.h"

namespace embr::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &m_previousAction);
    getrlimit(RLIMIT_FSIZE, &m_previousLimit);
    rlimit limited = m_previousLimit;
    // The hard limit stays as it was, which lets an unprivileged process raise the soft one again.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_previousLimit);
    sigaction(SIGXFSZ, &m_previousAction, nullptr);
}

} // namespace embr::test
