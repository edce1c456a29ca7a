/*
 * Tests TQivClient, a TCP client whose frames are texts each ended by one zero byte, and
 * TProtocolMagege, which wraps texts in a JSON envelope and dispatches received ones by their
 * protocol code. A loopback listener plays the server. The tests send raw bytes and check the
 * texts, error events and connect events the client raises. They also cover frame length limits,
 * queued sends, connect timeouts and refusals, reconnects, exceptions and nested event loops in
 * handlers, and that destroying a client joins its threads. Events arrive only while the event
 * loop runs, so tests pump it until a condition holds.
 */
#include "platform/core/ProgramDir.h"
#include "protocol/ProtocolDownUserInfoUnit.h"
#include "protocol/ProtocolMagegeUnit.h"
#include "protocol/uIndyClient.h"
#include "support/LoopbackListener.h"
#include "support/PeakMemory.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

void Settle(int ms)
{
    // Runs the event loop for ms milliseconds rather than sleeping, so queued events are delivered
    // in the meantime.
    QTest::qWait(ms);
}

int ThreadCount()
{
    // Each entry under /proc/self/task is one thread of this process, which ties this count to
    // Linux.
    return QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

QByteArray Frame(const QByteArray &text)
{
    return text + '\0';
}

// Frames that hold their numbers, back to back, and the texts they become.
std::pair<QByteArray, QStringList> NumberedFrames(int count)
{
    // For a count of 3 this gives "0\0", "1\0" and "2\0", and the texts "0", "1" and "2".
    QByteArray frames;
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        frames += Frame(QByteArray::number(i));
        texts.append(QString::number(i));
    }
    return {frames, texts};
}

} // namespace

// A client connected to a loopback server, collecting every text and event it raises.
class TConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handlers are set before any connection is made, so no text or event can arrive
        // unrecorded.
        FClient = std::make_unique<TQivClient>();
        FClient->SetOnReceiveDataSuccessEvent(
            [this](TObject *, const QString &data) { FTexts.append(data); });
        FClient->SetOnReceiveDataErrorEvent([this](TObject *) { ++FErrors; });
        FClient->SetOnConnectEvent(
            [this](TObject *, bool connected) { FConnectResults.push_back(connected); });
    }

    void Open()
    {
        FClient->SetHost(u"127.0.0.1"_s);
        FClient->SetPort(FServer.Port());
        FClient->Connect();
        ASSERT_TRUE(FClient->Connected());
        FPeer = FServer.Accept();
        ASSERT_TRUE(FPeer);
    }

    // Members are destroyed in reverse order, so the client and the peer go before the listener
    // they use.
    TLoopbackListener FServer;
    std::unique_ptr<TQivClient> FClient;
    std::unique_ptr<TLoopbackPeer> FPeer;
    QStringList FTexts;
    int FErrors = 0;
    std::vector<bool> FConnectResults;
};

struct TFramingCase {
    const char *Name;
    std::vector<QByteArray> Segments;
    QStringList Texts;
};

class TFramingTest : public TConnectionTest, public ::testing::WithParamInterface<TFramingCase> {};

TEST_P(TFramingTest, SegmentsBecomeTextsInOrder)
{
    Open();
    for (const QByteArray &segment : GetParam().Segments)
        FPeer->Send(segment, 20);
    FPeer->Send(Frame("sentinel"), 20); // texts arrive in order: nothing can follow this one
    ASSERT_TRUE(PumpUntil([&] { return FTexts.contains(u"sentinel"_s); }));
    // The sentinel is the last text received, so dropping it leaves exactly the frames under test.
    FTexts.removeLast();
    EXPECT_EQ(FTexts, GetParam().Texts);
    EXPECT_EQ(FErrors, 0);
}

// The cases split and join frames across segments: two frames in one segment, one frame spread
// over three, a frame whose end shares a segment with the start of the next, and a lone zero byte
// that is an empty text. Bytes above ASCII are decoded in the ANSI code page rather than as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Frames, TFramingTest,
    ::testing::Values(TFramingCase{"TwoFramesInOneSegment",
                                   {QByteArray("first\0second\0", 13)},
                                   {u"first"_s, u"second"_s}},
                      TFramingCase{"OneFrameOverSeveralSegments",
                                   {"{\"ver", "sion\":1,", QByteArray("\"data\":\"x\"}\0", 12)},
                                   {uR"({"version":1,"data":"x"})"_s}},
                      TFramingCase{"LoneZeroByteIsAnEmptyText", {QByteArray(1, '\0')}, {QString()}},
                      TFramingCase{"FrameEndsInOneSegmentAndNextBegins",
                                   {QByteArray("ab\0c", 4), QByteArray("d\0", 2)},
                                   {u"ab"_s, u"cd"_s}},
                      TFramingCase{"BytesAboveAsciiReadInTheAnsiCodePage",
                                   {QByteArray("\xD6\xD0\xCE\xC4\0", 5)},
                                   {u"中文"_s}}),
    [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

TEST_F(TConnectionTest, BurstOfFramesArrivesWholeAndInOrder)
{
    Open();
    // Five thousand frames go out in a single send and each must arrive once, in order.
    const auto [burst, expected] = NumberedFrames(5000);
    FPeer->Send(burst);
    EXPECT_TRUE(PumpUntil([&] { return FTexts.size() >= expected.size(); }));
    EXPECT_EQ(FTexts, expected);
}

// The frame's bytes go out a mebibyte at a time: the test itself never holds a long frame.
struct TFrameSizeCase {
    const char *Name;
    // The length of the frame's text, not counting the zero byte.
    qsizetype Bytes;
    bool Ended; // a zero byte follows
    bool Delivered;
};

class TFrameLimitTest : public TConnectionTest,
                        public ::testing::WithParamInterface<TFrameSizeCase> {
protected:
    void SetUp() override
    {
        TConnectionTest::SetUp();
        ProgramDir::SetOverride(FDir.path()); // the activity log goes there
    }
    // Clears the override so that later tests use the real program directory.
    void TearDown() override { ProgramDir::SetOverride({}); }

    QTemporaryDir FDir;
};

TEST_P(TFrameLimitTest, AFrameUpToTheLimitArrivesALongerOneClosesTheConnection)
{
    const TFrameSizeCase &c = GetParam();
    Open();
    const QByteArray chunk(1 << 20, 'a');
    // Memory growth is measured from this point, after the connection is made.
    const TPeakMemory memory;
    // left() trims the final piece so that exactly Bytes bytes go out; 64 MiB goes out as 64 full
    // chunks.
    for (qsizetype sent = 0; sent < c.Bytes; sent += chunk.size())
        FPeer->Send(chunk.left(c.Bytes - sent));
    if (c.Ended)
        FPeer->Send(Frame(""));
    if (c.Delivered) {
        ASSERT_TRUE(PumpUntil([&] { return !FTexts.isEmpty(); }, 20000));
        EXPECT_EQ(FTexts.front().size(), c.Bytes);
        EXPECT_TRUE(FClient->Connected());
        return;
    }
    // A frame over the limit gives one error event and closes the connection with no text
    // delivered, even when no zero byte ever arrives.
    ASSERT_TRUE(PumpUntil([&] { return FErrors == 1; }, 20000));
    EXPECT_FALSE(FClient->Connected());
    EXPECT_TRUE(FTexts.isEmpty());
    // 64 * 1024 KiB is 64 MiB, no more than the unterminated 64 MiB frame, so holding that frame
    // whole would fail this check.
    EXPECT_LT(memory.GrowthKiB(), 64 * 1024) << "KiB the process grew by";
    QFile log(FDir.filePath(u"Log.txt"_s));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("[TQivClient.ReceiveThreadEvent]:a frame longer than"));
}

// MaxFrameBytes bytes still arrive as one text, while one byte more closes the connection.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TFrameLimitTest,
    ::testing::Values(TFrameSizeCase{"ExactlyTheLimit", TQivClient::MaxFrameBytes, true, true},
                      TFrameSizeCase{"OneByteOver", TQivClient::MaxFrameBytes + 1, true, false},
                      TFrameSizeCase{"SixtyFourMiBWithoutItsZeroByte", 64 << 20, false, false}),
    [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

// Handlers that take their time: the timer still gets its turns while a long queue is handed out.
TEST_F(TConnectionTest, ALongQueueIsHandedOutOverSeveralTurnsOfTheEventLoop)
{
    // Each text takes at least a millisecond to handle, so the 300 texts take at least 300 ms in
    // all.
    FClient->SetOnReceiveDataSuccessEvent([this](TObject *, const QString &data) {
        FTexts.append(data);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Open();
    const auto [burst, expected] = NumberedFrames(300);
    QList<qsizetype> handedOutAtTicks;
    QTimer ticker;
    ticker.setInterval(1);
    // Records how many texts had arrived at each tick; a count strictly between 0 and 300 shows
    // that the timer ran while the queue was only partly handed out.
    QObject::connect(&ticker, &QTimer::timeout, &ticker,
                     [&] { handedOutAtTicks.append(FTexts.size()); });
    ticker.start();
    FPeer->Send(burst);
    ASSERT_TRUE(PumpUntil([&] { return FTexts.size() == expected.size(); }));
    EXPECT_EQ(FTexts, expected);
    EXPECT_TRUE(std::any_of(handedOutAtTicks.begin(), handedOutAtTicks.end(),
                            [&](qsizetype n) { return n > 0 && n < expected.size(); }));
}

TEST_F(TConnectionTest, SendDataWritesUtf8AndOneZeroByte)
{
    Open();
    // Outgoing texts are written as UTF-8, unlike incoming ones, and each is followed by a single
    // zero byte.
    FClient->SendData(u"{\"title\":\"中文\"}"_s);
    FClient->SendData(u"second"_s);
    const QByteArray expected = Frame(u"{\"title\":\"中文\"}"_s.toUtf8()) + Frame("second");
    // Asking for one byte more than expected lets any extra byte show up in the comparison.
    EXPECT_EQ(FPeer->Read(expected.size() + 1, 1000), expected);
}

TEST_F(TConnectionTest, FramesQueuedWhileClosedLeaveWholeAndInOrderOnceOpen)
{
    // These texts are sent before Connect and are queued rather than lost.
    for (const QString &text : {u"one"_s, u"two"_s, u"three"_s})
        FClient->SendData(text);
    Open();
    FClient->SendData(u"four"_s); // writes the oldest; the sender thread the rest
    const QByteArray expected = Frame("one") + Frame("two") + Frame("three") + Frame("four");
    EXPECT_EQ(FPeer->Read(expected.size() + 1, 2000), expected);
}

TEST_F(TConnectionTest, PortAboveSixteenBitsIsCut)
{
    FClient->SetHost(u"127.0.0.1"_s);
    // The port is cut to its low 16 bits: adding 0x10000 to, say, 40000 gives 105536, which
    // connects to 40000 again.
    FClient->SetPort(0x10000 + FServer.Port());
    FClient->Connect();
    EXPECT_TRUE(FClient->Connected());
    EXPECT_TRUE(FServer.Accept());
}

TEST_F(TConnectionTest, ConnectEventArrivesAfterConnectReturned)
{
    Open();
    // The connect event is delivered through the event loop, so none has arrived when Connect
    // returns.
    EXPECT_TRUE(FConnectResults.empty());
    EXPECT_TRUE(PumpUntil([&] { return !FConnectResults.empty(); }));
    EXPECT_EQ(FConnectResults, std::vector<bool>{true});
}

TEST_F(TConnectionTest, ConnectToAListenerThatNeverAnswersGivesUpAfterThreeSeconds)
{
    TLoopbackListener silent(0);
    // With its backlog filled, the listener leaves the connection attempt unanswered, so Connect
    // blocks until its own limit of about three seconds.
    silent.FillBacklog();
    FClient->SetHost(u"127.0.0.1"_s);
    FClient->SetPort(silent.Port());
    QElapsedTimer timer;
    timer.start();
    FClient->Connect();
    const qint64 elapsed = timer.elapsed();
    EXPECT_FALSE(FClient->Connected());
    EXPECT_GE(elapsed, 2900);
    EXPECT_LT(elapsed, 6000);
    EXPECT_TRUE(FConnectResults.empty());
    EXPECT_TRUE(PumpUntil([&] { return !FConnectResults.empty(); }));
    EXPECT_EQ(FConnectResults, std::vector<bool>{false});
}

TEST_F(TConnectionTest, RefusedConnectReportsFalse)
{
    // This is the port of a listener that is already closed, so nothing listens on it and the
    // connect is refused.
    quint16 closedPort = 0;
    {
        TLoopbackListener gone;
        closedPort = gone.Port();
    }
    FClient->SetHost(u"127.0.0.1"_s);
    FClient->SetPort(closedPort);
    FClient->Connect();
    EXPECT_FALSE(FClient->Connected());
    EXPECT_TRUE(PumpUntil([&] { return !FConnectResults.empty(); }));
    EXPECT_EQ(FConnectResults, std::vector<bool>{false});
}

TEST_F(TConnectionTest, LostConnectionClosesAndRaisesTheErrorEvent)
{
    Open();
    // Closing the server side ends the client's read, which gives one error event and leaves the
    // client disconnected.
    FPeer->Close();
    EXPECT_TRUE(PumpUntil([&] { return FErrors == 1; }));
    EXPECT_FALSE(FClient->Connected());
}

TEST_F(TConnectionTest, NewConnectionStartsWithAnEmptyReceiveBuffer)
{
    Open();
    // These bytes have no zero byte, so they stay in the receive buffer when the connection is
    // lost; the new connection must not put them in front of "fresh".
    FPeer->Send("tail of a frame cut off");
    FPeer->Close();
    ASSERT_TRUE(PumpUntil([&] { return !FClient->Connected(); }));
    Open();
    FPeer->Send(Frame("fresh"));
    EXPECT_TRUE(PumpUntil([&] { return !FTexts.isEmpty(); }));
    EXPECT_EQ(FTexts, QStringList{u"fresh"_s});
}

TEST_F(TConnectionTest, ConnectWhileOpenClosesTheOldConnectionFirst)
{
    // Each Open replaces a live connection, and the previous server side must see its close within
    // a second.
    for (int i = 0; i < 50; ++i) {
        auto old = std::move(FPeer);
        Open();
        if (old) {
            EXPECT_TRUE(old->WaitClosed(1000));
        }
    }
    FPeer->Send(Frame("latest"));
    EXPECT_TRUE(PumpUntil([&] { return !FTexts.isEmpty(); }));
    EXPECT_EQ(FTexts, QStringList{u"latest"_s});
}

TEST_F(TConnectionTest, HandlerErrorRaisesTheErrorEventAndLaterTextsStillCome)
{
    FClient->SetOnReceiveDataSuccessEvent([this](TObject *, const QString &data) {
        FTexts.append(data);
        // An exception from the handler becomes an error event; the connection stays open and the
        // next text still arrives.
        if (data == u"bad"_s)
            throw std::runtime_error("handler failed");
    });
    Open();
    FPeer->Send(Frame("bad"));
    EXPECT_TRUE(PumpUntil([&] { return FErrors == 1; }));
    FPeer->Send(Frame("good"));
    EXPECT_TRUE(PumpUntil([&] { return FTexts.size() == 2; }));
    EXPECT_EQ(FTexts, (QStringList{u"bad"_s, u"good"_s}));
    EXPECT_TRUE(FClient->Connected());
}

// A handler that runs a modal loop: the nested loop goes on draining the same queue in order,
// and the receiver keeps reading while the outer handler has not returned.
TEST_F(TConnectionTest, NestedLoopInAHandlerDrainsTheSameQueueInOrder)
{
    // started records the order in which handlers begin, and FTexts the order in which they
    // finish. The modal handler sends "during" and pumps until that text's handler has begun, so
    // "during" finishes first and FTexts reads "during", then "modal".
    QStringList started;
    FClient->SetOnReceiveDataSuccessEvent([&](TObject *, const QString &data) {
        started.append(data);
        if (data == u"modal"_s) {
            FPeer->Send(Frame("during"));
            PumpUntil([&] { return started.size() >= 2; });
        }
        FTexts.append(data);
    });
    Open();
    FPeer->Send(Frame("modal"));
    EXPECT_TRUE(PumpUntil([&] { return FTexts.size() == 2; }));
    EXPECT_EQ(started, (QStringList{u"modal"_s, u"during"_s}));
    EXPECT_EQ(FTexts, (QStringList{u"during"_s, u"modal"_s}));
}

TEST_F(TConnectionTest, DestroyingAConnectedClientClosesAndJoinsBothThreads)
{
    // The fixture's client is destroyed first, so the baseline counts none of its threads; a new
    // client starts two threads at construction, before any connection.
    FClient.reset();
    const int baseline = ThreadCount();
    FClient = std::make_unique<TQivClient>();
    EXPECT_EQ(ThreadCount(), baseline + 2);
    Open();
    Settle(50); // the receiver is now blocked in its read
    // Destroying the client while its receiver is blocked in a read still joins both threads and
    // closes the socket, which the peer sees.
    FClient.reset();
    EXPECT_EQ(ThreadCount(), baseline);
    EXPECT_TRUE(FPeer->WaitClosed(1000));
}

// The protocol manager on the same loopback server.
class TProtocolMagegeTest : public ::testing::Test {
protected:
    // The protocol manager connects by host and port and returns whether it connected.
    bool Connect() { return FMagege.Connect(u"127.0.0.1"_s, FServer.Port()); }

    TLoopbackListener FServer;
    TProtocolMagege FMagege;
};

TEST_F(TProtocolMagegeTest, ProfileRequestOfAliceLeavesByteExact)
{
    ASSERT_TRUE(Connect());
    auto peer = FServer.Accept();
    ASSERT_TRUE(peer);
    TProtocolDownUserInfo request;
    request.SetUserName(u"alice"_s);
    FMagege.SendData(request.Data());
    // The inner data is itself JSON text, written escaped inside an envelope whose keys come in
    // the order version, protocol, data.
    const QByteArray expected =
        Frame(R"({"version":1,"protocol":10002,"data":"{\"username\":\"alice\"}"})");
    EXPECT_EQ(peer->Read(expected.size() + 1, 1000), expected);
}

TEST_F(TProtocolMagegeTest, SendingWhileClosedWritesNothing)
{
    // Unlike TQivClient, which queued texts sent while closed, the manager drops this one without
    // throwing.
    EXPECT_NO_THROW(FMagege.SendData(u"dropped"_s));
    ASSERT_TRUE(Connect());
    auto peer = FServer.Accept();
    ASSERT_TRUE(peer);
    FMagege.SendData(u"sentinel"_s); // frames leave in order: a kept one would come first
    const QByteArray sentinel = Frame("sentinel");
    EXPECT_EQ(peer->Read(sentinel.size(), 3000), sentinel);
}

TEST_F(TProtocolMagegeTest, EveryCatalogueCodeReachesItsEventAndOthersAreDropped)
{
    using TSetter = void (TProtocolMagege::*)(TOnTriggerProtocol);
    // Codes 10000 to 10010, each paired with the setter for the event it must raise.
    const std::vector<std::pair<int, TSetter>> catalogue = {
        {10000, &TProtocolMagege::SetOnHeartbeat},
        {10001, &TProtocolMagege::SetOnLogin},
        {10002, &TProtocolMagege::SetOnDownUserInfo},
        {10003, &TProtocolMagege::SetOnPostQuestion},
        {10004, &TProtocolMagege::SetOnPostQQUser},
        {10005, &TProtocolMagege::SetOnPostURL},
        {10006, &TProtocolMagege::SetOnNotice},
        {10007, &TProtocolMagege::SetOnAnswerQuestion},
        {10008, &TProtocolMagege::SetOnRequestUploadShareFile},
        {10009, &TProtocolMagege::SetOnRecMessages},
        {10010, &TProtocolMagege::SetOnChagePwd},
    };
    QStringList raised;
    // Each handler checks that the sender is the manager itself and records the code and the data
    // as "code:data".
    for (const auto &[code, setter] : catalogue) {
        (FMagege.*setter)([&raised, code = code, this](TObject *sender, const QString &data) {
            EXPECT_EQ(sender, &FMagege);
            raised.append(QString::number(code) + u':' + data);
        });
    }
    ASSERT_TRUE(Connect());
    auto peer = FServer.Accept();
    ASSERT_TRUE(peer);

    QByteArray wire;
    QStringList expected;
    for (const auto &entry : catalogue) {
        const int code = entry.first;
        // The frame for code c carries the data "b" followed by c; for example, code 10004 gives
        // "b10004".
        wire += Frame(R"({"version":1,"protocol":)" + QByteArray::number(code) + R"(,"data":"b)"
                      + QByteArray::number(code) + "\"}");
        expected.append(QString::number(code) + u":b"_s + QString::number(code));
    }
    // None of the next four frames raises an event: one has a code outside the catalogue, one has
    // no code, one is an empty text and one is not JSON.
    wire += Frame(R"({"version":1,"protocol":10011,"data":"outside"})");
    wire += Frame(R"({"version":1,"data":"no code"})");
    wire += Frame("");
    wire += Frame("not json");
    // A code written as a string is still dispatched, and object data reaches the handler as its
    // compact JSON text.
    wire += Frame(R"({"version":1,"protocol":"10001","data":{"errorid":1000000}})");
    expected.append(uR"(10001:{"errorid":1000000})"_s);
    wire += Frame(R"({"version":1,"protocol":10009,"data":"sentinel"})"); // nothing follows it
    peer->Send(wire);
    ASSERT_TRUE(PumpUntil([&] { return raised.contains(u"10009:sentinel"_s); }));
    raised.removeLast();
    EXPECT_EQ(raised, expected);
}

TEST_F(TProtocolMagegeTest, ConnectEventIsForwardedWithTheConnectionAsSender)
{
    std::vector<bool> results;
    FMagege.SetOnConnect([&](TObject *sender, bool connected) {
        // The connect event's sender is the inner connection, not the manager.
        EXPECT_NE(sender, &FMagege);
        results.push_back(connected);
    });
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(PumpUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
}

// Reconnecting while connected: the old connection's failing read must not close the new one.
TEST_F(TProtocolMagegeTest, ReconnectWhileConnectedKeepsTheNewConnection)
{
    QStringList logins;
    FMagege.SetOnLogin([&](TObject *, const QString &data) { logins.append(data); });
    std::unique_ptr<TLoopbackPeer> peer;
    // Five hundred reconnects: each must close the previous server side and leave the manager
    // connected after a short turn of the event loop, during which the old read can fail.
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(Connect()) << "attempt " << i;
        auto next = FServer.Accept();
        ASSERT_TRUE(next);
        if (peer) {
            EXPECT_TRUE(peer->WaitClosed(1000));
        }
        peer = std::move(next);
        Settle(1);
        ASSERT_TRUE(FMagege.Connected()) << "attempt " << i;
    }
    // An envelope without a version is still dispatched by its protocol code.
    peer->Send(Frame(R"({"protocol":10001,"data":"still here"})"));
    EXPECT_TRUE(PumpUntil([&] { return !logins.isEmpty(); }));
    EXPECT_EQ(logins, QStringList{u"still here"_s});
}

TEST_F(TProtocolMagegeTest, DisConnectClosesTheConnection)
{
    ASSERT_TRUE(Connect());
    auto peer = FServer.Accept();
    ASSERT_TRUE(peer);
    FMagege.DisConnect();
    // DisConnect closes at once: Connected is false on return, and the server side sees the close.
    EXPECT_FALSE(FMagege.Connected());
    EXPECT_TRUE(peer->WaitClosed(1000));
}
