#pragma once

#include "protocol/ProtocolDataUnit.h"

#include "LoginLimiter.h"
#include "Store.h"
#include "StoreWorker.h"
#include "WireText.h"
#include "WorkerPool.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class TJsonObject;
class TPublisher;

// What the message protocol sees of one connection.
class TSessionLink {
public:
    using TResume = std::function<void()>; // callable from any thread

    virtual ~TSessionLink() = default;
    virtual void SendFrame(const QByteArray &frame) = 0;
    virtual QString Peer() const = 0;
    virtual QString LocalHost() const = 0; // the address the client reached us on
    virtual QString PeerHost() const = 0;  // the client's address, without the port

    // The frames after the current one wait until `finish` has run. After `delay`, `start` hands
    // work to another thread (work that touches nothing but what it owns), which calls the resume
    // it was given when done; then `finish` runs on the connection's thread, unless the connection
    // has closed by then. Without `start`, `finish` follows the delay.
    virtual void Defer(std::chrono::milliseconds delay, std::function<void(TResume)> start,
                       std::function<void()> finish) = 0;
    // Since the last frame came in; none while a frame of its own is being answered.
    virtual std::chrono::steady_clock::duration Silence() const = 0;
    virtual void Close(const QString &why) = 0;

    qint64 MemberId = 0; // 0 until a login succeeds
    QString UserName;
    QString NickName;
    bool IsManage = false;
    QString LastTime; // the member's previous login, shown in the profile
};

// The message protocol 10000-10010: one call per received frame, on the connections' thread. The
// store's work runs on the store workers (reads on the reader, which no lock of another process
// holds up, the rest on the writer); the reply goes back on the same link when it is done.
// Announcements of new questions go to every logged-in member.
class TMessageHandler {
public:
    // `questionDataUrl` builds the published database's address for a link; `lastNoticeId` is the
    // newest notice the members already have; a member's connection silent for longer than
    // `takeoverAfter` gives way to a new login of that member.
    TMessageHandler(TStoreWorker &reader, TStoreWorker &writer, TPublisher &publisher,
                    const TWireText &wire,
                    std::function<QString(const TSessionLink &)> questionDataUrl,
                    qint64 lastNoticeId, std::chrono::seconds takeoverAfter);

    void HandleFrame(TSessionLink &link, const QByteArray &frame);
    void Closed(TSessionLink &link);
    qint64 LastNoticeId() const { return FLastNoticeId; }
    void SendNewNotices(const QList<TNotice> &notices); // the operator's, after LastNoticeId

    // A file transfer is bound to the member who asked for it (10008) shortly before, from the
    // transfer's address, and who is still logged in from there.
    bool UploadExpected(const QString &host);
    // That member's user name; empty when nobody asked for this file.
    QString UploadOwner(const QString &host, const QString &fileName, qint64 size);

private:
    struct TUploadGrant {
        qint64 MemberId = 0;
        QString FileName; // as it is stored
        qint64 Size = 0;
        std::chrono::steady_clock::time_point At;
    };

    // What follows a request's store work, on the connection's thread: the reply; it returns a few
    // words for the log line.
    using TThen = std::function<QString(TSessionLink &)>;
    struct TStoreStep {
        TStoreWorker &Worker;
        std::function<TThen(TStore &)> Work; // on the worker: values only, no link
    };
    using THandler = TStoreStep (TMessageHandler::*)(TSessionLink &, const TJsonObject &);

    void Dispatch(TSessionLink &link, int code, const QString &bodyText,
                  const QElapsedTimer &timer);
    void OnStore(TSessionLink &link, int code, const QElapsedTimer &timer, TStoreStep step);
    void LogRequest(const TSessionLink &link, int code, const QString &outcome,
                    const QElapsedTimer &timer);
    void Reply(TSessionLink &link, int code, const TJsonObject &body);
    void ReplySuccess(TSessionLink &link, int code, bool success);
    void Broadcast(int code, const TJsonObject &body);
    std::vector<TSessionLink *> Members() const;
    TThen Verdict(int code, bool success, const QString &taken, const QString &refused);
    static THandler HandlerFor(int code);
    static bool HasSuccessReply(int code);

    void Heartbeat(TSessionLink &link);
    TStoreStep UserInfo(TSessionLink &link, const TJsonObject &body);
    TStoreStep PostQuestion(TSessionLink &link, const TJsonObject &body);
    TStoreStep PostQQUser(TSessionLink &link, const TJsonObject &body);
    TStoreStep PostURL(TSessionLink &link, const TJsonObject &body);
    TStoreStep DownNotice(TSessionLink &link, const TJsonObject &body);
    TStoreStep AnswerQuestion(TSessionLink &link, const TJsonObject &body);
    TStoreStep UploadFile(TSessionLink &link, const TJsonObject &body);
    TStoreStep ChagePwd(TSessionLink &link, const TJsonObject &body);
    struct TLoginAttempt {
        QString UserName;
        QString Digest;
        int Version = 0;
        QString Refusal; // why the limits refuse it; empty: they do not
        int Error = 0;   // a refusal found before the password check
        QString Note;    // for the log
        std::optional<TMember> Member;
        bool Matches = false;
    };
    void Login(TSessionLink &link, const QString &bodyText, int version,
               const QElapsedTimer &timer);
    static void ReadLogin(TStore &store, TLoginAttempt &attempt);
    void FinishLogin(TSessionLink &link, const std::optional<TMember> &member, bool matches,
                     const QString &note, const QElapsedTimer &timer);
    void AnswerLogin(TSessionLink &link, int error, const QString &note,
                     const QElapsedTimer &timer);
    void SignIn(TSessionLink &link, const TMember &member);
    void SignOut(TSessionLink &link);
    void SendNotice(TSessionLink &link, const TNotice &notice);
    void Grant(const TSessionLink &link, const QString &fileName, qint64 size);
    TSessionLink *GrantHolder(const TUploadGrant &grant, const QString &host) const;

    TStoreWorker &FReader;
    TStoreWorker &FWriter;
    TPublisher &FPublisher;
    const TWireText &FWire;
    std::function<QString(const TSessionLink &)> FQuestionDataUrl;
    std::map<qint64, TSessionLink *> FLoggedIn; // member id -> its connection
    std::deque<TUploadGrant> FGrants;           // oldest first; only of members logged in
    qint64 FLastNoticeId = 0;
    std::chrono::seconds FTakeoverAfter;
    TLoginLimiter FLimiter;
    TWorkerPool FChecks; // password checks, a stretched hash each
};
