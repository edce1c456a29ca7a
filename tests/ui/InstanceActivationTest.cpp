// The running copy's socket beside its lock: a second start's request brings its window up;
// nothing else does, and no one else can reach it.
#include "UiTestSupport.h"

#include "platform/core/SingleInstance.h"
#include "platform/gui/InstanceActivation.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each test gets its own empty temporary runtime directory through XDG_RUNTIME_DIR, and the socket
// test expects the socket to sit in that directory.
class InstanceActivationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Kept so TearDown can put the caller's value back for the tests that follow.
        FPrevious = qgetenv("XDG_RUNTIME_DIR");
        // This is set before any test body builds a SingleInstance or InstanceActivation, so every
        // socket name in the test resolves under the temporary directory.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", FPrevious); }

    // What a caller on the socket gets back for its line.
    QByteArray Send(const QByteArray &Line)
    {
        QLocalSocket caller;
        caller.connectToServer(SingleInstance::SocketName(Name));
        // EXPECT rather than ASSERT, so a failed connect still lets the helper return a value to
        // compare.
        EXPECT_TRUE(PumpUntil([&] { return caller.state() == QLocalSocket::ConnectedState; }));
        caller.write(Line);
        // The reply is read only after the server drops the connection, so an empty result means
        // it closed without answering.
        PumpUntil([&] { return caller.state() == QLocalSocket::UnconnectedState; });
        return caller.readAll();
    }

    // One name feeds SingleInstance, InstanceActivation and SocketName, so all three meet at the
    // same socket path.
    const QString Name = u"Global\\TalvikActivation"_s;
    QTemporaryDir FRuntime;
    QByteArray FPrevious;
};

TEST_F(InstanceActivationTest, WithoutARunningCopyNobodyAnswers)
{
    EXPECT_FALSE(InstanceActivation::Request(Name));
}

TEST_F(InstanceActivationTest, OnlyASecondStartsRequestBringsTheWindowUp)
{
    const SingleInstance mutex(Name);
    const InstanceActivation activation(Name);
    ASSERT_TRUE(activation.Listening());
    int requested = 0;
    QObject::connect(&activation, &InstanceActivation::Requested, &activation,
                     [&] { ++requested; });

    // An unknown line gets no reply and does not emit Requested; "show\n" gets "ok\n" and exactly
    // one emission.
    EXPECT_EQ(Send("hello\n"), QByteArray());
    EXPECT_EQ(requested, 0);
    EXPECT_EQ(Send("show\n"), "ok\n");
    EXPECT_EQ(requested, 1);

    const QFileInfo socket(SingleInstance::SocketName(Name));
    EXPECT_EQ(socket.absolutePath(), FRuntime.path());
    // Neither group nor others may read or write the socket.
    EXPECT_FALSE(socket.permissions()
                 & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
}

TEST_F(InstanceActivationTest, ASocketLeftByACrashedCopyIsTakenOver)
{
    // An ordinary file already occupies the socket path before the lock is taken, and activation
    // must still end up listening.
    QFile stale(SingleInstance::SocketName(Name));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    const SingleInstance mutex(Name);
    const InstanceActivation activation(Name);
    EXPECT_TRUE(activation.Listening());
}

} // namespace
