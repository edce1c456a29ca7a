/*
 * Turns each client frame into a reply. Login and heartbeats are handled directly, and each other
 * known code selects a handler that checks the request on the connection and returns a store step.
 * OnStore runs the step's work on the reader or writer worker, then runs the continuation it
 * returned back on the connection: it replies, may broadcast, and names the outcome for the log.
 * Login adds the limiter's verdict, a delay, a reader lookup and a password check on FChecks
 * before FinishLogin. FLoggedIn holds one link per member, and upload grants pair an upload
 * request with a later transfer from the same host.
 */
#include "MessageHandler.h"

#include "HtmlText.h"
#include "PasswordHash.h"
#include "platform/core/Json.h"
#include "platform/core/Trim.h"
#include "protocol/JsonDataUnit.h"
#include "protocol/ProtocolDataUnit.h"
#include "Publisher.h"
#include "ServerLog.h"
#include "TransferConversation.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
constexpr int MaxTitle = 512; // the client allows 50 characters, which HTML escaping can multiply
constexpr int MaxContent = 20000; // 2000 characters, escaped
constexpr int MaxShort = 200;
constexpr int NoticesAtLogin = 5;
constexpr qint64 MaxUpload = 0x7FFFFFFF; // what the transfer's 32-bit size can announce
constexpr auto GrantLifetime = std::chrono::minutes(10);
constexpr int GrantsPerMember = 8; // a member's older requests give way to newer ones

QString PageName(qint64 questionId)
{
    return QString::number(questionId) + u".html"_s;
}

// "123.html" -> 123; anything else 0.
qint64 QuestionIdFromPage(const QString &page)
{
    // Only the last path component counts, so "questions/123.html" also gives 123. A name that is
    // not a number before ".html" gives 0 from toLongLong.
    QString name = QFileInfo(page).fileName();
    if (!name.endsWith(u".html"_s, Qt::CaseInsensitive))
        return 0;
    name.chop(5);
    return name.toLongLong();
}

bool IsWebAddress(const QString &url)
{
    return url.startsWith(u"http://"_s, Qt::CaseInsensitive)
           || url.startsWith(u"https://"_s, Qt::CaseInsensitive);
}

bool Fits(const QString &text, int maximum)
{
    // Empty text never fits. The size is counted in UTF-16 code units, as QString::size reports.
    return !text.isEmpty() && text.size() <= maximum;
}

TJsonObject SuccessBody(bool success)
{
    TJsonObject body;
    body.Put(u"success"_s, success);
    return body;
}

TJsonObject QuestionRecord(const TQuestion &q)
{
    TJsonObject record;
    record.Put(u"title"_s, q.Title);
    record.Put(u"classification"_s, q.TypeId);
    record.Put(u"url"_s, PageName(q.Id));
    record.Put(u"nickname"_s, q.NickName);
    record.Put(u"questionid"_s, q.Id);
    record.Put(u"date"_s, q.Date);
    return record;
}

// Closing the holder signs it out.
void TakeOver(TSessionLink &holder, const TSessionLink &link)
{
    // The silence is truncated to whole seconds for the log line only.
    const auto silent = std::chrono::duration_cast<std::chrono::seconds>(holder.Silence());
    holder.Close(u"taken over by a login from %1 after %2 s of silence"_s.arg(link.Peer())
                     .arg(silent.count()));
}

TJsonObject ParseBody(const QString &text)
{
    TJsonObject body;
    // A failed parse yields a fresh empty object, so every field read from it is simply missing.
    if (!TJsonObject::TryParse(text, body))
        return TJsonObject();
    return body;
}
} // namespace

TMessageHandler::TMessageHandler(TStoreWorker &reader, TStoreWorker &writer, TPublisher &publisher,
                                 const TWireText &wire,
                                 std::function<QString(const TSessionLink &)> questionDataUrl,
                                 qint64 lastNoticeId, std::chrono::seconds takeoverAfter)
    : FReader(reader), FWriter(writer), FPublisher(publisher), FWire(wire),
      FQuestionDataUrl(std::move(questionDataUrl)), FLastNoticeId(lastNoticeId),
      FTakeoverAfter(takeoverAfter),
      FChecks(std::clamp(int(std::thread::hardware_concurrency()), 2, 4))
{}

void TMessageHandler::HandleFrame(TSessionLink &link, const QByteArray &frame)
{
    const QString text = QString::fromUtf8(frame);
    int code = 0;
    QString bodyText;
    // A frame that does not unpack gets no reply at all, only a log line with its size.
    if (!UnpackProtocol(text, code, bodyText)) {
        ServerLog::Line(u"%1 dropped a frame that is not a message (%2 bytes)"_s.arg(link.Peer())
                            .arg(frame.size()));
        return;
    }
    QElapsedTimer timer;
    timer.start();
    if (code == PROTOCOL_LOGIN) { // answered and logged when its password check is done
        Login(link, bodyText, int(ParseBody(text).GetInt(u"version"_s)), timer);
        return;
    }
    Dispatch(link, code, bodyText, timer);
}

void TMessageHandler::LogRequest(const TSessionLink &link, int code, const QString &outcome,
                                 const QElapsedTimer &timer)
{
    ServerLog::Line(
        u"%1 %2 %3 %4 (%5 ms)"_s.arg(link.Peer(), link.UserName.isEmpty() ? u"-"_s : link.UserName)
            .arg(code)
            .arg(outcome)
            .arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 2));
}

TMessageHandler::THandler TMessageHandler::HandlerFor(int code)
{
    // Heartbeat, login and the client's own messages have no entry here, so Dispatch and
    // HandleFrame treat them before, or instead of, a handler.
    switch (code) {
    case PROTOCOL_DOWNUSERINFO:
        return &TMessageHandler::UserInfo;
    case PROTOCOL_POSTQUESTION:
        return &TMessageHandler::PostQuestion;
    case PROTOCOL_POSTQQUSER:
        return &TMessageHandler::PostQQUser;
    case PROTOCOL_POSTURL:
        return &TMessageHandler::PostURL;
    case PROTOCOL_NOTICE:
        return &TMessageHandler::DownNotice;
    case PROTOCOL_ANSWERQUESTION:
        return &TMessageHandler::AnswerQuestion;
    case PROTOCOL_UPLOADFILE:
        return &TMessageHandler::UploadFile;
    case PROTOCOL_CHAGEPWD:
        return &TMessageHandler::ChagePwd;
    default:
        return nullptr;
    }
}

bool TMessageHandler::HasSuccessReply(int code)
{
    // These are the codes whose client waits for a success flag. A refusal or a failed store step
    // must still answer them with false.
    switch (code) {
    case PROTOCOL_POSTQUESTION:
    case PROTOCOL_POSTQQUSER:
    case PROTOCOL_POSTURL:
    case PROTOCOL_ANSWERQUESTION:
    case PROTOCOL_UPLOADFILE:
    case PROTOCOL_CHAGEPWD:
        return true;
    default:
        return false;
    }
}

// Heartbeats and the client's own messages need no store, so nothing the store waits for holds
// them up.
void TMessageHandler::Dispatch(TSessionLink &link, int code, const QString &bodyText,
                               const QElapsedTimer &timer)
{
    const THandler handler = HandlerFor(code);
    QString outcome;
    // A heartbeat is answered even before login. An unknown code is ignored before the login
    // check, so it gets no refusal reply.
    if (code == PROTOCOL_HEARTBEAT) {
        Heartbeat(link);
        outcome = u"ok"_s;
    } else if (!handler && code != PROTOCOL_MESSAGES) {
        outcome = u"unknown code, ignored"_s;
    } else if (link.MemberId == 0) {
        if (HasSuccessReply(code))
            ReplySuccess(link, code, false);
        outcome = u"refused: not logged in"_s;
    } else if (!handler) {
        outcome = u"ignored"_s;
    } else {
        // The handler runs here on the connection and only builds the step. Logging happens when
        // OnStore's completion runs.
        OnStore(link, code, timer, (this->*handler)(link, ParseBody(bodyText)));
        return;
    }
    LogRequest(link, code, outcome, timer);
}

void TMessageHandler::OnStore(TSessionLink &link, int code, const QElapsedTimer &timer,
                              TStoreStep step)
{
    struct TDone {
        TThen Then;
        QString Failure;
    };
    // Shared by the worker's job and the completion. The worker fills Then, or Failure when the
    // work throws, and the completion reads whichever was set.
    auto done = std::make_shared<TDone>();
    auto start = [&worker = step.Worker, work = std::move(step.Work),
                  done](const TSessionLink::TResume &resume) {
        worker.Post([work, done, resume](TStore &store) mutable {
            done->Failure = FailureOf([&] { done->Then = work(store); }).value_or(QString());
            work = nullptr; // what the worker holds goes before the connection's thread takes over
            done.reset();
            resume();
        });
    };
    // The completion runs after resume. An empty Then means the work failed, and codes that wait
    // for a flag get false so the client is not left waiting.
    link.Defer(std::chrono::milliseconds(0), std::move(start), [this, &link, code, timer, done] {
        QString outcome;
        if (done->Then) {
            outcome = done->Then(link);
        } else {
            if (HasSuccessReply(code))
                ReplySuccess(link, code, false);
            outcome = u"failed: "_s + done->Failure;
        }
        LogRequest(link, code, outcome, timer);
    });
}

void TMessageHandler::Reply(TSessionLink &link, int code, const TJsonObject &body)
{
    link.SendFrame(FWire.Frame(code, body));
}

void TMessageHandler::ReplySuccess(TSessionLink &link, int code, bool success)
{
    Reply(link, code, SuccessBody(success));
}

// A copy, because a send can close a connection that reads too slowly, which signs it out.
std::vector<TSessionLink *> TMessageHandler::Members() const
{
    std::vector<TSessionLink *> links;
    // Holds raw pointers only, and they are used straight away by the caller on the same thread.
    links.reserve(FLoggedIn.size());
    for (const auto &[memberId, link] : FLoggedIn)
        links.push_back(link);
    return links;
}

void TMessageHandler::Broadcast(int code, const TJsonObject &body)
{
    // The frame is built once and the same bytes go to every signed-in link, the sender's own
    // included.
    const QByteArray frame = FWire.Frame(code, body);
    for (TSessionLink *link : Members())
        link->SendFrame(frame);
}

// An attempt the limits refuse is answered at once, without a password check; the others wait as
// long as earlier failures ask, then the member is read and the password checked (a stretched
// hash, on a worker), and the connection's later frames wait for the answer. Each thread hands the
// attempt on and keeps none of it.
void TMessageHandler::Login(TSessionLink &link, const QString &bodyText, int version,
                            const QElapsedTimer &timer)
{
    const TJsonObject request = ParseBody(bodyText);
    auto attempt = std::make_shared<TLoginAttempt>();
    attempt->UserName = Trim(request.GetStr(u"username"_s));
    attempt->Digest = request.GetStr(u"userpass"_s);
    attempt->Version = version;
    const TLoginLimiter::TVerdict verdict =
        FLimiter.Check(attempt->UserName, link.PeerHost(), TLoginLimiter::TClock::now());
    // A refusal is not answered here. It is carried into ReadLogin, which turns it into
    // LOGIN_WRONG_NAME after the version and maintenance checks.
    if (verdict.Refused)
        attempt->Refusal = verdict.Why;
    else if (verdict.Delay.count() > 0)
        attempt->Note = u"delayed %1 ms: %2"_s.arg(verdict.Delay.count()).arg(verdict.Why);
    auto start = [this, attempt](const TSessionLink::TResume &resume) {
        FReader.Post([this, attempt, resume](TStore &store) mutable {
            ReadLogin(store, *attempt);
            // An error or an unknown name skips the password check, so a refused attempt never
            // costs a hash.
            if (attempt->Error != 0 || !attempt->Member) {
                attempt.reset();
                resume();
                return;
            }
            FChecks.Post([attempt = std::move(attempt), resume = std::move(resume)]() mutable {
                attempt->Matches =
                    PasswordHash::Matches(attempt->Member->PassHash, attempt->Digest);
                attempt.reset();
                resume();
            });
        });
    };
    link.Defer(verdict.Delay, std::move(start), [this, &link, attempt, timer] {
        // Errors decided on the reader (old version, maintenance, refusal, store failure) are
        // answered without touching the limiter, so they are never counted as failures.
        if (attempt->Error != 0)
            AnswerLogin(link, attempt->Error, attempt->Note, timer);
        else
            FinishLogin(link, attempt->Member, attempt->Matches, attempt->Note, timer);
    });
}

// On the reader: the refusals that need no member, then the member.
void TMessageHandler::ReadLogin(TStore &store, TLoginAttempt &attempt)
{
    // The order decides which answer a client sees: an old version wins over maintenance, and both
    // win over a limiter refusal. An empty name skips the lookup and ends as an unknown name.
    const std::optional<QString> failure = FailureOf([&] {
        if (attempt.Version < store.Setting(u"min_version"_s, u"0"_s).toInt())
            attempt.Error = LOGIN_VERSION_TOO_OLD;
        else if (store.Setting(u"maintenance"_s) == u"on"_s)
            attempt.Error = LOGIN_MAINTENANCE;
        else if (!attempt.Refusal.isEmpty())
            attempt.Error = LOGIN_WRONG_NAME;
        else if (!attempt.UserName.isEmpty())
            attempt.Member = store.FindMember(attempt.UserName);
    });
    // A store that throws is answered as maintenance, and the failure goes into the log note.
    if (failure) {
        attempt.Error = LOGIN_MAINTENANCE;
        attempt.Note = u"failed: "_s + *failure;
    } else if (attempt.Error == LOGIN_WRONG_NAME) {
        attempt.Note = u"refused: "_s + attempt.Refusal;
    }
}

// A member is in on one connection at a time; one that has stayed silent for longer than a live
// client does (it sends a heartbeat every 10 s) belongs to a client that lost it, and gives way to
// the member's new login, but only once that login's password has been checked.
void TMessageHandler::FinishLogin(TSessionLink &link, const std::optional<TMember> &member,
                                  bool matches, const QString &note, const QElapsedTimer &timer)
{
    int error = LOGIN_OK;
    // A link logging in again as the member it already holds is not its own holder, so it is not
    // refused as already in.
    const auto other = member ? FLoggedIn.find(member->Id) : FLoggedIn.end();
    TSessionLink *holder =
        other != FLoggedIn.end() && other->second != &link ? other->second : nullptr;
    if (!member) {
        error = LOGIN_WRONG_NAME;
    } else if (!matches) {
        error = LOGIN_WRONG_PASSWORD;
    } else if (member->Locked) {
        error = LOGIN_LOCKED;
    } else if (holder && holder->Silence() <= FTakeoverAfter) {
        error = LOGIN_ALREADY_IN;
    } else {
        if (holder)
            TakeOver(*holder, link);
        SignIn(link, *member);
    }
    // LOGIN_ALREADY_IN and LOGIN_LOCKED leave the limiter untouched. An unknown name is counted
    // for the address only, because the account passed is empty.
    if (error == LOGIN_WRONG_NAME || error == LOGIN_WRONG_PASSWORD) {
        const QString reached = FLimiter.Failed(member ? member->UserName : QString(),
                                                link.PeerHost(), TLoginLimiter::TClock::now());
        if (!reached.isEmpty())
            ServerLog::Line(reached);
    } else if (error == LOGIN_OK) {
        // The store's spelling of the name is used here, and the limiter lowercases it, so it
        // clears the same records Check read.
        FLimiter.Succeeded(member->UserName, link.PeerHost());
    }
    AnswerLogin(link, error, note, timer);
}

void TMessageHandler::AnswerLogin(TSessionLink &link, int error, const QString &note,
                                  const QElapsedTimer &timer)
{
    TJsonObject body;
    body.Put(u"errorid"_s, error);
    // A failed login still carries both question-data fields, set empty.
    if (error == LOGIN_OK) {
        const TPublishedFile published = FPublisher.Current();
        body.Put(u"questiondatamd5"_s, published.Md5);
        body.Put(u"questiondataurl"_s, FQuestionDataUrl(link));
    } else {
        body.Put(u"questiondatamd5"_s, QString());
        body.Put(u"questiondataurl"_s, QString());
    }
    Reply(link, PROTOCOL_LOGIN, body);
    // The welcome goes after the login reply, so the client has the login answer first.
    if (error == LOGIN_OK) {
        TJsonObject welcome;
        welcome.Put(u"title"_s, u"欢迎"_s);
        welcome.Put(u"content"_s, u"欢迎回来，"_s + link.NickName + u"！"_s);
        Reply(link, PROTOCOL_MESSAGES, welcome);
    }
    LogRequest(link, PROTOCOL_LOGIN,
               u"errorid %1"_s.arg(error) + (note.isEmpty() ? QString() : u" "_s + note), timer);
}

// The member is in as soon as the reply goes; the record of the login time follows on the writer,
// so a store another process holds locked costs the profile's "last login" and nothing else.
void TMessageHandler::SignIn(TSessionLink &link, const TMember &member)
{
    // Switching to another member on the same link signs the old one out first, dropping its
    // upload grants. The same member logging in again keeps them.
    if (link.MemberId != 0 && link.MemberId != member.Id)
        SignOut(link);
    link.MemberId = member.Id;
    link.UserName = member.UserName;
    link.NickName = member.NickName;
    link.IsManage = member.IsManage;
    // Read before RecordLogin runs on the writer, so LastTime is the previous login, or the
    // creation time on a first login.
    link.LastTime = member.LastLogin.isEmpty() ? member.Created : member.LastLogin;
    FLoggedIn[member.Id] = &link;
    FWriter.Post([id = member.Id, who = link.Peer() + u" "_s + member.UserName](TStore &store) {
        if (const std::optional<QString> failure = FailureOf([&] { store.RecordLogin(id); }))
            ServerLog::Line(u"%1 login not recorded: %2"_s.arg(who, *failure));
    });
}

void TMessageHandler::SignOut(TSessionLink &link)
{
    const auto it = FLoggedIn.find(link.MemberId);
    // The map entry may already point to a newer link of the same member. Checking the pointer
    // keeps a late close of the old link from signing the new one out.
    if (it != FLoggedIn.end() && it->second == &link) {
        FLoggedIn.erase(it);
        std::erase_if(FGrants, [&](const TUploadGrant &g) { return g.MemberId == link.MemberId; });
    }
    link.MemberId = 0;
}

void TMessageHandler::Closed(TSessionLink &link)
{
    if (link.MemberId != 0)
        SignOut(link);
}

void TMessageHandler::Heartbeat(TSessionLink &link)
{
    TJsonObject body;
    // TStore::Now is static, so a heartbeat needs no store worker.
    body.Put(u"time"_s, TStore::Now());
    Reply(link, PROTOCOL_HEARTBEAT, body);
}

TMessageHandler::TStoreStep TMessageHandler::UserInfo(TSessionLink &link, const TJsonObject &)
{
    return {FReader, [this, memberId = link.MemberId](TStore &store) -> TThen {
                const std::optional<TMember> member = store.FindMemberById(memberId);
                return [this, member](TSessionLink &asker) {
                    // A member deleted since login gets no reply, only the log line.
                    if (!member)
                        return u"member gone"_s;
                    TJsonObject info;
                    info.Put(u"usergroup"_s, member->IsManage ? u"版主"_s : u"注册会员"_s);
                    info.Put(u"id"_s, member->Id);
                    info.Put(u"lasttime"_s, asker.LastTime);
                    info.Put(u"sex"_s, member->Sex);
                    info.Put(u"username"_s, member->UserName);
                    info.Put(u"jifen"_s, member->JiFen);
                    info.Put(u"password"_s, QString()); // the store keeps only a hash
                    info.Put(u"nickname"_s, member->NickName);
                    info.Put(u"questiondataurl"_s, FQuestionDataUrl(asker));
                    info.Put(u"questiondatamd5"_s, FPublisher.Current().Md5);
                    info.Put(u"mysystemset"_s, member->SystemSet);
                    info.Put(u"ismanage"_s, member->IsManage);
                    info.Put(u"usermail"_s, member->Email);
                    TJsonObject body;
                    body.Put(u"userinfo"_s, info);
                    Reply(asker, PROTOCOL_DOWNUSERINFO, body);
                    return u"ok"_s;
                };
            }};
}

TMessageHandler::TStoreStep TMessageHandler::PostQuestion(TSessionLink &link,
                                                          const TJsonObject &request)
{
    TQuestion question;
    // Kept and announced as the member typed it: lists and title searches see the text itself, and
    // every page escapes it.
    question.Title = Trim(HtmlText::PlainText(request.GetStr(u"title"_s)));
    question.Content = Trim(request.GetStr(u"content"_s));
    question.TypeId = int(request.GetInt(u"classification"_s));
    // Marks outside 0..1000 are clamped, not refused.
    question.Marks = int(qBound(qint64(0), request.GetInt(u"marks"_s), qint64(1000)));
    question.NickName = link.NickName; // the author is who logged in, whatever the request says
    const qint64 localId = request.GetInt(u"localid"_s);
    // Validation runs on the writer because the classification must exist in the store. The
    // question and its five points go in one transaction.
    return {FWriter, [this, question, localId, memberId = link.MemberId](TStore &store) mutable {
                const bool valid = Fits(question.Title, MaxTitle)
                                   && Fits(question.Content, MaxContent)
                                   && store.HasQuestionType(question.TypeId);
                if (valid) {
                    store.InTransaction([&] {
                        store.AddQuestion(question);
                        store.AddPoints(memberId, 5);
                    });
                }
                return TThen([this, question, localId, valid](TSessionLink &asker) {
                    TJsonObject body;
                    body.Put(u"success"_s, valid);
                    // On refusal the url is empty. The localid is echoed so the client can match
                    // the reply to its draft.
                    body.Put(u"url"_s, valid ? PageName(question.Id) : QString());
                    body.Put(u"localid"_s, localId);
                    body.Put(u"questionid"_s, question.Id);
                    Reply(asker, PROTOCOL_POSTQUESTION, body);
                    if (!valid)
                        return u"refused: title, content or classification"_s;
                    TJsonObject notice;
                    // Type 1 marks a question notice, where SendNotice uses 0. Its content is the
                    // question record as JSON text. MarkDirty asks the publisher to rebuild the
                    // question data.
                    notice.Put(u"type"_s, 1);
                    notice.Put(u"title"_s, question.Title);
                    notice.Put(u"content"_s, QuestionRecord(question).ToText());
                    Broadcast(PROTOCOL_NOTICE, notice);
                    FPublisher.MarkDirty();
                    return u"question %1"_s.arg(question.Id);
                });
            }};
}

// The reply of a request that only says whether it was taken: the log's words for either verdict.
TMessageHandler::TThen TMessageHandler::Verdict(int code, bool success, const QString &taken,
                                                const QString &refused)
{
    // Builds a continuation that sends only a success flag. The log gets the taken or refused
    // text.
    return [this, code, success, taken, refused](TSessionLink &link) {
        ReplySuccess(link, code, success);
        return success ? taken : refused;
    };
}

TMessageHandler::TStoreStep TMessageHandler::PostQQUser(TSessionLink &link,
                                                        const TJsonObject &request)
{
    TReport report;
    report.Reporter = link.NickName;
    report.NickName = Trim(request.GetStr(u"nickname"_s));
    report.QQNum = Trim(request.GetStr(u"qqnum"_s));
    report.Reason = Trim(request.GetStr(u"reason"_s));
    report.Date = Trim(request.GetStr(u"date"_s)).left(MaxShort);
    return {FWriter, [this, report, memberId = link.MemberId](TStore &store) mutable {
                // As the member is now: the operator may have made or unmade a moderator.
                const std::optional<TMember> member = store.FindMemberById(memberId);
                // A member gone from the store counts as not a moderator.
                if (!member || !member->IsManage)
                    return Verdict(PROTOCOL_POSTQQUSER, false, {}, u"refused: not a moderator"_s);
                // Only QQNum must be non-empty. The nickname and reason may be empty but are
                // bounded, and the date is cut to 200 characters instead of being refused.
                const bool valid = Fits(report.QQNum, MaxShort)
                                   && report.NickName.size() <= MaxShort
                                   && report.Reason.size() <= MaxContent;
                if (valid)
                    store.AddReport(report);
                return Verdict(PROTOCOL_POSTQQUSER, valid, u"reported %1"_s.arg(report.QQNum),
                               u"refused: fields"_s);
            }};
}

TMessageHandler::TStoreStep TMessageHandler::PostURL(TSessionLink &link, const TJsonObject &request)
{
    TSharedUrl url;
    url.NickName = link.NickName;
    url.Url = Trim(request.GetStr(u"url"_s));
    url.Title = Trim(request.GetStr(u"title"_s));
    url.Date = Trim(request.GetStr(u"date"_s)).left(MaxShort);
    url.TypeId = int(request.GetInt(u"classification"_s));
    // Only web addresses: the shared list turns them into links that other members click.
    const bool valid = Fits(url.Url, 2048) && IsWebAddress(url.Url) && Fits(url.Title, MaxTitle);
    return {FWriter, [this, url, valid](TStore &store) mutable {
                if (valid)
                    store.AddSharedUrl(url);
                return Verdict(PROTOCOL_POSTURL, valid, u"shared %1"_s.arg(url.Id),
                               u"refused: address or title"_s);
            }};
}

void TMessageHandler::SendNotice(TSessionLink &link, const TNotice &notice)
{
    TJsonObject body;
    body.Put(u"type"_s, 0);
    body.Put(u"title"_s, notice.Title);
    body.Put(u"content"_s, notice.Content);
    Reply(link, PROTOCOL_NOTICE, body);
}

TMessageHandler::TStoreStep TMessageHandler::DownNotice(TSessionLink &, const TJsonObject &)
{
    return {FReader, [this](TStore &store) -> TThen {
                const QList<TNotice> notices = store.Notices(NoticesAtLogin);
                return [this, notices](TSessionLink &link) {
                    // Sent from the last element of the list to the first.
                    for (auto it = notices.crbegin(); it != notices.crend(); ++it)
                        SendNotice(link, *it);
                    return u"%1 notices"_s.arg(notices.size());
                };
            }};
}

void TMessageHandler::SendNewNotices(const QList<TNotice> &notices)
{
    for (const TNotice &notice : notices) {
        // FLastNoticeId advances with each notice sent, so the list must be in ascending id order.
        // With last 7 and notices 9 then 8, 9 is sent and 8 is skipped.
        if (notice.Id <= FLastNoticeId)
            continue;
        FLastNoticeId = notice.Id;
        // Re-read for each notice, because a send can close a link and sign its member out.
        const std::vector<TSessionLink *> members = Members();
        for (TSessionLink *link : members)
            SendNotice(*link, notice);
        ServerLog::Line(u"notice %1 sent to %2 members"_s.arg(notice.Id).arg(members.size()));
    }
}

TMessageHandler::TStoreStep TMessageHandler::AnswerQuestion(TSessionLink &link,
                                                            const TJsonObject &request)
{
    const QString page = Trim(request.GetStr(u"url"_s));
    qint64 questionId = request.GetInt(u"questionid"_s);
    // A missing or non-positive questionid falls back to the number in the page name, "123.html"
    // giving 123. If neither has one, the id is 0.
    if (questionId <= 0)
        questionId = QuestionIdFromPage(page);
    TAnswer answer;
    answer.QuestionId = questionId;
    answer.NickName = link.NickName;
    answer.Content = Trim(request.GetStr(u"content"_s));
    return {FWriter, [this, answer, page, memberId = link.MemberId](TStore &store) mutable {
                // The question must exist in the store when the answer is written. The answer and
                // its two points share one transaction.
                const bool valid = Fits(answer.Content, MaxContent)
                                   && store.Question(answer.QuestionId).has_value();
                if (valid) {
                    store.InTransaction([&] {
                        store.AddAnswer(answer);
                        store.AddPoints(memberId, 2);
                    });
                }
                return TThen([this, answer, page, valid](TSessionLink &asker) {
                    TJsonObject body;
                    body.Put(u"success"_s, valid);
                    // A refusal carries the address the request named, so it still reaches the
                    // waiting dialog.
                    body.Put(u"url"_s, valid ? PageName(answer.QuestionId) : page);
                    Reply(asker, PROTOCOL_ANSWERQUESTION, body);
                    return valid ? u"answer %1 to %2"_s.arg(answer.Id).arg(answer.QuestionId)
                                 : u"refused: content or question"_s;
                });
            }};
}

void TMessageHandler::Grant(const TSessionLink &link, const QString &fileName, qint64 size)
{
    const auto now = std::chrono::steady_clock::now();
    // Expired grants are swept on each new grant, not on a timer.
    std::erase_if(FGrants, [&](const TUploadGrant &g) { return now - g.At > GrantLifetime; });
    const auto mine = [&](const TUploadGrant &g) { return g.MemberId == link.MemberId; };
    // Grants are appended in time order, so the first one of this member is its oldest. The ninth
    // request drops that one, keeping eight.
    if (std::count_if(FGrants.begin(), FGrants.end(), mine) >= GrantsPerMember)
        FGrants.erase(std::find_if(FGrants.begin(), FGrants.end(), mine));
    FGrants.push_back({link.MemberId, fileName, size, now});
}

TSessionLink *TMessageHandler::GrantHolder(const TUploadGrant &grant, const QString &host) const
{
    // A grant counts only while it is unexpired and its member is signed in on a link from the
    // same host.
    if (std::chrono::steady_clock::now() - grant.At > GrantLifetime)
        return nullptr;
    const auto it = FLoggedIn.find(grant.MemberId);
    return it != FLoggedIn.end() && it->second->PeerHost() == host ? it->second : nullptr;
}

bool TMessageHandler::UploadExpected(const QString &host)
{
    return std::any_of(FGrants.begin(), FGrants.end(),
                       [&](const TUploadGrant &g) { return GrantHolder(g, host) != nullptr; });
}

QString TMessageHandler::UploadOwner(const QString &host, const QString &fileName, qint64 size)
{
    // Duplicate grants for one name and size are allowed. Scanning from the end picks the newest
    // whose holder is still valid.
    for (auto it = FGrants.rbegin(); it != FGrants.rend(); ++it) { // the newest request wins
        if (it->FileName != fileName || it->Size != size)
            continue;
        if (const TSessionLink *holder = GrantHolder(*it, host))
            return holder->UserName;
    }
    return {};
}

TMessageHandler::TStoreStep TMessageHandler::UploadFile(TSessionLink &link,
                                                        const TJsonObject &request)
{
    // Named as the transfer will store it, so that the request and the file meet.
    const QString fileName = TTransferConversation::SafeName(Trim(request.GetStr(u"filename"_s)));
    const qint64 size = request.GetInt(u"filesize"_s);
    // The client's guid is cut to 64 characters. A missing one is replaced by a new UUID, which is
    // echoed back either way.
    QString guid = Trim(request.GetStr(u"guid"_s)).left(64);
    if (guid.isEmpty())
        guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A size of zero is accepted. The upper bound is what the transfer can announce.
    const bool valid = Fits(fileName, MaxShort) && size >= 0 && size <= MaxUpload;
    const QString depict = Trim(request.GetStr(u"depict"_s)).left(MaxContent);
    const int typeId = int(request.GetInt(u"classification"_s));
    return {FWriter, [this, user = link.UserName, fileName, size, guid, valid, depict,
                      typeId](TStore &store) {
                if (valid)
                    store.AddFileRequest(user, fileName, size, depict, typeId);
                return TThen([this, fileName, size, guid, valid](TSessionLink &asker) {
                    // The grant is made on the connection after the store accepted the request,
                    // and under the asker's member id at that time.
                    if (valid)
                        Grant(asker, fileName, size);
                    TJsonObject body;
                    body.Put(u"success"_s, valid);
                    body.Put(u"guid"_s, guid);
                    body.Put(u"info"_s,
                             valid ? u"请通过文件传输上传到本服务器"_s : u"文件名或大小不正确"_s);
                    Reply(asker, PROTOCOL_UPLOADFILE, body);
                    return valid ? u"upload of %1 granted"_s.arg(fileName)
                                 : u"refused: name or size"_s;
                });
            }};
}

TMessageHandler::TStoreStep TMessageHandler::ChagePwd(TSessionLink &link,
                                                      const TJsonObject &request)
{
    const QString digest = Trim(request.GetStr(u"newpwd"_s));
    // Only a member's own password may change. The name in the request is compared with the
    // signed-in name, ignoring case.
    const bool self =
        Trim(request.GetStr(u"username"_s)).compare(link.UserName, Qt::CaseInsensitive) == 0;
    return {FWriter, [this, digest, self, user = link.UserName](TStore &store) {
                // Short-circuits: the store is not touched for another member or a malformed
                // digest. The stored value is the stretched hash of the client's digest, and a
                // false from SetPassHash refuses.
                const bool valid = self && PasswordHash::IsDigest(digest)
                                   && store.SetPassHash(user, PasswordHash::Make(digest));
                return Verdict(PROTOCOL_CHAGEPWD, valid, u"password changed"_s, u"refused"_s);
            }};
}
