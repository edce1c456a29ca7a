#pragma once

#include "protocol/ProtocolDataUnit.h"

#include "LoginLimiter.h"
#include "Store.h"
#include "WireText.h"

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
    virtual ~TSessionLink() = default;
    virtual void SendFrame(const QByteArray &frame) = 0;
    virtual QString Peer() const = 0;
    virtual QString LocalHost() const = 0; // the address the client reached us on
    virtual QString PeerHost() const = 0;  // the client's address, without the port

    // The frames after the current one wait until `finish` has run: first `check` on a worker
    // thread (touching nothing but what it owns), after `delay`; then `finish` on the connection's
    // thread, unless the connection has closed by then.
    virtual void Defer(std::chrono::milliseconds delay, std::function<void()> check,
                       std::function<void()> finish) = 0;

    qint64 MemberId = 0; // 0 until a login succeeds
    QString UserName;
    QString NickName;
    bool IsManage = false;
    QString LastTime; // the member's previous login, shown in the profile
};

// The message protocol 10000-10010: one call per received frame, on the store's thread. Replies go
// back on the same link; announcements of new questions go to every logged-in member.
class TMessageHandler {
public:
    // `questionDataUrl` builds the published database's address for a link.
    TMessageHandler(TStore &store, TPublisher &publisher, const TWireText &wire,
                    std::function<QString(const TSessionLink &)> questionDataUrl);

    void HandleFrame(TSessionLink &link, const QByteArray &frame);
    void Closed(TSessionLink &link);
    void BroadcastNewNotices(); // notices added by the operator since the last call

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

    // A handler answers the request and returns a few words for the log line.
    using THandler = QString (TMessageHandler::*)(TSessionLink &, const TJsonObject &);

    QString Dispatch(TSessionLink &link, int code, const QString &bodyText);
    void LogRequest(const TSessionLink &link, int code, const QString &outcome,
                    const QElapsedTimer &timer);
    void Reply(TSessionLink &link, int code, const TJsonObject &body);
    void ReplySuccess(TSessionLink &link, int code, bool success);
    void Broadcast(int code, const TJsonObject &body);
    std::vector<TSessionLink *> Members() const;
    static THandler HandlerFor(int code);
    static bool HasSuccessReply(int code);

    QString Heartbeat(TSessionLink &link, const TJsonObject &body);
    QString UserInfo(TSessionLink &link, const TJsonObject &body);
    QString PostQuestion(TSessionLink &link, const TJsonObject &body);
    QString PostQQUser(TSessionLink &link, const TJsonObject &body);
    QString PostURL(TSessionLink &link, const TJsonObject &body);
    QString DownNotice(TSessionLink &link, const TJsonObject &body);
    QString AnswerQuestion(TSessionLink &link, const TJsonObject &body);
    QString UploadFile(TSessionLink &link, const TJsonObject &body);
    QString Messages(TSessionLink &link, const TJsonObject &body);
    QString ChagePwd(TSessionLink &link, const TJsonObject &body);
    void Login(TSessionLink &link, const QString &bodyText, int version,
               const QElapsedTimer &timer);
    void FinishLogin(TSessionLink &link, const std::optional<TMember> &checked, bool matches,
                     QString note, const QElapsedTimer &timer);
    void AnswerLogin(TSessionLink &link, int error, const QString &note,
                     const QElapsedTimer &timer);
    void SignIn(TSessionLink &link, const TMember &member);
    void SignOut(TSessionLink &link);
    void SendNotice(TSessionLink &link, const TNotice &notice);
    void Grant(const TSessionLink &link, const QString &fileName, qint64 size);
    TSessionLink *GrantHolder(const TUploadGrant &grant, const QString &host) const;

    TStore &FStore;
    TPublisher &FPublisher;
    const TWireText &FWire;
    std::function<QString(const TSessionLink &)> FQuestionDataUrl;
    std::map<qint64, TSessionLink *> FLoggedIn; // member id -> its connection
    std::deque<TUploadGrant> FGrants;           // oldest first; only of members logged in
    qint64 FLastNoticeId = 0;
    TLoginLimiter FLimiter;
};
