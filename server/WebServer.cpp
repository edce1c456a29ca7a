/*
 * Serves the web side: constructing the object builds a THttpServer with a request-time limit,
 * installs its logging, failure and finishing hooks, and registers every route. Most handlers read
 * what they need through FStore, render it with WebPages and send it as UTF-8 HTML. Registration
 * checks the form before the store is asked about duplicates. Shared-file downloads find the file
 * on disk with TTransferConversation::StoredPath, and the published file is served from
 * TPublisher's current snapshot.
 */
#include "WebServer.h"

#include "HttpServer.h"
#include "PasswordHash.h"
#include "protocol/md5.h"
#include "Publisher.h"
#include "ServerLog.h"
#include "TransferConversation.h"
#include "WebPages.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Every list query asks the store for at most this many rows.
constexpr int ListLimit = 100;

const char *HtmlType = "text/html; charset=utf-8";

// Encodes the page as UTF-8, and the content type states utf-8 so the two agree.
void SendHtml(THttpResponse &res, const QString &html, int status = 200)
{
    res.Status = status;
    res.SetContent(html.toUtf8(), HtmlType);
}

// Trims the value, so a value made only of spaces becomes empty.
QString Param(const THttpRequest &req, const char *name)
{
    return req.Param(name).trimmed();
}

// Keeps the values untrimmed, so passwords keep their spaces. CheckForm and RegisterMember trim
// only the name, nickname and email.
QMap<QString, QString> FormValues(const THttpRequest &req,
                                  std::initializer_list<const char *> names)
{
    QMap<QString, QString> values;
    for (const char *name : names)
        values.insert(QString::fromLatin1(name), req.Param(name));
    return values;
}

bool IsUserNameChar(QChar ch)
{
    return ch.isLetterOrNumber() || ch == u'_' || ch == u'.' || ch == u'-';
}

bool IsPlainName(const QString &text)
{
    for (const QChar ch : text) {
        // Rejects control characters below 0x20 and the six characters < > & " ' \.
        if (ch.unicode() < 0x20 || QStringView(u"<>&\"'\\").contains(ch))
            return false;
    }
    return true;
}

bool IsEmail(const QString &text)
{
    const qsizetype at = text.indexOf(u'@');
    return text.size() <= 60 && at > 0 && text.indexOf(u'.', at) > at + 1 && !text.endsWith(u'.')
           && !text.contains(u' ') && IsPlainName(text);
}

// Collects every problem at once so the page can list them together. Lengths are counted in UTF-16
// code units.
QStringList CheckForm(const QMap<QString, QString> &form)
{
    QStringList errors;
    const QString user = form.value(u"username"_s).trimmed();
    const QString nick = form.value(u"nickname"_s).trimmed();
    const QString password = form.value(u"password"_s);
    // A leading dot would share the upload folder of the name with "_" in front (SafeName).
    if (user.size() < 2 || user.size() > 36 || user.startsWith(u'.')
        || !std::all_of(user.begin(), user.end(), IsUserNameChar))
        errors << u"账号要 2 到 36 个字符，只能用字母、数字、汉字、下划线、点和减号。"_s;
    if (nick.isEmpty() || nick.size() > 20 || !IsPlainName(nick))
        errors << u"昵称要 1 到 20 个字符，不能含有 < > & \" ' \\。"_s;
    // The mismatch is reported only when the length is acceptable, so at most one password message
    // appears.
    if (password.size() < 6 || password.size() > 36)
        errors << u"密码要 6 到 36 个字符。"_s;
    else if (password != form.value(u"password2"_s))
        errors << u"两次输入的密码不一样。"_s;
    if (!IsEmail(form.value(u"email"_s).trimmed()))
        errors << u"请填写正确的邮箱。"_s;
    return errors;
}
} // namespace

// Returns the problems to show, or an empty list once the member has been added. It must run with
// the store, as Register does through FStore.
QStringList RegisterMember(TStore &store, const QMap<QString, QString> &form)
{
    QStringList errors = CheckForm(form);
    if (!errors.isEmpty())
        return errors;
    TMember member;
    member.UserName = form.value(u"username"_s).trimmed();
    member.NickName = form.value(u"nickname"_s).trimmed();
    member.Email = form.value(u"email"_s).trimmed();
    const QString sex = form.value(u"sex"_s);
    // Any sex value other than the two accepted ones is stored as the third option.
    member.Sex = (sex == u"男"_s || sex == u"女"_s) ? sex : u"保密"_s;
    // The uniqueness checks come only after the form passes, and the first one that fails returns
    // alone.
    if (store.FindMember(member.UserName))
        return {u"这个账号已经有人用了，换一个吧。"_s};
    if (store.NickNameTaken(member.NickName))
        return {u"这个昵称已经有人用了，换一个吧。"_s};
    // The client logs in with this digest of the typed password, so that is what gets hashed.
    member.PassHash = PasswordHash::Make(Md5Text(form.value(u"password"_s), 16));
    store.AddMember(member);
    return {};
}

// Routes runs here, so every route and hook exists before Listen is called.
TWebServer::TWebServer(TStoreRunner store, TPublisher &publisher, QString uploadDir,
                       int requestSeconds)
    : FStore(std::move(store)), FPublisher(publisher), FUploadDir(std::move(uploadDir))
{
    THttpServer::TLimits limits;
    limits.RequestTime = std::chrono::seconds(requestSeconds);
    FServer = std::make_unique<THttpServer>(limits);
    Routes();
}

TWebServer::~TWebServer()
{
    // Stopping the server first means no handler is still using this object while it is destroyed.
    Stop();
}

quint16 TWebServer::Listen(const QString &host, quint16 port)
{
    return FServer->Listen(host, port);
}

void TWebServer::Stop()
{
    FServer->Stop();
}

void TWebServer::Routes()
{
    THttpServer &s = *FServer;
    // Logs one line per request: address, method, target, status and body size.
    s.SetLogger([](const THttpRequest &req, const THttpResponse &res) {
        ServerLog::Line(u"%1 http %2 %3 %4 %5 bytes"_s
                            .arg(req.RemoteAddress, QString::fromStdString(req.Method),
                                 QString::fromStdString(req.Target))
                            .arg(res.Status)
                            .arg(res.BodySize()));
    });
    // Turns a handler failure into a logged line and a generic 500 page.
    s.SetFailure([](THttpResponse &res, const QString &what) {
        ServerLog::Line(u"http handler failed: "_s + what);
        SendHtml(res, WebPages::Message(u"出错了"_s, u"服务器暂时无法完成这个请求，请稍后再试。"_s),
                 500);
    });
    s.SetFinisher([](const THttpRequest &, THttpResponse &res) {
        // Gives a page to any error status that reached here without a body, such as the bare 503
        // from PublishedFile, and keeps that status.
        if (res.Status >= 400 && !res.HasBody())
            SendHtml(res, WebPages::Message(u"找不到页面"_s, u"这个地址上没有页面。"_s),
                     res.Status);
        res.SetHeader("X-Content-Type-Options", "nosniff");
        // The rfind at position 0 is a prefix test. The policy is added only to HTML responses,
        // and it allows inline styles, same-origin and data: images, and form posts back to this
        // site.
        if (res.Header("Content-Type").rfind("text/html", 0) == 0)
            res.SetHeader(
                "Content-Security-Policy",
                "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data:; form-action 'self'; "
                "base-uri 'none'");
    });

    // Patterns are matched as regular expressions, so "/ask/?" also covers "/ask/", and captured
    // groups reach handlers in req.Matches.
    const auto get = [&s](const std::string &pattern, THttpServer::THandler handler) {
        s.Route("GET", pattern, std::move(handler));
    };
    const auto post = [&s](const std::string &pattern, THttpServer::THandler handler) {
        s.Route("POST", pattern, std::move(handler));
    };
    get("/", [this](const THttpRequest &, THttpResponse &res) {
        int count = 0;
        // The result is read right after FStore returns, so the lambda must have run by then.
        FStore([&](TStore &store) { count = store.QuestionCount(); });
        SendHtml(res, WebPages::Home(count));
    });
    get("/ask/?", [](const THttpRequest &, THttpResponse &res) {
        res.Redirect("/ask/QivQuestionlist.asp?leixing=ding");
    });
    get("/ask/QivQuestionlist.asp",
        [this](const THttpRequest &q, THttpResponse &r) { QuestionList(q, r); });
    get(R"(/ask/html/(\d+)\.html)",
        [this](const THttpRequest &q, THttpResponse &r) { QuestionPage(q, r); });
    get("/ask/QivShareURL.asp", [this](const THttpRequest &, THttpResponse &res) {
        QList<TSharedUrl> urls;
        FStore([&](TStore &store) { urls = store.SharedUrls(ListLimit); });
        SendHtml(res, WebPages::SharedUrls(urls));
    });
    get("/ask/QivShareFile.asp", [this](const THttpRequest &, THttpResponse &res) {
        QList<TSharedFile> files;
        FStore([&](TStore &store) { files = store.SharedFiles(ListLimit); });
        SendHtml(res, WebPages::SharedFiles(files));
    });
    get(R"(/ask/files/(\d+))",
        [this](const THttpRequest &q, THttpResponse &r) { SharedFileDownload(q, r); });
    get("/ask/QQGroupLog.asp", [this](const THttpRequest &, THttpResponse &res) {
        QList<TReport> reports;
        FStore([&](TStore &store) { reports = store.Reports(ListLimit); });
        SendHtml(res, WebPages::GroupLog(reports));
    });
    get("/users/reg.asp",
        [](const THttpRequest &, THttpResponse &res) { SendHtml(res, WebPages::Register({})); });
    post("/users/reg.asp", [this](const THttpRequest &q, THttpResponse &r) { Register(q, r); });
    get("/users/sendpass.asp",
        [](const THttpRequest &, THttpResponse &res) { SendHtml(res, WebPages::SendPass(false)); });
    post("/users/sendpass.asp",
         [this](const THttpRequest &q, THttpResponse &r) { SendPass(q, r); });
    get("/adfile/loginbanner.swf",
        [](const THttpRequest &, THttpResponse &res) { SendHtml(res, WebPages::Banner(true)); });
    get("/adfile/Mainbanner.swf",
        [](const THttpRequest &, THttpResponse &res) { SendHtml(res, WebPages::Banner(false)); });
    get("/bbs/?",
        [](const THttpRequest &, THttpResponse &res) { SendHtml(res, WebPages::Forum()); });
    get(PublishedPath().toStdString(),
        [this](const THttpRequest &q, THttpResponse &r) { PublishedFile(q, r); });
}

void TWebServer::QuestionList(const THttpRequest &req, THttpResponse &res)
{
    // Any value of leixing other than "new", including none, selects the recommended list.
    const bool recommended = Param(req, "leixing") != u"new"_s;
    QList<TQuestion> questions;
    FStore([&](TStore &store) {
        questions = store.Questions(recommended, ListLimit);
        if (questions.isEmpty() && recommended) // nothing chosen yet: the newest stand in
            questions = store.Questions(false, ListLimit);
    });
    SendHtml(res, WebPages::QuestionList(recommended ? WebPages::TQuestionListKind::Recommended
                                                     : WebPages::TQuestionListKind::Latest,
                                         questions));
}

void TWebServer::QuestionPage(const THttpRequest &req, THttpResponse &res)
{
    // Matches[1] is the digit group captured by the route pattern.
    const qint64 id = QString::fromStdString(req.Matches.at(1)).toLongLong();
    std::optional<TQuestion> question;
    QList<TAnswer> answers;
    FStore([&](TStore &store) {
        question = store.Question(id);
        if (question)
            answers = store.Answers(id);
    });
    // A missing question gives a 404 with its own page, so the finisher leaves it as it is.
    if (!question) {
        SendHtml(res, WebPages::Message(u"找不到问题"_s, u"这个问题不存在，或者已经被删除了。"_s),
                 404);
        return;
    }
    SendHtml(res, WebPages::Question(*question, answers));
}

void TWebServer::Register(const THttpRequest &req, THttpResponse &res)
{
    WebPages::TRegisterForm form;
    form.Values =
        FormValues(req, {"username", "nickname", "password", "password2", "email", "sex"});
    // A failed check answers with status 400 and redisplays the form with the values that were
    // entered.
    FStore([&](TStore &store) { form.Errors = RegisterMember(store, form.Values); });
    if (!form.Errors.isEmpty()) {
        SendHtml(res, WebPages::Register(form), 400);
        return;
    }
    ServerLog::Line(u"registered member "_s + form.Values.value(u"username"_s).trimmed());
    SendHtml(res, WebPages::Registered(form.Values.value(u"username"_s).trimmed(),
                                       form.Values.value(u"nickname"_s).trimmed()));
}

void TWebServer::SendPass(const THttpRequest &req, THttpResponse &res)
{
    // Both values are trimmed and cut to 60 characters before the lookup.
    const QString user = Param(req, "username").left(60);
    const QString email = Param(req, "email").left(60);
    FStore([&](TStore &store) {
        const std::optional<TMember> member = store.FindMember(user);
        // The email must match the stored one, ignoring case, before a request is recorded.
        if (member && member->Email.compare(email, Qt::CaseInsensitive) == 0)
            store.AddPasswordRequest(member->UserName, member->Email);
    });
    // The same answer either way, so the page tells no one which accounts exist.
    SendHtml(res, WebPages::SendPass(true));
}

void TWebServer::PublishedFile(const THttpRequest &, THttpResponse &res)
{
    const TPublishedFile published = FPublisher.Current();
    // With no published bytes the answer is a bare 503, which the finisher turns into a page.
    if (!published.Bytes) {
        res.Status = 503;
        return;
    }
    // The ETag is the quoted Md5 of the current bytes, and no-cache makes clients revalidate
    // against it.
    res.SetHeader("ETag", QString(u"\""_s + published.Md5 + u"\""_s).toStdString());
    res.SetHeader("Cache-Control", "no-cache");
    res.SetShared(published.Bytes, "application/octet-stream");
}

void TWebServer::SharedFileDownload(const THttpRequest &req, THttpResponse &res)
{
    const qint64 id = QString::fromStdString(req.Matches.at(1)).toLongLong();
    std::optional<TSharedFile> file;
    FStore([&](TStore &store) { file = store.SharedFile(id); });
    // The path is built from the member and file name the store recorded for this Id.
    const QString path =
        file ? TTransferConversation::StoredPath(FUploadDir, file->User, file->FileName)
             : QString();
    const QFileInfo info(path);
    // Answers 404 both when the store has no such record and when the file is not a regular file
    // on disk.
    if (!file || !info.isFile()) {
        SendHtml(res, WebPages::Message(u"找不到文件"_s, u"这个文件不存在。"_s), 404);
        return;
    }
    // Always a download, never a page: an uploaded file must not run as this site.
    res.SetHeader("Content-Disposition",
                  "attachment; filename*=UTF-8''"
                      + QUrl::toPercentEncoding(file->FileName).toStdString());
    res.SetFile(path, info.size(), "application/octet-stream");
}
