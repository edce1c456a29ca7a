#pragma once

#include "client/ReconnectBackoff.h"
#include "data/ContentItemUnit.h"
#include "platform/core/MessageWindow.h"
#include "platform/core/TObject.h"
#include "protocol/ProtocolDataUnit.h"

#include <QString>

#include <memory>

class QTimer;
class TBaseProtocolData;
class TMeInfo;
class TProtocolAnswerQuestion;
class TProtocolMagege;
class TProtocolPostQQUser;
class TProtocolPostQuestion;
class TProtocolPostURL;
class TProtocolUploadFile;
class TTcpFileTransfer;
class TWebURL;

using TOnLoginEvent = std::function<void(TObject *Sender, int LoginErrorid)>;
using TOnDownUserInfoEvent = std::function<void(TObject *Sender, TMeInfo *MeInfo)>;
using TOnDisConnectEvent = std::function<void(TObject *Sender, bool Connected)>;
using TOnOutPutLogEvent = std::function<void(TObject *Sender, const QString &Logs)>;
// The verdict on a login the client made again by itself after losing the connection.
using TOnReLoginEvent = std::function<void(TObject *Sender, int LoginErrorid)>;
using TOnPostQuestionEvent = std::function<void(TObject *Sender, bool PostQuestionResult,
                                                const QString &URL, int LocalID, int QuestionID)>;
using TOnAnswerQuestionEvent =
    std::function<void(TObject *Sender, bool AnswerResult, const QString &URL)>;
using TOnPostURLEvent = std::function<void(TObject *Sender, bool PostURLResult)>;
using TOnPostQQUserEvent = std::function<void(TObject *Sender, bool PostQQUserResult)>;
using TOnChagePwdEvent = std::function<void(TObject *Sender, bool ChageResult)>;
using TOnNoticeEvent = std::function<void(TObject *Sender, int NoticeType, const QString &Title,
                                          const QString &Content)>;
using TOnRequestUploadShareFileEvent = std::function<void(
    TObject *Sender, bool RequestResult, const QString &Guid, const QString &Info)>;

// The client application object: owns the server connection, logs the member in, keeps the
// profile, decides whether the local question database must be downloaded again, watches the
// connection with a heartbeat, sends the member's contributions and turns the server's replies
// into events. Everything runs on the user-interface thread.
class TClientApp : public TObject {
public:
    TClientApp();
    ~TClientApp() override;

    // Login and profile
    void Login(const QString &vUser, const QString &vPwd);
    // A remembered login: the 16-digit digest the request would carry, the password unknown.
    void LoginWithDigest(const QString &vUser, const QString &vDigest);
    void DownUserInfo(const QString &vUser);
    void DownQuestionData();
    // After a finished download: the downloaded database takes the local one's place if it is
    // the one the login announced and reads as a question database. Either outcome is a log
    // line; a failure is also shown to the member and logged, and the local database stays.
    bool UpdateQuestionData();
    void DownNotice();
    // The database is current: raises the login event, or the re-login event when the client
    // logged in again by itself.
    void FinishLogin();
    int LoginErrorid() const { return FLoginErrorid; }
    THandle MainFormHandle() const { return FMainFormHandle; }
    void SetMainFormHandle(THandle Value) { FMainFormHandle = Value; }

    // Heartbeat: the timer's handler, and one heartbeat request
    void HeartbeatTimerEvent();
    void SendHeartbeat();
    bool HeartbeatActive() const;                // whether the heartbeat timer is running
    void SetHeartbeatInterval(int Milliseconds); // 10 seconds unless set

    // The member's contributions; the caller creates, fills and frees the request
    void PostQuestion(TProtocolPostQuestion *vProtocolPostQuestion);
    void AnswerQuestion(TProtocolAnswerQuestion *vProtocolAnswerQuestion);
    void PostURL(TProtocolPostURL *vProtocolPostURL);
    void PostQQUser(TProtocolPostQQUser *vProtocolPostQQUser); // moderators only
    void ChagePwd(const QString &vNewPwd);                     // vNewPwd: the 16-digit digest text
    void RequestUploadShareFile(TProtocolUploadFile *vProtocolUploadFile);
    void DownGroupBlackList() {}
    void UploadFile(const QString &vFileName);

    // Pages of the community's web site, opened with the system's default handler
    void RegUser();
    void FindPassword();
    void SendIdea();
    void ShowQQBackList();

    // Declared for completeness; nothing calls them
    void ConnectServer(const QString &vHost, int vPort);
    void DisConnect() {}
    // Whether requests can go out now: the connection is open and no login is being made again.
    bool Connected() const;

    // After a lost connection the client reaches the server again and logs in with the session's
    // digest, unless [Server] AutoReconnect=0; a refusal other than "already logged in" or
    // maintenance ends the retries.
    bool Reconnecting() const { return FReconnecting; }
    TReconnectBackoff &Backoff() { return FBackoff; }

    TALVIK_EVENT(TOnLoginEvent, LoginEvent)
    TALVIK_EVENT(TOnDownUserInfoEvent, DownUserInfoEvent)
    TALVIK_EVENT(TOnPostQuestionEvent, PostQuestionEvent)
    TALVIK_EVENT(TOnNoticeEvent, NoticeEvent)
    TALVIK_EVENT(TOnAnswerQuestionEvent, AnswerQuestionEvent)
    TALVIK_EVENT(TOnPostURLEvent, PostURLEvent)
    TALVIK_EVENT(TOnPostQQUserEvent, PostQQUserEvent)
    TALVIK_EVENT(TOnDisConnectEvent, DisConnectEvent)
    TALVIK_EVENT(TOnRequestUploadShareFileEvent, RequestUploadShareFileEvent)
    TALVIK_EVENT(TOnChagePwdEvent, ChagePwdEvent)
    TALVIK_EVENT(TNotifyEvent, ConnectErrorEvent)
    TALVIK_EVENT(TOnOutPutLogEvent, OutPutLogEvent)
    TALVIK_EVENT(TNotifyEvent, ReConnectingEvent) // the retries began
    TALVIK_EVENT(TOnReLoginEvent, ReLoginEvent)   // they ended: back in, or refused

    std::unique_ptr<TWebURL> WebURL;
    std::unique_ptr<TMeInfo> MeInfo;
    std::unique_ptr<TQuestionList> QuestionList;
    std::unique_ptr<TAnswerList> AnswerList;
    std::unique_ptr<TResourcesList> ResourcesList;

private:
    void Send(const TBaseProtocolData &request);
    void SendLogin(const QString &vUser, const QString &vDigest);
    void RecConnect(TObject *Sender, bool Connected);
    void RecConnectionLost(TObject *Sender);
    bool EndPendingLogin(); // true when a login was waiting; logged
    bool StartReconnect();  // whether the retries run
    void ScheduleReconnect();
    void ReconnectStep();
    void EndReconnect(int LoginErrorid);
    void RecLogin(TObject *Sender, const QString &Data);
    void RecDownUserInfo(TObject *Sender, const QString &Data);
    void RecHeartbeat(TObject *Sender, const QString &Data);
    void RecPostQuestion(TObject *Sender, const QString &Data);
    void RecNotice(TObject *Sender, const QString &Data);
    void RecAnswerQuestion(TObject *Sender, const QString &Data);
    void RecPostQQUser(TObject *Sender, const QString &Data);
    void RecPostURL(TObject *Sender, const QString &Data);
    void RecRequestUploadShareFile(TObject *Sender, const QString &Data);
    void RecMessages(TObject *Sender, const QString &Data);
    void RecChagePwd(TObject *Sender, const QString &Data);
    void TransPercentDone(TObject *Sender, int Percent);

    std::unique_ptr<QTimer> FHeartbeatTimer;
    std::unique_ptr<QTimer> FReconnectTimer;
    TReconnectBackoff FBackoff;
    QString FSessionDigest;
    bool FLoggedIn = false;     // the session this object keeps alive
    bool FReconnecting = false; // between a lost connection and the verdict on logging in again
    bool FReLogin = false;      // the login being completed is one made again by the client
    std::unique_ptr<TProtocolMagege> FProtocolMagege;
    std::unique_ptr<TTcpFileTransfer> TcpFileTransfer;
    int FLoginErrorid = 0;
    qint64 FHeartbeatReplyMs = 0; // Clock::SteadyMs of the last sign of life from the server
    bool FLoginPending = false;   // a login went out and its verdict has not come
    QString FDownloadMd5;         // the digest announced for the file being downloaded
    THandle FMainFormHandle = 0;
};

// The program's client object, created and freed by the main window.
extern TClientApp *ClientApp;
