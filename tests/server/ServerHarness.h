#pragma once

#include "protocol/ProtocolDataUnit.h"
#include "protocol/ProtocolMagegeUnit.h"
#include "support/ChildProcess.h"
#include "support/Wait.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

// A real talvik-server on ephemeral loopback ports over a fresh data directory; stopped with
// SIGTERM when the object goes.
class TServerProcess {
public:
    explicit TServerProcess(const QStringList &extraArguments = {QStringLiteral("--seed"),
                                                                 QStringLiteral("demo")});
    ~TServerProcess();

    quint16 MessagePort() const { return FMessagePort; }
    quint16 HttpPort() const { return FHttpPort; }
    QString DataDir() const { return FDir.path() + QStringLiteral("/data"); }
    QString Log() const;
    bool Running() { return FProcess.Running(); }
    int Stop(); // SIGTERM; the exit code
    // Stops it if it runs and starts it again on the same ports and data; whether it got them.
    bool Restart();

    // Resident memory of the server in KiB: now, and its peak since the last ResetPeakMemory.
    qint64 MemoryKiB() const;
    qint64 PeakMemoryKiB() const;
    void ResetPeakMemory() const;

    // talvik-server admin --data DIR ARGS...; the exit code.
    int Admin(const QStringList &arguments) const;

    // GET or POST (form fields) on the HTTP port; status 0 when nothing answered.
    struct THttpReply {
        int Status = 0;
        QByteArray Body;
        QString ContentType;
        QString ContentLength;
    };
    THttpReply Get(const QString &path) const;
    THttpReply PostForm(const QString &path,
                        const QList<std::pair<QString, QString>> &fields) const;

    static QString Executable();

private:
    void Start(const QString &listen, const QString &http);

    QTemporaryDir FDir;
    QStringList FArguments;
    TChildProcess FProcess;
    quint16 FMessagePort = 0;
    quint16 FHttpPort = 0;
};

// Holds the server's store write-locked from this process, as an operator command can, until the
// object goes.
class TStoreLock {
public:
    explicit TStoreLock(const QString &dataDir);
    ~TStoreLock();
    TStoreLock(const TStoreLock &) = delete;
    TStoreLock &operator=(const TStoreLock &) = delete;

private:
    QString FName;
};

// A test suite whose tests share one server seeded with the demo community.
class TSeededServerSuite : public testing::Test {
protected:
    static void SetUpTestSuite() { Server = new TServerProcess(); }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    static inline TServerProcess *Server = nullptr;
};

// One member's client: the client's own protocol manager, with every reply recorded by code.
class TTestClient {
public:
    struct TReceived {
        int Code;
        QString Body;
    };

    TTestClient();
    ~TTestClient();

    bool Connect(quint16 port);
    void Send(const TBaseProtocolData &request);
    // Logs in and waits for the verdict; the error identifier, or 0 when none came.
    int Login(quint16 port, const QString &user, const QString &password);
    // Pumps events until a message of `code` that was not taken yet arrives, at most `ms`.
    std::optional<QString> WaitFor(int code, int ms = 5000);
    std::vector<QString> TakeAll(int code); // what arrived so far
    bool Connected() const { return FManager->Connected(); }
    TProtocolMagege &Manager() { return *FManager; }

private:
    void Record(int code, const QString &body) { FReceived.push_back({code, body}); }

    std::unique_ptr<TProtocolMagege> FManager;
    std::vector<TReceived> FReceived;
};

// A raw connection to the message port from a chosen loopback source address (127.0.0.2, …: on
// Linux all of 127.0.0.0/8 is the loopback), every wait bounded.
class TLoopbackConnection {
public:
    TLoopbackConnection(const QString &source, quint16 port);
    ~TLoopbackConnection();
    TLoopbackConnection(const TLoopbackConnection &) = delete;
    TLoopbackConnection &operator=(const TLoopbackConnection &) = delete;

    bool Connected() const;
    bool Send(const QString &message); // the message and its zero byte
    // The next frame, without its zero byte; nothing when the server closed the connection or
    // nothing came in time.
    std::optional<QByteArray> Next(int ms = 10000);
    int Login(const QString &user, const QString &password); // the verdict, 0 when none came
    bool Heartbeat();                                        // answered?
    bool Closes(int ms = 5000); // the server closes it within `ms`; what comes first is dropped

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The digest text of bytes, as the client computes it for its database file.
QString Md5Hex(const QByteArray &bytes);
// Row count of T_LocalQuestion in a downloaded database, -1 when it cannot be read.
int PublishedQuestionCount(const QByteArray &databaseFile, const QString &titleToFind = {},
                           bool *found = nullptr);
