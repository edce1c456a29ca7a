/*
 * Runs the upload conversation of TTcpFileTransfer over a TcpClient of its own. TransBegin drives
 * it in a fixed order: a user line, an allowed reply, a file-info line, a reply naming the offset,
 * the raw file bytes from that offset, an end line, and a last text line shown to the member.
 * SendLine turns each JSON object into 7-bit ASCII and ends it with CR LF, and ReadLine reads
 * bytes up to a line feed. SendFileFrom reports its progress through WorkBegin and Work, which
 * raise TransPercentDone.
 */
#include "transfer/FileTransferClientUnit.h"

#include "platform/core/Json.h"
#include "platform/core/MessageBox.h"
#include "platform/core/TcpClient.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
constexpr int ConnectTimeoutMs = 3000;
constexpr qint64 ChunkSize = 64 * 1024;
constexpr qsizetype MaxLineBytes = 1024 * 1024;
// The user the conversation announces, whatever the User property says.
const QString TransferUser = u"lumo482"_s;

enum : int { TRANS_USER = 1, TRANS_END = 2, TRANS_FILEINFO = 3 };

// Lines are 7-bit ASCII: every other character goes out, and comes in, as a question mark.
QByteArray ToAscii(const QString &text)
{
    QByteArray bytes;
    // Iterating code points rather than UTF-16 units makes a surrogate pair one question mark
    // instead of two.
    for (const char32_t c : text.toUcs4()) // one mark per character, also beyond the 16-bit range
        bytes.append(c < 0x80 ? char(c) : '?');
    return bytes;
}

QString FromAscii(const QByteArray &bytes)
{
    // Starting filled with question marks leaves each byte of 0x80 or above as a single mark, so
    // the text is as long as the byte count.
    QString text(bytes.size(), u'?');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (uchar(bytes.at(i)) < 0x80)
            text[i] = QChar(char16_t(bytes.at(i)));
    return text;
}

bool ParseObject(const QString &line, TJsonObject &object)
{
    // Text that parses but is an array or a plain value counts as a failure.
    return TJsonObject::TryParse(line, object) && object.IsObject();
}
} // namespace

TTcpFileTransfer::TTcpFileTransfer() : FTcpClient(std::make_unique<TcpClient>()) {}

TTcpFileTransfer::~TTcpFileTransfer()
{
    FTcpClient->Close();
}

bool TTcpFileTransfer::Connected() const
{
    return FTcpClient->IsOpen();
}

void TTcpFileTransfer::Connect()
{
    // Only the low 16 bits of Port are used, so 65537 would connect to port 1.
    FTcpClient->Connect(Host(), quint16(Port() & 0xFFFF), ConnectTimeoutMs);
}

QString TTcpFileTransfer::MakeTransMessage(int protocol, const QString &data)
{
    TJsonObject message;
    message.Put(u"protocol"_s, protocol);
    message.Put(u"data"_s, data);
    return message.ToText();
}

QString TTcpFileTransfer::MakeUserData(const QString &user)
{
    TJsonObject data;
    data.Put(u"user"_s, user);
    return data.ToText();
}

QString TTcpFileTransfer::MakeFileInfoData(const QString &filename, int filesize)
{
    TJsonObject data;
    data.Put(u"filename"_s, filename);
    data.Put(u"filesize"_s, filesize);
    return data.ToText();
}

bool TTcpFileTransfer::ParseAllowedReply(const QString &line, bool &allowed, QString &mes)
{
    TJsonObject reply;
    if (!ParseObject(line, reply))
        return false;
    allowed = reply.GetBool(u"allowed"_s);
    mes = reply.GetStr(u"mes"_s);
    return true;
}

bool TTcpFileTransfer::ParseFileSizeReply(const QString &line, int &fileSize)
{
    TJsonObject reply;
    if (!ParseObject(line, reply))
        return false;
    fileSize = int(reply.GetInt(u"fileSize"_s));
    return true;
}

void TTcpFileTransfer::SendLine(const QString &text)
{
    FTcpClient->WriteBlock(ToAscii(text) + "\r\n");
}

QString TTcpFileTransfer::ReadLine()
{
    QByteArray line;
    // Reads one byte at a time until a line feed; the feed itself is not kept.
    for (char c; (c = char(FTcpClient->ReadByte())) != '\n';) {
        if (line.size()
            >= MaxLineBytes) // a server that never ends its line must not fill the memory
            throw ETcpError("the transfer server sent an overlong line");
        line.append(c);
    }
    // A bare LF ending is accepted too, and only one trailing CR is dropped.
    if (line.endsWith('\r'))
        line.chop(1);
    return FromAscii(line);
}

void TTcpFileTransfer::TransBegin()
{
    const QFileInfo info(FileName());
    if (!info.isFile() || !Connected())
        return;
    // Sizes up to 2147483647 bytes pass; a file one byte larger is refused before anything is
    // sent.
    if (info.size() > std::numeric_limits<qint32>::max()) {
        // The conversation announces sizes in 32 bits: a larger file would be announced wrongly.
        MessageBox::Show(u"文件太大了！只能上传小于2GB的文件！"_s, u"提示"_s, TMsgIcon::Error);
        return;
    }

    SendLine(MakeTransMessage(TRANS_USER, MakeUserData(TransferUser)));
    bool allowed = false;
    QString mes;
    // A reply that is not a JSON object ends the upload at once, with no box shown.
    if (!ParseAllowedReply(ReadLine(), allowed, mes))
        return;
    if (!allowed) {
        MessageBox::Show(mes, u"提示"_s, TMsgIcon::Error);
        return;
    }

    QFile file(FileName());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The check above keeps the size within int, so the announced size is exact.
    SendLine(MakeTransMessage(TRANS_FILEINFO, MakeFileInfoData(info.fileName(), int(info.size()))));
    int offset = 0;
    // The server's fileSize is the offset from which it wants the data, so 0 sends the whole file.
    // If this reply does not parse, no bytes go, but the end line is still sent.
    if (ParseFileSizeReply(ReadLine(), offset))
        SendFileFrom(file, offset);
    file.close();

    SendLine(MakeTransMessage(TRANS_END, QString()));
    // The server's closing line is shown exactly as it arrives, with the error icon in every case.
    MessageBox::Show(ReadLine(), u"提示"_s, TMsgIcon::Error);
}

void TTcpFileTransfer::SendFileFrom(QFile &file, qint64 offset)
{
    // An offset outside the file (a confused server) sends what lies from the nearest end.
    offset = qBound<qint64>(0, offset, file.size());
    if (!file.seek(offset))
        return;
    // total counts only the bytes from offset on, so progress reaches 100 at the end of the
    // remainder, not of the whole file.
    const qint64 total = file.size() - offset;
    WorkBegin(total);
    qint64 written = 0;
    while (written < total) {
        const QByteArray chunk = file.read(qMin(ChunkSize, total - written));
        // An empty read, at the end of the file or on an error, stops the loop early, and progress
        // then stays below 100.
        if (chunk.isEmpty())
            break;
        FTcpClient->WriteBlock(chunk);
        written += chunk.size();
        Work(written);
    }
}

void TTcpFileTransfer::WorkBegin(qint64 countMax)
{
    FWorkCountMax = countMax;
    FWorkPercent = 0;
}

void TTcpFileTransfer::Work(qint64 count)
{
    if (FWorkCountMax != 0)
        FWorkPercent = int(std::ceil(100.0 * double(count) / double(FWorkCountMax)));
    Raise(OnTransPercentDone(), this, FWorkPercent);
}
