#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TJsonObject;

// The file-transfer conversation of one connection: CRLF-ended JSON lines
// {"protocol":code,"data":"<inner JSON>"}; 1 announces the user (answer "allowed", "mes"), 3 the
// file (answer "fileSize": the bytes already held, so an interrupted upload resumes there), then
// the raw bytes, then 2 ends the file (answer one line). Replies are ASCII with \u escapes, the
// only way text reaches that client intact. Fed bytes as they arrive; knows nothing of sockets.
//
// The announced user comes without a password (and the client always announces the same one), so
// it decides nothing: a file is taken only when a member logged in from the peer's address asked
// to upload a file of that name and size, and it is stored under that member.
class TTransferConversation {
public:
    struct TListing {
        QString User;
        QString FileName;
        qint64 Size = 0;
    };

    struct TEnvironment {
        QString UploadDir;
        // Whether a member logged in from `host` has asked to upload lately.
        std::function<bool(const QString &host)> Expected;
        // The user name of the member who asked from `host` to upload this file; empty if none.
        std::function<QString(const QString &host, const QString &fileName, qint64 size)> Uploader;
        // Lists a received file under its member, on a thread of the store, and then calls `done`
        // with what went wrong (empty: listed). The connection calls it; see Listing.
        std::function<void(const TListing &file, std::function<void(QString failure)> done)> List;
    };

    TTransferConversation(TEnvironment environment, QString peerHost);
    ~TTransferConversation();

    QByteArray Feed(const char *data, qsizetype size); // the reply lines to send
    // A file received whole waits to be listed under its member: the conversation holds what
    // arrives after it until Listed says how the listing went. The file stays on disk when it
    // cannot be listed: announced again, it completes at once.
    const std::optional<TListing> &Listing() const { return FListing; }
    QByteArray Listed(const QString &failure); // the end's reply, then what the held bytes bring
    bool WantsClose() const { return FWantsClose; }
    QString LastEvent() const { return FLastEvent; } // for the log

    // A file name safe to keep on disk: no directories, no control characters; empty when unusable.
    static QString SafeName(const QString &name);
    static QString StoredPath(const QString &uploadDir, const QString &user,
                              const QString &fileName);

private:
    QByteArray HandleLine(const QByteArray &line);
    QByteArray AnnounceUser(const TJsonObject &data);
    QByteArray AnnounceFile(const TJsonObject &data);
    QByteArray EndFile();
    qint64 TakeBytes(const char *data, qint64 size);
    QByteArray Refuse(const QString &event);

    TEnvironment FEnv;
    QString FPeerHost;
    QByteArray FLine;
    bool FExpected = false;
    QString FUser;    // the member the announced file belongs to
    QString FRefusal; // why the announced file is not taken, for the answer to its end
    QString FFileName;
    qint64 FFileSize = 0;
    qint64 FRemaining = 0; // raw bytes still expected
    bool FAnnounced = false;
    std::unique_ptr<QFile> FPart;
    std::optional<TListing> FListing;
    QByteArray FHeld; // arrived while the listing is under way
    bool FWantsClose = false;
    QString FLastEvent;
};
