/*
 * Lowers this process's soft file-size limit while the object lives and ignores SIGXFSZ meanwhile;
 * the destructor restores the old limit, then the old handler.
 */
#include "support/FaultInjection.h"

TFileSizeLimit::TFileSizeLimit(qint64 bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // SIGXFSZ is ignored before the limit drops, so a write past it fails instead of ending the
    // process.
    sigaction(SIGXFSZ, &ignore, &FOldAction);
    getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit limited = FOld;
    // Only the soft limit changes; the hard limit stays, so the destructor can raise it back.
    limited.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limited);
}

TFileSizeLimit::~TFileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &FOld);
    sigaction(SIGXFSZ, &FOldAction, nullptr);
}
