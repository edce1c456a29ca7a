#pragma once

#include <QString>

// A named mutex that lets one copy of a program run per member. On Windows it is a named mutex
// (the "Global\" prefix reaching across logons); elsewhere a lock file named after the mutex,
// held with flock in the member's runtime directory ($XDG_RUNTIME_DIR, else a folder of the
// member's own in the temporary directory, made owner-only), so that another member's copy or
// file never stands in the way. The system releases the lock when the holder ends, even by a
// crash, so a crashed copy never locks out the next start.
class SingleInstance {
public:
    enum class TState {
        Created,       // this copy holds the mutex
        AlreadyExists, // another copy holds it
        Failed,        // the system gave no mutex
    };

    explicit SingleInstance(const QString &name);
    ~SingleInstance(); // releases the mutex
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    TState State() const { return FState; }
    // Where the lock file of a name lies; empty where the runtime directory is refused (not a
    // directory, a link, someone else's, or open to others).
    static QString LockFilePath(const QString &name);
    // The local socket beside the lock, on which the holder answers a second start.
    static QString SocketName(const QString &name);

private:
    TState FState = TState::Failed;
#ifdef Q_OS_WIN
    void *FHandle = nullptr;
#else
    int FDescriptor = -1;
#endif
};
