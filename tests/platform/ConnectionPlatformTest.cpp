/*
 * Tests three platform pieces: MessageWindow's queue of posted messages, AnsiCodePage's
 * conversions, and TcpClient's blocking reads and failures. Messages posted from a worker thread
 * wait until the owner pumps events, then run in posting order on the owner's thread. A post to a
 * destroyed window fails and is never delivered. TcpClient runs against a loopback listener whose
 * accepted peer sends, closes, or waits to see the client close.
 */
#include "platform/core/AnsiCodePage.h"
#include "platform/core/MessageWindow.h"
#include "platform/core/TcpClient.h"
#include "support/LoopbackListener.h"
#include "support/Wait.h"

#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace Qt::StringLiterals;

TEST(MessageWindowTest, PostsFromAnyThreadAreHandledInOrderOnTheOwnersThread)
{
    std::vector<unsigned> handled;
    bool onOwner = true;
    const auto owner = std::this_thread::get_id();
    // The handler throws on message 3, and the later messages still arrive, so the window absorbs
    // the exception.
    MessageWindow window([&](TMessage &message) {
        onOwner = onOwner && std::this_thread::get_id() == owner;
        handled.push_back(message.Msg);
        if (message.Msg == 3)
            throw std::runtime_error("swallowed by the window");
    });
    // Only the handle crosses to the worker, while the window object stays on this thread.
    std::thread worker([handle = window.Handle()] {
        for (unsigned msg = 1; msg <= 100; ++msg)
            PostMessage(handle, msg, 0, 0);
    });
    worker.join();
    EXPECT_TRUE(handled.empty()); // nothing runs before the owner's loop does
    EXPECT_TRUE(PumpUntil([&] { return handled.size() == 100; }));
    EXPECT_TRUE(onOwner);
    for (unsigned i = 0; i < handled.size(); ++i)
        EXPECT_EQ(handled[i], i + 1);
}

TEST(MessageWindowTest, PostsToAWindowThatIsGoneAreDropped)
{
    std::vector<unsigned> handled;
    THandle handle = 0;
    {
        MessageWindow window([&](TMessage &m) { handled.push_back(m.Msg); });
        handle = window.Handle();
        EXPECT_TRUE(PostMessage(handle, 1, 0, 0)); // pending when the window goes
    }
    // Once the window is gone, a post returns false.
    EXPECT_FALSE(PostMessage(handle, 2, 0, 0));
    MessageWindow later([&](TMessage &m) { handled.push_back(m.Msg); });
    EXPECT_NE(later.Handle(), handle); // handles are never reused
    // The sentinel: messages are handled in posting order, so the dropped ones would come first.
    ASSERT_TRUE(PostMessage(later.Handle(), 3, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return !handled.empty(); }));
    EXPECT_EQ(handled, std::vector<unsigned>{3});
}

TEST(AnsiCodePageTest, RoundTripsAndReplacesWhatItCannotRepresent)
{
    ASSERT_TRUE(AnsiCodePage::IsAvailable());
    EXPECT_EQ(AnsiCodePage::FromUnicode(u"中文abc"_s), QByteArray("\xD6\xD0\xCE\xC4"
                                                                  "abc"));
    EXPECT_EQ(AnsiCodePage::ToUnicode("\xD6\xD0\xCE\xC4"
                                      "abc"),
              u"中文abc"_s);
    // A character the code page cannot hold becomes "?".
    EXPECT_EQ(AnsiCodePage::FromUnicode(u"a😀b"_s), QByteArray("a?b"));
}

TEST(AnsiCodePageTest, FollowsAChangeOfNameAndReadsAsciiBytesAsThatCodePageDoes)
{
    EXPECT_EQ(AnsiCodePage::ToUnicode("ab"), u"ab"_s);
    AnsiCodePage::SetName("UTF-16LE"); // a code page whose ASCII bytes are other characters
    // In this code page two ASCII bytes decode as a single character.
    EXPECT_EQ(AnsiCodePage::ToUnicode("ab"), QString(QChar(0x6261)));
    EXPECT_EQ(AnsiCodePage::FromUnicode(u"a"_s), QByteArray("a\0", 2));
    AnsiCodePage::SetName(
        "System"); // the system's own 8-bit code page (UTF-8 here, ANSI on Windows)
    EXPECT_TRUE(AnsiCodePage::IsAvailable());
    EXPECT_EQ(AnsiCodePage::ToUnicode(AnsiCodePage::FromUnicode(u"中文"_s)), u"中文"_s);
    // An empty name brings back the default code page.
    AnsiCodePage::SetName({});
    EXPECT_EQ(AnsiCodePage::ToUnicode("ab"), u"ab"_s);
}

class TTcpClientTest : public ::testing::Test {
protected:
    void Open()
    {
        FClient.Connect(u"127.0.0.1"_s, FServer.Port(), 3000);
        FPeer = FServer.Accept();
        ASSERT_TRUE(FPeer);
    }
    TLoopbackListener FServer;
    TcpClient FClient;
    std::unique_ptr<TLoopbackPeer> FPeer;
};

TEST_F(TTcpClientTest, ReadsBytesAndFramesFromItsBuffer)
{
    Open();
    // ReadByte takes one byte, and ReadUntil drops the delimiter and leaves the rest buffered.
    FPeer->Send(QByteArray("xab\0cd", 6));
    EXPECT_EQ(FClient.ReadByte(), 'x');
    QByteArray frame;
    FClient.ReadUntil('\0', frame);
    EXPECT_EQ(frame, "ab");
    // The next frame joins the still-buffered "cd" with the "e" sent later.
    FPeer->Send(QByteArray("e\0", 2), 20);
    frame.clear();
    FClient.ReadUntil('\0', frame);
    EXPECT_EQ(frame, "cde");
}

TEST_F(TTcpClientTest, CloseFromAnotherThreadReleasesABlockedReader)
{
    Open();
    // Close is called from another thread while this thread is blocked in ReadUntil, which must
    // then throw instead of hanging.
    std::thread closer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        FClient.Close();
    });
    QByteArray frame;
    EXPECT_THROW(FClient.ReadUntil('\0', frame), ETcpError);
    closer.join();
    EXPECT_FALSE(FClient.IsOpen());
    EXPECT_THROW(FClient.WriteBlock("x"), ETcpError);
    // The peer sees the connection closed.
    EXPECT_TRUE(FPeer->WaitClosed(1000));
}

TEST_F(TTcpClientTest, WritingToAPeerThatLeftFailsWithoutKillingTheProcess)
{
    Open();
    FPeer->Close();
    const QByteArray block(64 * 1024, 'x');
    // Up to 100 blocks of 64 KiB are written, enough to reach the closed connection; if the test
    // finishes at all, the process survived the broken pipe.
    EXPECT_THROW(for (int i = 0; i < 100; ++i) FClient.WriteBlock(block), ETcpError);
}

TEST_F(TTcpClientTest, RefusalThrows)
{
    quint16 closedPort = 0;
    {
        TLoopbackListener gone;
        closedPort = gone.Port();
    }
    EXPECT_THROW(FClient.Connect(u"127.0.0.1"_s, closedPort, 3000), ETcpError);
    EXPECT_FALSE(FClient.IsOpen());
}
