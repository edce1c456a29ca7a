/*
 * Runs one upload connection's byte stream. Feed splits the input into JSON lines, or, while a
 * file is due, writes the raw bytes into a ".part" file. A user line asks Expected whether this
 * host may upload. A file line asks Uploader whose upload it is and answers how many bytes are
 * already held, so the client can resume. An end line renames the finished part into place, after
 * which the completed file waits in FListing until Listed brings the store's answer, and bytes
 * that arrive meanwhile are held and fed afterwards.
 */
#include "TransferConversation.h"

#include "platform/core/Json.h"
#include "WireText.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype MaxLine = 64 * 1024;
const QString BusyText = u"服务器忙，请稍后再试。"_s;
const QString NotExpectedText = u"请先登录客户端，并申请上传文件，再传送文件。"_s;

QByteArray Line(const TJsonObject &body)
{
    return TWireText::EscapeNonAscii(body.ToText()).toLatin1() + "\r\n";
}

QString PartPath(const QString &path)
{
    return path + u".part"_s;
}
} // namespace

TTransferConversation::TTransferConversation(TEnvironment environment, QString peerHost)
    : FEnv(std::move(environment)), FPeerHost(std::move(peerHost))
{}

TTransferConversation::~TTransferConversation() = default;

QString TTransferConversation::SafeName(const QString &name)
{
    // Backslashes become slashes first, so that fileName() drops any directory part, including a
    // Windows-style one: "a\\b\\c.txt" gives "c.txt".
    QString safe = QFileInfo(QString(name).replace(u'\\', u'/')).fileName();
    for (QChar &ch : safe) {
        if (ch.unicode() < 0x20 || ch == u':' || ch == u'*' || ch == u'?' || ch == u'"'
            || ch == u'<' || ch == u'>' || ch == u'|')
            ch = u'_';
    }
    // An empty result means the name is refused, since AnnounceFile checks for it, and no stored
    // name ever begins with a dot.
    if (safe == u"."_s || safe == u".."_s)
        return {};
    if (safe.startsWith(u'.'))
        safe.prepend(u'_');
    return safe.left(200);
}

QString TTransferConversation::StoredPath(const QString &uploadDir, const QString &user,
                                          const QString &fileName)
{
    // Each user gets a directory of its own under uploadDir, and both parts pass through SafeName
    // so that neither carries a separator.
    return QDir(uploadDir).filePath(SafeName(user) + u'/' + SafeName(fileName));
}

QByteArray TTransferConversation::Feed(const char *data, qsizetype size)
{
    QByteArray replies;
    // Reading stops when the connection is to close or when a finished file awaits its listing. In
    // the second case the unread rest goes to FHeld.
    while (size > 0 && !FWantsClose && !FListing) {
        if (FRemaining > 0) {
            const qint64 taken = TakeBytes(data, size);
            data += taken;
            size -= taken;
            continue;
        }
        const char *end = static_cast<const char *>(memchr(data, '\n', size_t(size)));
        // A line with no newline yet stays in FLine across calls, and the newline itself is
        // consumed rather than appended.
        const qsizetype piece = end ? end - data : size;
        FLine.append(data, piece);
        data += piece + (end ? 1 : 0);
        size -= piece + (end ? 1 : 0);
        // The limit applies to the unfinished line, so a peer that never sends a newline is
        // refused once that line passes 64 KiB.
        if (FLine.size() > MaxLine) {
            replies += Refuse(u"line too long"_s);
        } else if (end) {
            // A trailing CR is dropped, so lines may end in either CRLF or LF.
            const QByteArray line = FLine.endsWith('\r') ? FLine.chopped(1) : FLine;
            FLine.clear();
            replies += HandleLine(line);
        }
    }
    if (FListing && size > 0)
        FHeld.append(data, size);
    return replies;
}

qint64 TTransferConversation::TakeBytes(const char *data, qint64 size)
{
    const qint64 taken = qMin(size, FRemaining);
    // On a short write the part is closed and FWantsClose ends the loop in Feed. The whole chunk
    // still counts as taken.
    if (FPart->write(data, taken) != taken) {
        FRemaining = 0;
        FPart.reset();
        FWantsClose = true;
        FLastEvent = u"cannot write %1"_s.arg(FFileName);
        return taken;
    }
    FRemaining -= taken;
    // The flush happens once the last byte is in, before EndFile compares the part's size with the
    // announced one.
    if (FRemaining == 0)
        FPart->flush();
    return taken;
}

QByteArray TTransferConversation::Refuse(const QString &event)
{
    FWantsClose = true;
    FLastEvent = event;
    return {};
}

QByteArray TTransferConversation::HandleLine(const QByteArray &line)
{
    TJsonObject message;
    if (!TJsonObject::TryParse(QString::fromUtf8(line), message) || !message.IsObject())
        return Refuse(u"not a transfer message"_s);
    TJsonObject data;
    const QString dataText = message.GetStr(u"data"_s);
    // Text in "data" that does not parse is treated as an empty object rather than refusing the
    // line.
    if (!dataText.isEmpty() && !TJsonObject::TryParse(dataText, data))
        data = TJsonObject();
    switch (message.GetInt(u"protocol"_s)) {
    case 1:
        return AnnounceUser(data);
    case 3:
        return AnnounceFile(data);
    case 2:
        return EndFile();
    default:
        return Refuse(u"unknown transfer message"_s);
    }
}

QByteArray TTransferConversation::AnnounceUser(const TJsonObject &data)
{
    const QString announced = data.GetStr(u"user"_s).trimmed().left(64);
    QString failure;
    try {
        // Expected is asked again on every user line, and an exception from it is reported to the
        // client with the busy text.
        FExpected = FEnv.Expected && FEnv.Expected(FPeerHost);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    TJsonObject reply;
    reply.Put(u"allowed"_s, FExpected);
    reply.Put(u"mes"_s, !failure.isEmpty() ? BusyText
                        : FExpected        ? u"欢迎上传文件"_s
                                           : NotExpectedText);
    FLastEvent = !failure.isEmpty() ? u"user %1 failed: %2"_s.arg(announced, failure)
                 : FExpected ? u"user %1 allowed: a member here asked to upload"_s.arg(announced)
                             : u"user %1 refused: no member here asked to upload"_s.arg(announced);
    return Line(reply);
}

QByteArray TTransferConversation::AnnounceFile(const TJsonObject &data)
{
    FFileName = SafeName(data.GetStr(u"filename"_s));
    FFileSize = data.GetInt(u"filesize"_s);
    // The file is refused unless a user line was allowed, the name survives SafeName and the size
    // lies between 0 and 0x7FFFFFFF.
    if (!FExpected || FFileName.isEmpty() || FFileSize < 0 || FFileSize > 0x7FFFFFFF)
        return Refuse(u"file refused: %1"_s.arg(!FExpected ? u"no user"_s : u"name or size"_s));
    // Any state left from an earlier file on this connection is cleared before the new file
    // starts.
    FPart.reset();
    FAnnounced = true;
    FRemaining = 0;
    FRefusal.clear();
    FUser = FEnv.Uploader ? FEnv.Uploader(FPeerHost, FFileName, FFileSize) : QString();
    TJsonObject reply;
    if (FUser.isEmpty()) { // nothing wanted: the client sends no bytes and hears why at the end
        FRefusal = u"no member asked to upload %1 of %2 bytes"_s.arg(FFileName).arg(FFileSize);
        // FRemaining is 0, and reporting the whole size as held tells the client there is nothing
        // left to send.
        reply.Put(u"fileSize"_s, FFileSize);
        FLastEvent = u"file refused: "_s + FRefusal;
        return Line(reply);
    }
    const QString path = StoredPath(FEnv.UploadDir, FUser, FFileName);
    QDir().mkpath(QFileInfo(path).path());
    qint64 held = FFileSize;
    const QFileInfo stored(path);
    // When a file of the announced size is already in place and no part file lies beside it, no
    // part is opened, and EndFile lists that file again.
    const bool alreadyStored =
        stored.isFile() && stored.size() == FFileSize && !QFile::exists(PartPath(path));
    if (!alreadyStored) {
        FPart = std::make_unique<QFile>(PartPath(path));
        if (!FPart->open(QIODevice::ReadWrite))
            return Refuse(u"cannot open %1"_s.arg(FPart->fileName()));
        if (FPart->size() > FFileSize) // what we hold belongs to another file of that name
            FPart->resize(0);
        // For example, announcing 1000 bytes with 400 already in the part gives held 400, a reply
        // with fileSize 400 and FRemaining 600, and the next 600 bytes go straight into the part.
        held = FPart->size();
        FPart->seek(held);
    }
    FRemaining = FFileSize - held;
    reply.Put(u"fileSize"_s, held);
    FLastEvent =
        u"file %1: %2 of %3 bytes held for %4"_s.arg(FFileName).arg(held).arg(FFileSize).arg(FUser);
    return Line(reply);
}

QByteArray TTransferConversation::EndFile()
{
    TJsonObject reply;
    if (!FAnnounced) {
        reply.Put(u"success"_s, false);
        reply.Put(u"mes"_s, u"no file was announced"_s);
        FLastEvent = u"end without a file"_s;
        return Line(reply);
    }
    FAnnounced = false;
    if (!FRefusal.isEmpty()) {
        reply.Put(u"success"_s, false);
        reply.Put(u"mes"_s, u"upload refused: "_s + FRefusal);
        FLastEvent = u"end of a refused file"_s;
        return Line(reply);
    }
    bool complete = true; // a file stored before needs no bytes
    if (FPart) {
        complete = FRemaining == 0 && FPart->size() == FFileSize;
        FPart->close();
        if (complete) {
            const QString path = StoredPath(FEnv.UploadDir, FUser, FFileName);
            // The old file is removed first because QFile::rename does not overwrite an existing
            // target, and a failed rename counts as an incomplete upload.
            QFile::remove(path);
            complete = FPart->rename(path);
        }
        FPart.reset();
    }
    if (complete) {
        // No reply is sent yet. Feed stops reading until Listed reports whether the listing was
        // stored and answers then.
        FListing = TListing{FUser, FFileName, FFileSize};
        return {};
    }
    reply.Put(u"success"_s, false);
    reply.Put(u"mes"_s, u"upload incomplete: %1"_s.arg(FFileName));
    FLastEvent = u"incomplete %1"_s.arg(FFileName);
    return Line(reply);
}

QByteArray TTransferConversation::Listed(const QString &failure)
{
    // Without a pending listing this does nothing. Otherwise an empty failure means the listing
    // was stored.
    if (!FListing)
        return {};
    FListing.reset();
    const bool success = failure.isEmpty();
    TJsonObject reply;
    reply.Put(u"success"_s, success);
    reply.Put(u"mes"_s, success ? u"upload complete: %1, %2 bytes"_s.arg(FFileName).arg(FFileSize)
                                : u"server busy: announce %1 again to finish"_s.arg(FFileName));
    FLastEvent = success ? u"stored %1 (%2 bytes)"_s.arg(FFileName).arg(FFileSize)
                         : u"received %1 but failed: %2"_s.arg(FFileName, failure);
    const QByteArray held = std::exchange(FHeld, {});
    // Bytes that arrived while the listing was pending are fed only now, so that their replies
    // follow this one.
    return Line(reply) + Feed(held.constData(), held.size());
}
