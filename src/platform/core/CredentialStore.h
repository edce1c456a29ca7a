#pragma once

#include <QString>

#include <memory>
#include <optional>

// The system's credential store (the Secret Service on Linux, the Credential Manager on Windows):
// one secret per key under the program's own service name. Where no store answers (a bare X
// server, a headless session) Write and Remove return false and Read finds nothing; every call
// answers within a few seconds either way.
class CredentialStore {
public:
    struct TBackend {
        virtual ~TBackend() = default;
        virtual bool Write(const QString &key, const QString &secret) = 0;
        virtual std::optional<QString> Read(const QString &key) = 0;
        virtual bool Remove(const QString &key) = 0;
    };

    static bool Write(const QString &key, const QString &secret);
    static std::optional<QString> Read(const QString &key);
    static bool Remove(const QString &key);

    // Tests put a store of their own in place; nullptr gives the system's back. Returns the
    // backend it replaced (nullptr for the system's).
    static TBackend *ExchangeBackend(TBackend *backend);
};
