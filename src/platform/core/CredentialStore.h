#pragma once

#include <QString>

#include <functional>
#include <optional>

class QObject;

// The system's credential store (the Secret Service on Linux, the Credential Manager on Windows):
// one secret per key under the program's own service name.
//
// Every call is asynchronous: a store may take as long as a keyring's unlock prompt stays open,
// or never answer at all. Each call's job lives until the store has answered and is released only
// then, so a late answer always finds it. Its verdict is handed to `done` on the caller's thread,
// unless `context` is gone by then; where no store answers (a bare X server, a headless session)
// Write and Remove report false and Read nothing.
class CredentialStore {
public:
    using TDone = std::function<void(bool ok)>;
    using TReadDone = std::function<void(std::optional<QString> secret)>;

    struct TBackend {
        virtual ~TBackend() = default;
        virtual void Write(const QString &key, const QString &secret, TDone done) = 0;
        virtual void Read(const QString &key, TReadDone done) = 0;
        virtual void Remove(const QString &key, TDone done) = 0;
    };

    static void Write(const QString &key, const QString &secret, const QObject *context,
                      TDone done);
    static void Read(const QString &key, const QObject *context, TReadDone done);
    static void Remove(const QString &key, const QObject *context, TDone done);

    // Tests put a store of their own in place; nullptr gives the system's back. Returns the
    // backend it replaced (nullptr for the system's).
    static TBackend *ExchangeBackend(TBackend *backend);
};
