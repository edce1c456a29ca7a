/*
 * Runs a real server process with a client against it and logs the client's events as text. It
 * checks what happens when the link is lost: the client logs back in by itself after a restart,
 * stops after a refused relogin, stays down when reconnecting is turned off, and takes over its
 * own stale session when the path stalls silently. Each test starts the server and logs in through
 * LogIn, which clears the events. It then drives the server or the proxy.
 */
#include "LoginEventLog.h"
#include "StallingProxy.h"

#include "client/ClientAppUnit.h"
#include "data/HttpDownThreadUnit.h"
#include "platform/core/Clock.h"
#include "protocol/MeInfoUnit.h"
#include "protocol/ProtocolPostURLUnit.h"
#include "server/ServerHarness.h"
#include "support/HookRecorders.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A client logged in as the demo member to a real talvik-server, its events recorded in order.
class ReconnectTest : public ::testing::Test {
protected:
    void StartServer(const QStringList &extra = {})
    {
        // The server is seeded with demo data. A config pointing at its message port is written at
        // once, and a test may rewrite it before logging in.
        FServer = std::make_unique<TServerProcess>(QStringList{u"--seed"_s, u"demo"_s} + extra);
        WriteConfig({});
    }
    // A port of 0 means the server's own message port. The extra lines go under the [Server]
    // section.
    void WriteConfig(const QString &extraLines, quint16 port = 0)
    {
        FDir.Write(u"Config.dat"_s, u"[Server]\nhost=127.0.0.1\nPort=%1\n%2"_s
                                        .arg(port ? port : FServer->MessagePort())
                                        .arg(extraLines)
                                        .toUtf8());
    }
    void SetUp() override
    {
        FClient.SetMainFormHandle(FMainForm.Handle());
        RecordLoginEvents(FClient, FEvents);
        // Answered waits for "url 1", the entry that a successful post records.
        FClient.SetOnPostURLEvent(
            [this](TObject *, bool ok) { FEvents.append(u"url %1"_s.arg(ok)); });
    }
    // The first login downloads the published database, as the main window would complete it.
    void LogIn()
    {
        FClient.Login(u"demo"_s, u"demo123"_s);
        ASSERT_TRUE(PumpUntil([&] { return FMainForm.Has(WM_DOWNDATA_FINISH); }, 10000));
        ASSERT_TRUE(FClient.UpdateQuestionData());
        FClient.FinishLogin();
        // Waits for both the login and the profile before clearing, so neither can land in a
        // test's own event list.
        ASSERT_TRUE(PumpUntil([&] { return Has(u"login 1000000"_s) && Has(u"profile"_s); }));
        FEvents.clear();
    }
    // filter matches substrings, so Has("relogin") finds any relogin and Has("login 1000000")
    // would also match "relogin 1000000". Exact checks use contains instead.
    bool Has(const QString &event) const { return !FEvents.filter(event).isEmpty(); }
    // Posting a URL and seeing it acknowledged shows that the session serves requests, not only
    // that it is connected.
    bool Answered()
    {
        TProtocolPostURL request;
        request.SetURL(u"https://example.org/back"_s);
        request.SetTitle(u"回来了"_s);
        FClient.PostURL(&request);
        return PumpUntil([&] { return Has(u"url 1"_s); });
    }

    TMessageBoxRecorder FBoxes{TMsgResult::OK};
    TTempProgramDir FDir;
    std::unique_ptr<TServerProcess> FServer;
    TMessageRecorder FMainForm;
    // Declared last, so it is destroyed before the main-window recorder, the server and the
    // directory holding its config.
    TClientApp FClient;
    QStringList FEvents;
};

TEST_F(ReconnectTest, AServerStartedAgainOnTheSamePortsHasTheMemberBackWithoutAsking)
{
    StartServer();
    LogIn();
    FServer->Stop();
    ASSERT_TRUE(PumpUntil([&] { return Has(u"reconnecting"_s); }));
    EXPECT_FALSE(FClient.Connected()) << "requests meanwhile are refused as before";
    // Pumps for 2.5 s on a condition that never holds, so several reconnect attempts fail against
    // the stopped server before it restarts.
    PumpUntil([] { return false; }, 2500); // a few attempts find nobody
    ASSERT_TRUE(FServer->Restart());
    ASSERT_TRUE(PumpUntil([&] { return Has(u"relogin 1000000"_s); }, 10000));
    EXPECT_TRUE(PumpUntil([&] { return Has(u"profile"_s); }));
    EXPECT_TRUE(FClient.Connected());
    EXPECT_TRUE(FClient.HeartbeatActive());
    EXPECT_TRUE(Answered());
    EXPECT_FALSE(FEvents.contains(u"login 1000000"_s))
        << "the first login's event is not raised again";
    EXPECT_EQ(std::ranges::count(FMainForm.Numbers(), WM_DOWNDATA_BEGIN), 1)
        << "the database is current: nothing is downloaded again";
    EXPECT_TRUE(FBoxes.Texts().isEmpty());
}

TEST_F(ReconnectTest, APasswordChangedWhileTheClientWasAwayEndsTheRetries)
{
    StartServer();
    LogIn();
    FServer->Stop();
    ASSERT_TRUE(PumpUntil([&] { return Has(u"reconnecting"_s); }));
    // Changes the password through the server's admin command while the server is down, so the
    // client's stored password no longer works after the restart.
    ASSERT_EQ(FServer->Admin({u"password"_s, u"demo"_s, u"changed456"_s}), 0);
    ASSERT_TRUE(FServer->Restart());
    ASSERT_TRUE(PumpUntil([&] { return Has(u"relogin"_s); }, 10000));
    EXPECT_EQ(FEvents.filter(u"relogin"_s), QStringList{u"relogin 1000002"_s});
    EXPECT_FALSE(FClient.Reconnecting());
    EXPECT_FALSE(FClient.Connected());
    PumpUntil([] { return false; }, 2500);
    // Another 2.5 s without a second relogin shows that the refusal ended the retries.
    EXPECT_EQ(FEvents.filter(u"relogin"_s).size(), 1) << "no further attempt";
}

TEST_F(ReconnectTest, AutoReconnectZeroLeavesTheClientDisconnected)
{
    StartServer();
    // Rewrites the config that StartServer wrote, keeping the server's port and adding the
    // setting.
    WriteConfig(u"AutoReconnect=0\n"_s);
    LogIn();
    // Restarting drops the connection, and 3 s of pumping must bring no reconnect event.
    ASSERT_TRUE(FServer->Restart());
    PumpUntil([] { return false; }, 3000);
    EXPECT_FALSE(Has(u"reconnecting"_s));
    EXPECT_FALSE(Has(u"relogin"_s));
    EXPECT_FALSE(FClient.Connected());
}

// The path dies without a close: only the client's heartbeat can tell. The server holds the old
// session until it has been silent for --takeover-after seconds; the client's logins before that
// are refused as "already logged in" and tried again.
TEST_F(ReconnectTest, ALinkThatDiesWithoutACloseIsTakenOverOnceTheOldSessionIsSilentLongEnough)
{
    StartServer({u"--takeover-after"_s, u"3"_s});
    TStallingProxy proxy(FServer->MessagePort());
    // The client connects through the proxy, which can stop passing data without closing either
    // side.
    WriteConfig({}, proxy.Port());
    // The heartbeat's twenty seconds pass in a moment: the steady clock is moved forward.
    QElapsedTimer real;
    real.start();
    qint64 skipped = 0;
    // The client's steady clock reads real time plus skipped, so raising skipped moves it forward
    // at once.
    const Clock::ScopedSteadySource steady([&] { return real.elapsed() + skipped; });
    FClient.SetHeartbeatInterval(300);
    LogIn();

    proxy.Stall();
    // The client sees 21 s pass and starts reconnecting. The server is a separate process on the
    // real clock, so its --takeover-after count still runs in real seconds.
    skipped = 21000;
    ASSERT_TRUE(PumpUntil([&] { return Has(u"reconnecting"_s); }));
    ASSERT_TRUE(PumpUntil([&] { return Has(u"relogin"_s); }, 20000));
    EXPECT_EQ(FEvents.filter(u"relogin"_s), QStringList{u"relogin 1000000"_s});
    // The server's log must show both the refused logins and the takeover.
    const QString log = FServer->Log();
    EXPECT_TRUE(log.contains(u"errorid 1000003"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"taken over by a login"_s)) << log.toStdString();
    EXPECT_TRUE(Answered());
}

} // namespace
