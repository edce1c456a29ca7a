/*
 * The client's central object. It wires every callback of the message connection to a Rec handler
 * and drives the login. SendLogin connects and sends a login request, and RecLogin judges the
 * reply. On success it asks for the profile, the notices and, through DownQuestionData, either
 * finishes the login or hands a download to the main window. A heartbeat timer checks for replies
 * from the server; silence starts reconnection. Reconnection uses a single-shot timer paced by
 * FBackoff and logs in again with the stored session digest. FLoggedIn, FReconnecting, FReLogin
 * and FLoginPending decide how each reply and loss is read.
 */
#include "client/ClientAppUnit.h"

#include "base/LogUnit.h"
#include "data/HttpDownThreadUnit.h"
#include "data/uDataManage.h"
#include "data/uPathInfo.h"
#include "platform/core/Clock.h"
#include "platform/core/MessageBox.h"
#include "protocol/JsonDataUnit.h"
#include "protocol/MeInfoUnit.h"
#include "protocol/ProtocolAnswerQuestionUnit.h"
#include "protocol/ProtocolChagePwdUnit.h"
#include "protocol/ProtocolDownNoticeUnit.h"
#include "protocol/ProtocolDownUserInfoUnit.h"
#include "protocol/ProtocolHeartbeatUnit.h"
#include "protocol/ProtocolLoginUnit.h"
#include "protocol/ProtocolMagegeUnit.h"
#include "protocol/ProtocolPostQQUserUnit.h"
#include "protocol/ProtocolPostQuestionUnit.h"
#include "protocol/ProtocolPostURLUnit.h"
#include "protocol/ProtocolUploadFileUnit.h"
#include "transfer/FileTransferClientUnit.h"
#include "web/PubFuns.h"
#include "web/WebURLUnit.h"

#include <QFile>
#include <QTimer>

using namespace Qt::StringLiterals;

TClientApp *ClientApp = nullptr;

namespace {
constexpr int HeartbeatIntervalMs = 10000;
// With heartbeats every 10 s, a reply at 0 ms still counts as alive at the 20000 ms check and as
// silent at the 30000 ms check.
constexpr qint64 HeartbeatToleranceMs = 20000;
// The transfer conversation announces its own user; these are only stored.
const QString TransferUserName = u"talvik"_s;
const QString TransferPassword = u"talvik"_s;
} // namespace

TClientApp::TClientApp()
    : WebURL(std::make_unique<TWebURL>()), MeInfo(std::make_unique<TMeInfo>()),
      QuestionList(std::make_unique<TQuestionList>()), AnswerList(std::make_unique<TAnswerList>()),
      ResourcesList(std::make_unique<TResourcesList>()),
      FHeartbeatTimer(std::make_unique<QTimer>()), FReconnectTimer(std::make_unique<QTimer>()),
      FProtocolMagege(std::make_unique<TProtocolMagege>()),
      TcpFileTransfer(std::make_unique<TTcpFileTransfer>())
{
    FHeartbeatTimer->setInterval(HeartbeatIntervalMs);
    // The timer is the connection's context object, so the connection goes away when the timer is
    // reset in the destructor.
    QObject::connect(FHeartbeatTimer.get(), &QTimer::timeout, FHeartbeatTimer.get(),
                     [this] { HeartbeatTimerEvent(); });
    // Single-shot: every attempt is scheduled explicitly by ScheduleReconnect with the next pause
    // from FBackoff.
    FReconnectTimer->setSingleShot(true);
    QObject::connect(FReconnectTimer.get(), &QTimer::timeout, FReconnectTimer.get(),
                     [this] { ReconnectStep(); });

    TProtocolMagege &m = *FProtocolMagege;
    m.SetOnConnect([this](TObject *s, bool connected) { RecConnect(s, connected); });
    m.SetOnConnectionLost([this](TObject *s) { RecConnectionLost(s); });
    m.SetOnLogin([this](TObject *s, const QString &d) { RecLogin(s, d); });
    m.SetOnDownUserInfo([this](TObject *s, const QString &d) { RecDownUserInfo(s, d); });
    m.SetOnPostQuestion([this](TObject *s, const QString &d) { RecPostQuestion(s, d); });
    m.SetOnNotice([this](TObject *s, const QString &d) { RecNotice(s, d); });
    m.SetOnAnswerQuestion([this](TObject *s, const QString &d) { RecAnswerQuestion(s, d); });
    m.SetOnPostQQUser([this](TObject *s, const QString &d) { RecPostQQUser(s, d); });
    m.SetOnPostURL([this](TObject *s, const QString &d) { RecPostURL(s, d); });
    m.SetOnHeartbeat([this](TObject *s, const QString &d) { RecHeartbeat(s, d); });
    m.SetOnRequestUploadShareFile(
        [this](TObject *s, const QString &d) { RecRequestUploadShareFile(s, d); });
    m.SetOnRecMessages([this](TObject *s, const QString &d) { RecMessages(s, d); });
    m.SetOnChagePwd([this](TObject *s, const QString &d) { RecChagePwd(s, d); });

    TcpFileTransfer->SetOnTransPercentDone(
        [this](TObject *s, int percent) { TransPercentDone(s, percent); });
}

TClientApp::~TClientApp()
{
    // The timers go first, so no tick can run once the members below are freed.
    FHeartbeatTimer.reset();
    FReconnectTimer.reset();
    MeInfo.reset();
    WebURL.reset();
    QuestionList.reset();
    AnswerList.reset();
    ResourcesList.reset();
    FProtocolMagege.reset(); // closes the connection and joins its threads
    TcpFileTransfer.reset();
}

void TClientApp::Send(const TBaseProtocolData &request)
{
    FProtocolMagege->SendData(request.Data());
}

// ---- Login and profile ----

void TClientApp::Login(const QString &vUser, const QString &vPwd)
{
    // The typed password is kept in the profile. TProtocolLogin derives the digest that is sent
    // and kept for logging in again.
    MeInfo->SetPassWord(vPwd);
    TProtocolLogin digest;
    digest.SetPassWord(vPwd);
    SendLogin(vUser, digest.PassWord());
}

void TClientApp::LoginWithDigest(const QString &vUser, const QString &vDigest)
{
    // Only the digest is known, so any password from an earlier login is cleared.
    MeInfo->SetPassWord(QString());
    SendLogin(vUser, vDigest);
}

void TClientApp::SendLogin(const QString &vUser, const QString &vDigest)
{
    // A login made by hand cancels any retries and is never treated as a login made again.
    FReconnectTimer->stop();
    FReconnecting = false;
    FLoggedIn = false;
    FReLogin = false;
    FSessionDigest = vDigest;
    MeInfo->SetUserName(vUser);
    FProtocolMagege->Connect(Config->Host(), Config->Port());
    // If the connection cannot be opened, a message box is shown and nothing is left pending.
    if (!FProtocolMagege->Connected()) {
        MessageBox::Show(u"无法连接到服务器，请检查网络！"_s, u"提示"_s, TMsgIcon::Error);
        return;
    }
    TProtocolLogin request;
    request.SetUserName(vUser);
    request.SetPassWordDigest(vDigest);
    Send(request);
    // Set after sending, so a loss before the verdict can be told apart from a loss in an
    // established session.
    FLoginPending = true;
}

// The connect notice reads the state when it is handled: a connection lost by then reads as a
// failed connect, and the loss that follows must not be reported twice.
void TClientApp::RecConnect(TObject *, bool Connected)
{
    // Successes are ignored, and so are failures during retries, because ReconnectStep acts on
    // Connect's result itself.
    if (Connected || FReconnecting)
        return;
    EndPendingLogin();
    Raise(FOnConnectErrorEvent, this);
}

// Without this the login dialog would wait for a verdict that can no longer come.
void TClientApp::RecConnectionLost(TObject *)
{
    if (FReconnecting) {
        // The loss of a connection given up on already has its attempt scheduled.
        if (!FReconnectTimer->isActive()) {
            // The attempt's connection dropped before its verdict, so that login is no longer
            // pending and the next attempt is scheduled.
            FLoginPending = false;
            ScheduleReconnect();
        }
    } else if (EndPendingLogin()) {
        Raise(FOnConnectErrorEvent, this);
    } else {
        StartReconnect();
    }
}

// ---- Reconnection ----

bool TClientApp::StartReconnect()
{
    // Returns true when retries are already running. Returns false when there is no session or
    // AutoReconnect is off, and then the heartbeat keeps ticking.
    if (!FLoggedIn || FReconnecting || !Config->AutoReconnect())
        return FReconnecting;
    WriteLog(u"TClientApp.Reconnect"_s, u"the connection to the server was lost"_s);
    // Stopped so that silence cannot start retries twice. RecLogin starts it again after a
    // successful login because by then it is inactive.
    FHeartbeatTimer->stop();
    FProtocolMagege->DisConnect();
    FReconnecting = true;
    // Each run of retries starts again from the backoff's first pause.
    FBackoff.Reset();
    Raise(FOnReConnectingEvent, this);
    ScheduleReconnect();
    return true;
}

void TClientApp::ScheduleReconnect()
{
    FReconnectTimer->start(FBackoff.NextPauseMs());
}

void TClientApp::ReconnectStep()
{
    if (!FReconnecting)
        return;
    // A failed connect waits for the next pause. Only an open connection carries the stored
    // digest.
    if (!FProtocolMagege->Connect(Config->Host(), Config->Port())) {
        ScheduleReconnect();
        return;
    }
    TProtocolLogin request;
    request.SetUserName(MeInfo->UserName());
    request.SetPassWordDigest(FSessionDigest);
    Send(request);
    FLoginPending = true;
    // Makes FinishLogin raise the re-login event rather than the login event.
    FReLogin = true;
}

// Maintenance ends, and a session the server still holds for this member is given up once it
// has been silent long enough: both are worth waiting for.
void TClientApp::EndReconnect(int LoginErrorid)
{
    // These two refusals keep FReconnecting set, so the retries go on. Maintenance also holds the
    // pause at its longest.
    if (LoginErrorid == LOGIN_MAINTENANCE || LoginErrorid == LOGIN_ALREADY_IN) {
        FProtocolMagege->DisConnect();
        if (LoginErrorid == LOGIN_MAINTENANCE)
            FBackoff.HoldAtLongest();
        ScheduleReconnect();
        return;
    }
    // Any other refusal ends the session as well as the retries, so later losses do not start them
    // again.
    FReconnecting = false;
    FLoggedIn = false;
    FProtocolMagege->DisConnect();
    WriteLog(u"TClientApp.Reconnect"_s, u"the server refused the login: %1"_s.arg(LoginErrorid));
    Raise(FOnReLoginEvent, this, LoginErrorid);
}

bool TClientApp::EndPendingLogin()
{
    if (!FLoginPending)
        return false;
    FLoginPending = false;
    WriteLog(u"TClientApp.Login"_s, u"the server closed the connection before the verdict"_s);
    return true;
}

void TClientApp::RecLogin(TObject *, const QString &Data)
{
    QString md5;
    QString url;
    // A reply that cannot be parsed is ignored and leaves the login pending.
    if (!ParseLoginResult(Data, md5, url, FLoginErrorid))
        return;
    FLoginPending = false;
    // During retries, a refusal goes to EndReconnect instead of raising the login event.
    if (FReconnecting && FLoginErrorid != LOGIN_OK) {
        EndReconnect(FLoginErrorid);
        return;
    }
    if (FLoginErrorid == LOGIN_OK) {
        // FReLogin stays as it was set, so FinishLogin can still choose the right event.
        FReconnecting = false;
        FLoggedIn = true;
        MeInfo->SetQuestionDataURL(url);
        MeInfo->SetQuestionDataMd5(md5);
        MeInfo->SetHeartbeatDate(Clock::Now());
        // Without this, an old reply time could make the first heartbeat check read as silence
        // right after logging in.
        FHeartbeatReplyMs = Clock::SteadyMs();
        // The three requests go out together. DownQuestionData can raise the login event before
        // the profile reply arrives.
        DownUserInfo(MeInfo->UserName());
        DownNotice();
        DownQuestionData();
        // A running heartbeat keeps its schedule: login successes the server sends unasked
        // would otherwise put the next heartbeat off again and again.
        if (!FHeartbeatTimer->isActive())
            FHeartbeatTimer->start();
        return;
    }
    // A refused first login closes the connection and reports the error id.
    FHeartbeatTimer->stop();
    FProtocolMagege->DisConnect();
    Raise(FOnLoginEvent, this, FLoginErrorid);
}

void TClientApp::DownUserInfo(const QString &vUser)
{
    TProtocolDownUserInfo request;
    request.SetUserName(vUser);
    Send(request);
}

void TClientApp::DownQuestionData()
{
    // The local database counts as current only if the file exists and its digest matches the
    // announced one, compared case-insensitively.
    const bool current =
        GetQuestionDataMd5().compare(MeInfo->QuestionDataMd5(), Qt::CaseInsensitive) == 0
        && QFile::exists(PathInfo->QuestionDataFile());
    if (current) {
        FinishLogin();
        return;
    }
    // The profile that follows may announce another digest: the file is checked against this one.
    FDownloadMd5 = MeInfo->QuestionDataMd5();
    // The main window hears from the download and completes the login itself.
    auto *thread = new THttpDownThread;
    thread->SetReceiveHandle(FMainFormHandle);
    thread->SetURL(MeInfo->QuestionDataURL());
    thread->SetSaveFileName(PathInfo->DownLoadDataFile());
    thread->Start();
}

void TClientApp::FinishLogin()
{
    if (FReLogin)
        Raise(FOnReLoginEvent, this, FLoginErrorid);
    else
        Raise(FOnLoginEvent, this, FLoginErrorid);
}

bool TClientApp::UpdateQuestionData()
{
    // An empty text means the replacement succeeded. Otherwise the text describes what failed.
    const QString failure = ReplaceQuestionData(FDownloadMd5);
    if (failure.isEmpty()) {
        Raise(FOnOutPutLogEvent, this, u"更新数据库成功！"_s);
        return true;
    }
    WriteLog(u"TClientApp.UpdateQuestionData"_s, failure);
    const QString message = u"更新数据库失败！将继续使用原有的数据。"_s;
    Raise(FOnOutPutLogEvent, this, message);
    MessageBox::Show(message, u"提示"_s, TMsgIcon::Warning);
    return false;
}

void TClientApp::RecDownUserInfo(TObject *, const QString &Data)
{
    // The profile event is raised only when the reply parses.
    if (ParseUserInfo(Data, MeInfo.get()))
        Raise(FOnDownUserInfoEvent, this, MeInfo.get());
}

void TClientApp::DownNotice()
{
    TProtocolDownNotice request;
    request.SetUserName(MeInfo->UserName());
    Send(request);
}

// ---- Heartbeat ----

void TClientApp::HeartbeatTimerEvent()
{
    // Stopped here and started again at the end, so a tick never overlaps its handler.
    FHeartbeatTimer->stop();
    SendHeartbeat();
    const bool alive = Clock::SteadyMs() - FHeartbeatReplyMs <= HeartbeatToleranceMs;
    // Raised on every tick, carrying whether the server has replied recently enough.
    Raise(FOnDisConnectEvent, this, alive);
    // If retries do not start, the heartbeat keeps going and reports silence on each tick.
    if (!alive && StartReconnect())
        return;
    FHeartbeatTimer->start(); // the next tick comes a whole interval after this one ended
}

void TClientApp::SendHeartbeat()
{
    TProtocolHeartbeat request;
    request.SetUserName(MeInfo->UserName());
    Send(request);
}

bool TClientApp::HeartbeatActive() const
{
    return FHeartbeatTimer->isActive();
}

void TClientApp::SetHeartbeatInterval(int Milliseconds)
{
    FHeartbeatTimer->setInterval(Milliseconds);
}

void TClientApp::RecHeartbeat(TObject *, const QString &)
{
    // Any heartbeat reply counts as a sign of life; its content is not read.
    MeInfo->SetHeartbeatDate(Clock::Now());
    FHeartbeatReplyMs = Clock::SteadyMs();
}

// ---- Contributions and their verdicts ----

void TClientApp::PostQuestion(TProtocolPostQuestion *vProtocolPostQuestion)
{
    Send(*vProtocolPostQuestion);
}

void TClientApp::AnswerQuestion(TProtocolAnswerQuestion *vProtocolAnswerQuestion)
{
    Send(*vProtocolAnswerQuestion);
}

void TClientApp::PostURL(TProtocolPostURL *vProtocolPostURL)
{
    Send(*vProtocolPostURL);
}

void TClientApp::PostQQUser(TProtocolPostQQUser *vProtocolPostQQUser)
{
    // For a member who is not a moderator, nothing is sent and no event follows.
    if (MeInfo->IsManage())
        Send(*vProtocolPostQQUser);
}

void TClientApp::ChagePwd(const QString &vNewPwd)
{
    TProtocolChagePwd request;
    request.SetUser(MeInfo->UserName());
    request.SetNewPwd(vNewPwd);
    Send(request);
}

void TClientApp::RequestUploadShareFile(TProtocolUploadFile *vProtocolUploadFile)
{
    Send(*vProtocolUploadFile);
}

void TClientApp::RecPostQuestion(TObject *, const QString &Data)
{
    QString url;
    int localId = 0;
    int questionId = 0;
    const bool result = ParsePostQuestionResult(Data, url, localId, questionId);
    // Raised even when parsing fails. The URL and ids then keep their initial empty and zero
    // values.
    Raise(FOnPostQuestionEvent, this, result, url, localId, questionId);
}

void TClientApp::RecAnswerQuestion(TObject *, const QString &Data)
{
    QString url;
    const bool result = ParseAnswerResult(Data, url);
    Raise(FOnAnswerQuestionEvent, this, result, url);
}

void TClientApp::RecPostQQUser(TObject *, const QString &Data)
{
    Raise(FOnPostQQUserEvent, this, ParseSuccess(Data));
}

void TClientApp::RecPostURL(TObject *, const QString &Data)
{
    Raise(FOnPostURLEvent, this, ParseSuccess(Data));
}

void TClientApp::RecChagePwd(TObject *, const QString &Data)
{
    Raise(FOnChagePwdEvent, this, ParseChagePwdResult(Data));
}

void TClientApp::RecNotice(TObject *, const QString &Data)
{
    int type = 0;
    QString title;
    QString content;
    if (ParseNotice(Data, type, title, content))
        Raise(FOnNoticeEvent, this, type, title, content);
}

void TClientApp::RecRequestUploadShareFile(TObject *, const QString &Data)
{
    bool success = false;
    QString guid;
    QString info;
    // The parse result is not checked, so success keeps the value the parser leaves, starting from
    // false.
    ParseUploadResult(Data, success, guid, info);
    Raise(FOnRequestUploadShareFileEvent, this, success, guid, info);
}

void TClientApp::RecMessages(TObject *, const QString &) {}

// ---- File transfer ----

void TClientApp::UploadFile(const QString &vFileName)
{
    // An open transfer connection is reused. A new one goes to the same host and port as the
    // messages.
    if (!TcpFileTransfer->Connected()) {
        TcpFileTransfer->SetHost(Config->Host());
        TcpFileTransfer->SetPort(Config->Port());
        TcpFileTransfer->Connect();
    }
    TcpFileTransfer->SetUser(TransferUserName);
    TcpFileTransfer->SetPwd(TransferPassword);
    TcpFileTransfer->SetFileName(vFileName);
    TcpFileTransfer->TransBegin();
}

void TClientApp::TransPercentDone(TObject *, int) {}

// ---- Site pages ----

void TClientApp::RegUser()
{
    ShellOpen(WebURL->RegURL());
}
void TClientApp::FindPassword()
{
    ShellOpen(WebURL->FindPasswordURL());
}
void TClientApp::SendIdea()
{
    ShellOpen(WebURL->SendIdeaURL());
}
void TClientApp::ShowQQBackList()
{
    ShellOpen(WebURL->QQGroupLogURL());
}

void TClientApp::ConnectServer(const QString &vHost, int vPort)
{
    FProtocolMagege->Connect(vHost, vPort);
}

bool TClientApp::Connected() const
{
    // During retries this is false even while an attempt's socket is open, so callers wait for the
    // verdict on logging in again.
    return FProtocolMagege->Connected() && !FReconnecting;
}
