#pragma once

#include <QtGlobal>

#include <sys/resource.h>

#include <csignal>

// A full disk, as far as one process can tell: while it lives, no file of this process may grow
// past `bytes` (writes beyond fail with EFBIG instead of raising SIGXFSZ). Files already larger
// stay readable.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(qint64 bytes);
    ~TFileSizeLimit();
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

private:
    rlimit FOld{};
    struct sigaction FOldAction {};
};
