#include "ServerHarness.h"

#include "platform/core/Json.h"
#include "platform/core/TcpClient.h"
#include "protocol/JsonDataUnit.h"
#include "protocol/ProtocolHeartbeatUnit.h"
#include "protocol/ProtocolUploadFileUnit.h"
#include "support/HookRecorders.h"
#include "transfer/FileTransferClientUnit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// The transfer client's conversation, line by line, over the message port.
class TTransfer {
public:
    explicit TTransfer(quint16 port) { FSocket.Connect(u"127.0.0.1"_s, port, 3000); }

    TJsonObject Say(int protocol, const TJsonObject &data)
    {
        TJsonObject message;
        message.Put(u"protocol"_s, protocol);
        message.Put(u"data"_s, data.Count() ? data.ToText() : QString());
        FSocket.WriteBlock(message.ToText().toLatin1() + "\r\n");
        QByteArray line;
        FSocket.ReadUntil('\n', line);
        LastLine = line;
        return TJsonObject::Parse(QString::fromLatin1(line.trimmed()));
    }
    TJsonObject User(const QString &user)
    {
        TJsonObject data;
        data.Put(u"user"_s, user);
        return Say(1, data);
    }
    qint64 File(const QString &name, qint64 size)
    {
        TJsonObject data;
        data.Put(u"filename"_s, name);
        data.Put(u"filesize"_s, size);
        return Say(3, data).GetInt(u"fileSize"_s);
    }
    void Bytes(const QByteArray &bytes) { FSocket.WriteBlock(bytes); }
    TJsonObject End() { return Say(2, TJsonObject()); }
    void Close() { FSocket.Close(); }

    QByteArray LastLine;

private:
    TcpClient FSocket;
};

QByteArray Content(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

bool AllAscii(const QByteArray &line)
{
    return std::all_of(line.begin(), line.end(), [](char ch) { return uchar(ch) < 0x80; });
}

bool EventuallyLogged(const TServerProcess &server, const QString &text)
{
    return PumpUntil([&] { return server.Log().contains(text); });
}

// The member who asks to upload, as the client's upload command would before the transfer.
void AskToUpload(TTestClient &member, const QString &fileName, qint64 size,
                 const QString &depict = {})
{
    TProtocolUploadFile request;
    request.SetFileName(fileName);
    request.SetFileSize(size);
    request.SetDepict(depict);
    member.Send(request);
    const std::optional<QString> reply = member.WaitFor(PROTOCOL_UPLOADFILE);
    ASSERT_TRUE(reply && ParseSuccess(*reply)) << fileName.toStdString();
}

TEST(Transfer, AnInterruptedUploadResumesWhereItStopped)
{
    TServerProcess server;
    const QByteArray file = Content(300000);
    TTestClient member;
    ASSERT_EQ(member.Login(server.MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    AskToUpload(member, u"notes.bin"_s, file.size());
    {
        TTransfer first(server.MessagePort());
        ASSERT_TRUE(first.User(u"demo"_s).GetBool(u"allowed"_s));
        ASSERT_EQ(first.File(u"C:\\work\\notes.bin"_s, file.size()), 0);
        first.Bytes(file.left(120000));
        first.Close();
    }
    ASSERT_TRUE(EventuallyLogged(server, u"closed: by the peer"_s));

    TTransfer second(server.MessagePort());
    ASSERT_TRUE(second.User(u"demo"_s).GetBool(u"allowed"_s));
    const qint64 held = second.File(u"notes.bin"_s, file.size());
    ASSERT_EQ(held, 120000);
    second.Bytes(file.mid(held));
    const TJsonObject end = second.End();
    EXPECT_TRUE(end.GetBool(u"success"_s)) << second.LastLine.toStdString();

    QFile stored(server.DataDir() + u"/uploads/demo/notes.bin"_s);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == file);
    EXPECT_TRUE(server.Get(u"/ask/QivShareFile.asp"_s).Body.contains("notes.bin"));
    const TServerProcess::THttpReply download = server.Get(u"/ask/files/1"_s);
    EXPECT_EQ(download.Status, 200);
    EXPECT_TRUE(download.Body == file);

    // The same file announced again is already complete: nothing more to send.
    EXPECT_EQ(second.File(u"notes.bin"_s, file.size()), file.size());
    EXPECT_TRUE(second.End().GetBool(u"success"_s));
}

// The client's own transfer class picks up an upload another connection left half done.
TEST(Transfer, TheTransferClientResumesAnUpload)
{
    TServerProcess server;
    QTemporaryDir dir;
    const QByteArray content = Content(200000);
    TTestClient member;
    ASSERT_EQ(member.Login(server.MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    AskToUpload(member, u"report.dat"_s, content.size());
    QFile local(dir.filePath(u"report.dat"_s));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write(content);
    local.close();
    {
        TTransfer interrupted(server.MessagePort());
        ASSERT_TRUE(interrupted.User(u"lumo482"_s)
                        .GetBool(u"allowed"_s)); // the account the client announces
        ASSERT_EQ(interrupted.File(u"report.dat"_s, content.size()), 0);
        interrupted.Bytes(content.left(50000));
    }
    ASSERT_TRUE(EventuallyLogged(server, u"closed: by the peer"_s));

    TMessageBoxRecorder boxes(TMsgResult::OK);
    TTcpFileTransfer transfer;
    transfer.SetHost(u"127.0.0.1"_s);
    transfer.SetPort(server.MessagePort());
    transfer.SetFileName(local.fileName());
    transfer.Connect();
    transfer.TransBegin();

    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(TJsonObject::Parse(boxes.Last().Text).GetBool(u"success"_s))
        << boxes.Last().Text.toStdString();
    QFile stored(server.DataDir() + u"/uploads/demo/report.dat"_s);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == content);
    EXPECT_TRUE(server.Log().contains(u"file report.dat: 50000 of 200000 bytes held"_s));
}

// A store that stays locked past the server's wait fails the end of a transfer, not the server;
// the file already received is kept, so announcing it again completes the upload.
TEST(Transfer, ALockedStoreFailsTheEndOfATransferNotTheServer)
{
    TServerProcess server({u"--seed"_s, u"demo"_s, u"--busy-timeout"_s, u"200"_s});
    TTestClient member;
    ASSERT_EQ(member.Login(server.MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    const QByteArray file = Content(70000);
    AskToUpload(member, u"locked.bin"_s, file.size());
    {
        TTransfer transfer(server.MessagePort());
        ASSERT_TRUE(transfer.User(u"demo"_s).GetBool(u"allowed"_s));
        ASSERT_EQ(transfer.File(u"locked.bin"_s, file.size()), 0);
        transfer.Bytes(file);
        TStoreLock lock(server.DataDir());
        const TJsonObject end = transfer.End();
        EXPECT_FALSE(end.GetBool(u"success"_s)) << transfer.LastLine.toStdString();
        EXPECT_FALSE(end.GetStr(u"mes"_s).isEmpty());
    }
    member.Send(TProtocolHeartbeat());
    EXPECT_TRUE(member.WaitFor(PROTOCOL_HEARTBEAT)) << "the member's connection lives on";

    TTransfer again(server.MessagePort());
    ASSERT_TRUE(again.User(u"demo"_s).GetBool(u"allowed"_s));
    EXPECT_EQ(again.File(u"locked.bin"_s, file.size()), file.size());
    EXPECT_TRUE(again.End().GetBool(u"success"_s)) << again.LastLine.toStdString();
    EXPECT_TRUE(server.Get(u"/ask/QivShareFile.asp"_s).Body.contains("locked.bin"));
    EXPECT_TRUE(server.Log().contains(u"TStore.AddSharedFile: database is locked"_s));
}

TEST(Transfer, UnknownUsersAreRefusedInAsciiTheClientCanRead)
{
    TServerProcess server;
    TTransfer transfer(server.MessagePort());
    const TJsonObject reply = transfer.User(u"stranger"_s);
    EXPECT_FALSE(reply.GetBool(u"allowed"_s));
    EXPECT_FALSE(reply.GetStr(u"mes"_s).isEmpty());
    EXPECT_TRUE(AllAscii(transfer.LastLine)) << transfer.LastLine.toStdString();
    EXPECT_TRUE(transfer.LastLine.endsWith('\r')) << "lines end in CR LF";
}
// A description belongs to the member who asked to upload the file, not to everyone's file of that name.
TEST(Transfer, AFileShowsOnlyItsOwnUploadersDescription)
{
    TServerProcess server;
    TTestClient client, other;
    ASSERT_EQ(client.Login(server.MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    ASSERT_EQ(other.Login(server.MessagePort(), u"admin"_s, u"admin123"_s), 1000000);
    AskToUpload(client, u"same.txt"_s, 2, u"演示用户的说明"_s);
    AskToUpload(other, u"same.txt"_s, 2); // the newer request takes the upload

    TTransfer transfer(server.MessagePort());
    ASSERT_TRUE(transfer.User(u"admin"_s).GetBool(u"allowed"_s));
    ASSERT_EQ(transfer.File(u"same.txt"_s, 2), 0);
    transfer.Bytes("ab");
    ASSERT_TRUE(transfer.End().GetBool(u"success"_s));
    const QString page = QString::fromUtf8(server.Get(u"/ask/QivShareFile.asp"_s).Body);
    EXPECT_TRUE(page.contains(u"same.txt"_s));
    EXPECT_TRUE(page.contains(u"<td>admin</td>"_s));
    EXPECT_FALSE(page.contains(u"演示用户的说明"_s));
}

// A transfer announces a name and no password, so the name decides nothing: an upload needs a
// member logged in from the same address who asked for that file, and is stored under that member.
TEST(Transfer, AnUploadBelongsToTheMemberWhoAskedForIt)
{
    TServerProcess server;
    {
        TTransfer stranger(server.MessagePort());
        const TJsonObject refused = stranger.User(u"admin"_s);
        EXPECT_FALSE(refused.GetBool(u"allowed"_s));
        EXPECT_FALSE(refused.GetStr(u"mes"_s).isEmpty());
        EXPECT_TRUE(AllAscii(stranger.LastLine)) << stranger.LastLine.toStdString();
    }
    TTestClient member;
    ASSERT_EQ(member.Login(server.MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    AskToUpload(member, u"C:\\docs\\mine.txt"_s, 3);
    {
        TTransfer transfer(server.MessagePort());
        ASSERT_TRUE(transfer.User(u"admin"_s).GetBool(u"allowed"_s));
        EXPECT_EQ(transfer.File(u"other.txt"_s, 3), 3) << "a file nobody asked for is not wanted";
        const TJsonObject notAsked = transfer.End();
        EXPECT_FALSE(notAsked.GetBool(u"success"_s));
        EXPECT_FALSE(notAsked.GetStr(u"mes"_s).isEmpty());
        EXPECT_EQ(transfer.File(u"mine.txt"_s, 4), 4) << "nor one of another size";
        EXPECT_FALSE(transfer.End().GetBool(u"success"_s));
        ASSERT_EQ(transfer.File(u"mine.txt"_s, 3), 0);
        transfer.Bytes("abc");
        EXPECT_TRUE(transfer.End().GetBool(u"success"_s)) << transfer.LastLine.toStdString();
    }
    const QString uploads = server.DataDir() + u"/uploads/"_s;
    EXPECT_TRUE(QFile::exists(uploads + u"demo/mine.txt"_s));
    EXPECT_FALSE(QFile::exists(uploads + u"admin"_s));
    EXPECT_FALSE(QFile::exists(uploads + u"demo/other.txt.part"_s));
    const QString page = QString::fromUtf8(server.Get(u"/ask/QivShareFile.asp"_s).Body);
    EXPECT_TRUE(page.contains(u"<td>demo</td>"_s));
    EXPECT_FALSE(page.contains(u"<td>admin</td>"_s));

    // The request leaves with the member.
    member.Manager().DisConnect();
    EXPECT_TRUE(PumpUntil([&] {
        return !TTransfer(server.MessagePort()).User(u"demo"_s).GetBool(u"allowed"_s);
    }));
}

} // namespace
