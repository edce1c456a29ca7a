/*
 * End-to-end tests of a real server process through its message port, its HTTP port and its log.
 * MessageTest cases share one demo-seeded server; the rest start their own, because they lock the
 * store, refuse logins, change settings or count log lines. Clients connect through the client's
 * protocol manager (TTestClient), through raw sockets, or from chosen loopback sources
 * (TLoopbackConnection), and replies are matched by protocol code. NextFrame, LoginFrame and
 * LoginError bound each raw read, build a login frame and pull the login verdict out of a frame.
 * Verdict 1000000 is a successful login; the other verdicts the tests expect are listed in
 * LoginErrors.
 */
#include "ServerHarness.h"

#include "platform/core/Json.h"
#include "platform/core/TcpClient.h"
#include "protocol/JsonDataUnit.h"
#include "protocol/md5.h"
#include "protocol/MeInfoUnit.h"
#include "protocol/ProtocolAnswerQuestionUnit.h"
#include "protocol/ProtocolChagePwdUnit.h"
#include "protocol/ProtocolDownNoticeUnit.h"
#include "protocol/ProtocolDownUserInfoUnit.h"
#include "protocol/ProtocolHeartbeatUnit.h"
#include "protocol/ProtocolLoginUnit.h"
#include "protocol/ProtocolPostQQUserUnit.h"
#include "protocol/ProtocolPostQuestionUnit.h"
#include "protocol/ProtocolPostURLUnit.h"
#include "protocol/ProtocolUploadFileUnit.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
// This classification is accepted, whereas 0 and 12345 are refused in RefusedPostsAreNotStored.
constexpr int DatabaseType = 59; // "数据库相关"

struct TLoginReply {
    int Error = 0;
    QString Md5;
    QString Url;
};

// Unlike TTestClient::Login, this keeps the digest and database location from the login reply.
// When the connection fails, Error stays 0.
TLoginReply LoginReply(TTestClient &client, quint16 port, const QString &user,
                       const QString &password)
{
    TLoginReply reply;
    if (!client.Connect(port))
        return reply;
    TProtocolLogin login;
    login.SetUserName(user);
    login.SetPassWord(password);
    client.Send(login);
    if (const std::optional<QString> body = client.WaitFor(PROTOCOL_LOGIN))
        ParseLoginResult(*body, reply.Md5, reply.Url, reply.Error);
    return reply;
}

// The content carries the client's own escapes and a line break, so the pages can be checked for
// keeping them verbatim. The nickname differs from the member's; the broadcast test expects the
// logged-in member's nickname in its place.
std::unique_ptr<TProtocolPostQuestion> Question(const QString &title, int type = DatabaseType)
{
    auto q = std::make_unique<TProtocolPostQuestion>();
    q->SetTitle(title);
    q->SetContent(u"第一行<br>\n第二行&nbsp;有空格"_s);
    q->SetClassification(type);
    q->SetMarks(30);
    q->SetNickName(u"冒名顶替"_s);
    return q;
}

// Waits until the published database holds a question with that title.
bool EventuallyPublished(const TServerProcess &server, const QString &title)
{
    // The database file is fetched again and again until the title shows up or 8 s pass.
    return PumpUntil(
        [&] {
            bool found = false;
            PublishedQuestionCount(server.Get(u"/data/DataFile.dat"_s).Body, title, &found);
            return found;
        },
        8000);
}

using MessageTest = TSeededServerSuite;

TEST_F(MessageTest, LoginAnnouncesThePublishedDatabaseAndItsDigest)
{
    TTestClient client;
    const TLoginReply reply = LoginReply(client, Server->MessagePort(), u"demo"_s, u"demo123"_s);
    // The demo seed holds 300 questions. The published file's length header, size and MD5 must
    // match what the login reply announced.
    ASSERT_EQ(reply.Error, 1000000);
    ASSERT_TRUE(client.WaitFor(PROTOCOL_MESSAGES)); // the welcome message
    const QUrl url(reply.Url);
    EXPECT_EQ(url.host(), u"127.0.0.1"_s);
    EXPECT_EQ(url.port(), Server->HttpPort());
    const TServerProcess::THttpReply file = Server->Get(url.path());
    ASSERT_EQ(file.Status, 200);
    EXPECT_EQ(file.ContentLength.toLongLong(), file.Body.size());
    EXPECT_EQ(Md5Hex(file.Body), reply.Md5);
    EXPECT_EQ(PublishedQuestionCount(file.Body), 300);
}

TEST_F(MessageTest, ProfileCarriesEveryMemberKeyButNoPassword)
{
    TTestClient client;
    const TLoginReply login = LoginReply(client, Server->MessagePort(), u"admin"_s, u"admin123"_s);
    ASSERT_EQ(login.Error, 1000000);
    TProtocolDownUserInfo request;
    request.SetUserName(u"admin"_s);
    client.Send(request);
    // Beyond parsing into TMeInfo, the raw userinfo object is checked key by key. Every key must
    // be present, password included, though the password's value is empty.
    const std::optional<QString> body = client.WaitFor(PROTOCOL_DOWNUSERINFO);
    ASSERT_TRUE(body);
    TMeInfo me;
    ASSERT_TRUE(ParseUserInfo(*body, &me));
    EXPECT_EQ(me.UserName(), u"admin"_s);
    EXPECT_EQ(me.NickName(), u"管理员"_s);
    EXPECT_TRUE(me.IsManage());
    EXPECT_EQ(me.Usergroup(), u"版主"_s);
    EXPECT_GT(me.ID(), 0);
    EXPECT_EQ(me.JiFen(), 500);
    EXPECT_EQ(me.UserMail(), u"admin@talvik.invalid"_s);
    EXPECT_FALSE(me.LastTime().isEmpty());
    EXPECT_TRUE(me.PassWord().isEmpty());
    EXPECT_EQ(me.QuestionDataMd5(), login.Md5);
    EXPECT_EQ(me.QuestionDataURL(), login.Url);
    const TJsonObject info = TJsonObject::Parse(TJsonObject::Parse(*body).GetStr(u"userinfo"_s));
    for (const QString &key :
         {u"usergroup"_s, u"id"_s, u"lasttime"_s, u"sex"_s, u"username"_s, u"jifen"_s,
          u"password"_s, u"nickname"_s, u"questiondataurl"_s, u"questiondatamd5"_s,
          u"mysystemset"_s, u"ismanage"_s, u"usermail"_s})
        EXPECT_TRUE(info.Has(key)) << key.toStdString();
}

TEST_F(MessageTest, NoticesFollowTheNoticeRequestOldestFirst)
{
    TTestClient client;
    ASSERT_EQ(client.Login(Server->MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    TProtocolDownNotice request;
    request.SetUserName(u"demo"_s);
    client.Send(request);
    QStringList titles;
    // The first four notices get 5 s each, and any further one only 300 ms. The loop therefore
    // ends soon after the expected four, yet a fifth would still be caught.
    while (const std::optional<QString> body =
               client.WaitFor(PROTOCOL_NOTICE, titles.size() < 4 ? 5000 : 300)) {
        int type = -1;
        QString title, content;
        ASSERT_TRUE(ParseNotice(*body, type, title, content));
        EXPECT_EQ(type, 0);
        EXPECT_FALSE(content.isEmpty());
        titles << title;
    }
    EXPECT_EQ(titles, (QStringList{u"欢迎使用Talvik问答知识库"_s, u"社区规则"_s, u"新功能"_s,
                                   u"维护通知"_s}));
}

TEST_F(MessageTest, AnOperatorsNoticeReachesMembersAlreadyLoggedIn)
{
    TTestClient client;
    ASSERT_EQ(client.Login(Server->MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    // Admin runs a separate process on the same data directory. The running server must push the
    // new notice to members already logged in within 6 s.
    ASSERT_EQ(Server->Admin({u"notice"_s, u"停机通知"_s, u"今晚 22 点停机一小时。"_s}), 0);
    const std::optional<QString> body = client.WaitFor(PROTOCOL_NOTICE, 6000);
    ASSERT_TRUE(body);
    int type = -1;
    QString title, content;
    ASSERT_TRUE(ParseNotice(*body, type, title, content));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(title, u"停机通知"_s);
    EXPECT_EQ(content, u"今晚 22 点停机一小时。"_s);
}

TEST_F(MessageTest, HeartbeatsAreAnsweredAndOtherRequestsNeedALogin)
{
    TTestClient client;
    ASSERT_TRUE(client.Connect(Server->MessagePort()));
    // A heartbeat is answered without a login. Any other request gets a reply under its own code
    // that does not parse as a success.
    TProtocolHeartbeat heartbeat;
    client.Send(heartbeat);
    EXPECT_TRUE(client.WaitFor(PROTOCOL_HEARTBEAT));
    client.Send(*Question(u"未登录的问题"_s));
    const std::optional<QString> refused = client.WaitFor(PROTOCOL_POSTQUESTION);
    ASSERT_TRUE(refused);
    QString url;
    int localId = -1, questionId = -1;
    EXPECT_FALSE(ParsePostQuestionResult(*refused, url, localId, questionId));
}

TEST_F(MessageTest, AnswersAreStoredAndRoutedByThePageName)
{
    TTestClient client;
    ASSERT_EQ(client.Login(Server->MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    TProtocolAnswerQuestion answer;
    // Both the page name and the question id name page 7. The reply returns the page name, and the
    // escaped content appears verbatim in the page.
    answer.SetURL(u"7.html"_s);
    answer.Setquestionid(7);
    answer.SetNickName(u"演示用户"_s);
    answer.SetContent(u"试试把&nbsp;DoubleBuffered&nbsp;打开。<br>\n应该就好了。"_s);
    client.Send(answer);
    std::optional<QString> body = client.WaitFor(PROTOCOL_ANSWERQUESTION);
    ASSERT_TRUE(body);
    QString url;
    EXPECT_TRUE(ParseAnswerResult(*body, url));
    EXPECT_EQ(url, u"7.html"_s);
    EXPECT_TRUE(Server->Get(u"/ask/html/7.html"_s)
                    .Body.contains(u"试试把&nbsp;DoubleBuffered&nbsp;打开。<br>"_s.toUtf8()));

    // An answer to a question that does not exist is refused, but its reply still carries the page
    // name.
    answer.SetURL(u"999999.html"_s);
    answer.Setquestionid(999999);
    client.Send(answer);
    body = client.WaitFor(PROTOCOL_ANSWERQUESTION);
    ASSERT_TRUE(body);
    EXPECT_FALSE(ParseAnswerResult(*body, url));
    EXPECT_EQ(url, u"999999.html"_s); // a refusal still finds its dialog
}

TEST_F(MessageTest, SharedAddressesMustBeWebAddresses)
{
    TTestClient client;
    ASSERT_EQ(client.Login(Server->MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    // http and https in any case are accepted; another scheme or an empty address is refused. The
    // &amp; of an accepted address stays in the href as sent, and no javascript: link reaches the
    // page.
    const struct {
        QString Url;
        bool Accepted;
    } cases[] = {{u"http://example.invalid/a?b=1&amp;c=2"_s, true},
                 {u"HTTPS://example.invalid/"_s, true},
                 {u"javascript:alert(1)"_s, false},
                 {QString(), false}};
    for (const auto &c : cases) {
        TProtocolPostURL share;
        share.SetURL(c.Url);
        share.SetTitle(u"好网站&nbsp;"_s + c.Url);
        share.SetUser(u"演示用户"_s);
        share.Setdate(u"2024-05-01"_s);
        share.SetClassification(61);
        client.Send(share);
        const std::optional<QString> body = client.WaitFor(PROTOCOL_POSTURL);
        ASSERT_TRUE(body);
        EXPECT_EQ(ParseSuccess(*body), c.Accepted) << c.Url.toStdString();
    }
    const QByteArray page = Server->Get(u"/ask/QivShareURL.asp"_s).Body;
    EXPECT_TRUE(page.contains("href=\"http://example.invalid/a?b=1&amp;c=2\""));
    EXPECT_FALSE(page.contains("javascript:"));
}

TEST_F(MessageTest, OnlyModeratorsReportChatGroupMembers)
{
    const struct {
        QString User, Password;
        bool Accepted;
    } cases[] = {{u"demo"_s, u"demo123"_s, false}, {u"admin"_s, u"admin123"_s, true}};
    for (const auto &c : cases) {
        TTestClient client;
        ASSERT_EQ(client.Login(Server->MessagePort(), c.User, c.Password), 1000000);
        TProtocolPostQQUser report;
        // Adding the user name to the number lets each row check only its own report on the log
        // page.
        report.SetQQNum(u"12345678"_s + c.User);
        report.SetNickname(u"刷屏的人"_s);
        report.SetReason(u"发广告"_s);
        report.SetDate(u"2024-05-02"_s);
        client.Send(report);
        const std::optional<QString> body = client.WaitFor(PROTOCOL_POSTQQUSER);
        ASSERT_TRUE(body);
        EXPECT_EQ(ParseSuccess(*body), c.Accepted) << c.User.toStdString();
        EXPECT_EQ(
            Server->Get(u"/ask/QQGroupLog.asp"_s).Body.contains((u"12345678"_s + c.User).toUtf8()),
            c.Accepted);
    }
}

TEST_F(MessageTest, AnUploadRequestIsGrantedWithAnIdentifier)
{
    TTestClient client;
    ASSERT_EQ(client.Login(Server->MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    TProtocolUploadFile upload;
    // The name is a full path with directories; the test checks only success and a non-empty
    // identifier.
    upload.SetFileName(u"/tmp/some/dir/工具.zip"_s);
    upload.SetFileSize(1234);
    upload.SetUser(u"演示用户"_s);
    upload.SetDepict(u"一个小工具"_s);
    client.Send(upload);
    const std::optional<QString> body = client.WaitFor(PROTOCOL_UPLOADFILE);
    ASSERT_TRUE(body);
    bool success = false;
    QString guid, info;
    ASSERT_TRUE(ParseUploadResult(*body, success, guid, info));
    EXPECT_TRUE(success);
    EXPECT_FALSE(guid.isEmpty());
}

TEST_F(MessageTest, ChangedPasswordReplacesTheOldOne)
{
    // A fresh account registered through the HTTP form lets the password change leave the seeded
    // accounts of the shared server alone.
    ASSERT_EQ(Server
                  ->PostForm(u"/users/reg.asp"_s, {{u"username"_s, u"pwuser"_s},
                                                   {u"nickname"_s, u"改密码的人"_s},
                                                   {u"password"_s, u"first-secret"_s},
                                                   {u"password2"_s, u"first-secret"_s},
                                                   {u"email"_s, u"pw@example.invalid"_s}})
                  .Status,
              200);
    {
        TTestClient client;
        ASSERT_EQ(client.Login(Server->MessagePort(), u"pwuser"_s, u"first-secret"_s), 1000000);
        TProtocolChagePwd change;
        // Even when logged in, a change for another user's name is refused.
        change.SetUser(u"someone-else"_s);
        change.SetNewPwd(Md5Text(u"hijack"_s, 16));
        client.Send(change);
        std::optional<QString> body = client.WaitFor(PROTOCOL_CHAGEPWD);
        ASSERT_TRUE(body);
        EXPECT_FALSE(ParseChagePwdResult(*body));
        change.SetUser(u"pwuser"_s);
        change.SetNewPwd(Md5Text(u"second-secret"_s, 16));
        client.Send(change);
        body = client.WaitFor(PROTOCOL_CHAGEPWD);
        ASSERT_TRUE(body);
        EXPECT_TRUE(ParseChagePwdResult(*body));
    }
    TTestClient old,
        fresh; // one client each: reconnecting one TProtocolMagege at once can lose the new socket
    // The old password now meets 1000002, the wrong-password verdict.
    EXPECT_EQ(old.Login(Server->MessagePort(), u"pwuser"_s, u"first-secret"_s), 1000002);
    EXPECT_EQ(fresh.Login(Server->MessagePort(), u"pwuser"_s, u"second-secret"_s), 1000000);
}

// Every refusal of the login dialog's table, each with what brings it about and what undoes it.
TEST(LoginErrors, EveryIdentifierWhereItApplies)
{
    // Each Before command is undone by its After command, so rows do not affect one another. The
    // last row shows names match in any case.
    TServerProcess server;
    const struct {
        const char *Name;
        QStringList Before, After;
        QString User, Password;
        int Expected;
    } cases[] = {
        {"wrong name", {}, {}, u"nobody"_s, u"demo123"_s, 1000001},
        {"empty name", {}, {}, QString(), u"demo123"_s, 1000001},
        {"wrong password", {}, {}, u"demo"_s, u"demo124"_s, 1000002},
        {"locked",
         {u"lock"_s, u"demo"_s},
         {u"unlock"_s, u"demo"_s},
         u"demo"_s,
         u"demo123"_s,
         1000004},
        {"maintenance",
         {u"maintenance"_s, u"on"_s},
         {u"maintenance"_s, u"off"_s},
         u"demo"_s,
         u"demo123"_s,
         1000005},
        {"client too old",
         {u"minversion"_s, u"2"_s},
         {u"minversion"_s, u"1"_s},
         u"demo"_s,
         u"demo123"_s,
         1000006},
        {"name in another case", {}, {}, u"DEMO"_s, u"demo123"_s, 1000000},
    };
    for (const auto &c : cases) {
        if (!c.Before.isEmpty()) {
            ASSERT_EQ(server.Admin(c.Before), 0) << c.Name;
        }
        TTestClient client;
        EXPECT_EQ(client.Login(server.MessagePort(), c.User, c.Password), c.Expected) << c.Name;
        if (!c.After.isEmpty()) {
            ASSERT_EQ(server.Admin(c.After), 0) << c.Name;
        }
    }

    TTestClient first;
    ASSERT_EQ(first.Login(server.MessagePort(), u"admin"_s, u"admin123"_s), 1000000);
    TTestClient second;
    // A second login of a member already logged in gets 1000003. After the first disconnects, the
    // server takes a moment to see the close, so the login is retried for up to 5 s.
    EXPECT_EQ(second.Login(server.MessagePort(), u"admin"_s, u"admin123"_s), 1000003);
    first.Manager().DisConnect();
    int error = 0;
    for (const QDeadlineTimer deadline(5000); !deadline.hasExpired() && error != 1000000;)
        error = second.Login(server.MessagePort(), u"admin"_s, u"admin123"_s);
    EXPECT_EQ(error, 1000000) << "a closed connection frees the member";
}

// A store that another process holds locked for longer than the server waits fails the requests
// that write, each with its own failure reply, and nothing more: the server and every connection
// live on, and the same requests succeed once the lock is gone.
TEST(BusyStore, WritesFailWithTheirReplyAndTheServerLivesOn)
{
    // --busy-timeout 200 shortens how long the server waits for the store lock, so the writes fail
    // while the test holds it.
    TServerProcess server({u"--seed"_s, u"demo"_s, u"--busy-timeout"_s, u"200"_s});
    TTestClient member;
    ASSERT_EQ(member.Login(server.MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    TProtocolAnswerQuestion answer;
    answer.SetURL(u"7.html"_s);
    answer.Setquestionid(7);
    answer.SetContent(u"锁住的时候回答"_s);
    TProtocolPostURL share;
    share.SetURL(u"https://example.invalid/busy"_s);
    share.SetTitle(u"锁住的时候分享"_s);
    share.SetClassification(61);
    TProtocolUploadFile upload;
    upload.SetFileName(u"busy.zip"_s);
    upload.SetFileSize(10);
    TProtocolChagePwd change;
    change.SetUser(u"demo"_s);
    change.SetNewPwd(Md5Text(u"demo123"_s, 16));
    const std::unique_ptr<TProtocolPostQuestion> question = Question(u"锁住的时候提问"_s);
    // Each request is paired with the code its reply carries. The references let the same objects
    // be sent again once the lock is gone.
    const struct {
        int Code;
        const TBaseProtocolData &Request;
    } requests[] = {{PROTOCOL_POSTQUESTION, *question},
                    {PROTOCOL_ANSWERQUESTION, answer},
                    {PROTOCOL_POSTURL, share},
                    {PROTOCOL_UPLOADFILE, upload},
                    {PROTOCOL_CHAGEPWD, change}};
    // late lives outside the lock's scope, so its login made under the lock can be used
    // afterwards.
    TTestClient late;
    {
        // The lock lasts only for this scope; its destructor releases it.
        TStoreLock lock(server.DataDir());
        for (const auto &r : requests) {
            member.Send(r.Request);
            const std::optional<QString> body = member.WaitFor(r.Code);
            ASSERT_TRUE(body) << r.Code;
            EXPECT_FALSE(ParseSuccess(*body)) << r.Code;
        }
        // Only the record of the login time is lost.
        EXPECT_EQ(late.Login(server.MessagePort(), u"admin"_s, u"admin123"_s), 1000000);
    }
    for (const auto &r : requests) {
        member.Send(r.Request);
        const std::optional<QString> body = member.WaitFor(r.Code);
        ASSERT_TRUE(body) << r.Code;
        EXPECT_TRUE(ParseSuccess(*body)) << r.Code;
    }
    late.Send(share);
    const std::optional<QString> shared = late.WaitFor(PROTOCOL_POSTURL);
    ASSERT_TRUE(shared);
    EXPECT_TRUE(ParseSuccess(*shared));
    EXPECT_TRUE(server.Running());
    // The log line names the store method that met the lock.
    EXPECT_TRUE(server.Log().contains(u"TStore.AddSharedUrl: database is locked"_s));
}

// The next frame on a raw connection, or nothing when none came in time (then `timedOut` says so)
// or the server closed it.
std::optional<QByteArray> NextFrame(TcpClient &socket, int ms = 10000, bool *timedOut = nullptr)
{
    // ReadUntil has no timeout, so it runs on another thread. After a timeout, closing the socket
    // ends that read, and waiting for it keeps the thread from outliving the socket it refers to.
    auto read = std::async(std::launch::async, [&socket] {
        QByteArray frame;
        socket.ReadUntil('\0', frame);
        return frame;
    });
    const bool late = read.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready;
    if (timedOut)
        *timedOut = late;
    if (late) {
        socket.Close();
        read.wait();
        return std::nullopt;
    }
    // A read error, such as the server closing the connection, becomes an empty result.
    try {
        return read.get();
    } catch (const ETcpError &) {
        return std::nullopt;
    }
}

QByteArray LoginFrame(const QString &user, const QString &password)
{
    TProtocolLogin login;
    login.SetUserName(user);
    login.SetPassWord(password);
    // On the wire, a request is its UTF-8 JSON text followed by the zero byte that ends it.
    return login.Data().toUtf8() + QByteArray(1, '\0');
}

// The login verdict in a frame, 0 when the frame is something else.
int LoginError(const QByteArray &frame)
{
    int code = 0, error = 0;
    QString body, md5, url;
    // The trailing zero byte is removed if present. Any frame that is not a parseable login reply
    // gives 0, so callers can skip other messages.
    if (!UnpackProtocol(QString::fromLatin1(frame.chopped(frame.endsWith('\0') ? 1 : 0)), code,
                        body)
        || code != PROTOCOL_LOGIN || !ParseLoginResult(body, md5, url, error))
        return 0;
    return error;
}

// Every login checks a stretched password hash; a burst of them on one connection must not hold
// up another member: the other's heartbeat is answered while the burst is still being worked on.
TEST(LoginFlood, ABurstOnOneConnectionHoldsUpNoOtherMember)
{
    TServerProcess server;
    TTestClient member;
    ASSERT_EQ(member.Login(server.MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    constexpr int Burst = 300;
    TcpClient flood;
    flood.Connect(u"127.0.0.1"_s, server.MessagePort(), 3000);
    std::atomic<int> answered{0};
    // The reader counts successful verdicts. It stops at Burst, or when ReadUntil throws ETcpError
    // after flood is closed.
    std::thread reader([&] {
        try {
            for (QByteArray frame; answered < Burst; frame.clear()) {
                flood.ReadUntil('\0', frame);
                if (LoginError(frame) == 1000000)
                    ++answered;
            }
        } catch (const ETcpError &) {
        }
    });
    // All 300 logins go in one write, each needing a stretched password check on the server.
    flood.WriteBlock(LoginFrame(u"admin"_s, u"admin123"_s).repeated(Burst));
    member.Send(TProtocolHeartbeat());
    const bool heard = member.WaitFor(PROTOCOL_HEARTBEAT, 20000).has_value();
    // The count is taken when the heartbeat reply arrives. Fewer than Burst means the heartbeat
    // did not wait for the whole burst.
    const int answeredFirst = answered;
    PumpUntil([&] { return answered == Burst; }, 30000);
    flood.Close();
    reader.join();
    EXPECT_TRUE(heard);
    EXPECT_LT(answeredFirst, Burst) << "the heartbeat waited for the whole burst";
    EXPECT_EQ(answered, Burst) << "every login of the burst is answered";
}

// Guessing passwords gets slower, then stops: after a few failures each attempt waits longer, and
// from the eighth failure on the account is refused as if its name were wrong, its own password
// too, for a while. Other accounts from the same address still log in.
TEST(LoginFlood, RepeatedFailuresAreSlowedThenRefused)
{
    TServerProcess server;
    TcpClient socket;
    socket.Connect(u"127.0.0.1"_s, server.MessagePort(), 3000);
    // attempt writes one login and skips frames until one carries a verdict. It returns 0 if the
    // connection closes or a read waits 10 s.
    const auto attempt = [&](const QString &user, const QString &password) {
        socket.WriteBlock(LoginFrame(user, password));
        for (std::optional<QByteArray> frame; (frame = NextFrame(socket));) {
            if (const int error = LoginError(*frame))
                return error;
        }
        return 0;
    };
    std::vector<int> verdicts;
    for (int i = 0; i < 9; ++i)
        verdicts.push_back(attempt(u"demo"_s, u"guess%1"_s.arg(i)));
    // The eighth wrong password still gets 1000002 while it triggers the refusal. From the ninth
    // attempt on, the account gets 1000001, the unknown-name verdict, even with its right
    // password, while another account from the same address logs in.
    EXPECT_EQ(verdicts, (std::vector<int>{1000002, 1000002, 1000002, 1000002, 1000002, 1000002,
                                          1000002, 1000002, 1000001}));
    EXPECT_EQ(attempt(u"demo"_s, u"demo123"_s), 1000001);
    EXPECT_EQ(attempt(u"admin"_s, u"admin123"_s), 1000000);
    EXPECT_TRUE(server.Log().contains(
        u"logins refused for 15 minutes after repeated failures: account demo"_s));
}

// Guesses lock out the address that makes them, for that account, not the member: after eight
// wrong passwords from 127.0.0.2, and eight hundred more (refused at once, without a check), that
// address is refused even the right one, while the member logs in from 127.0.0.1 without a wait.
TEST(LoginFlood, AGuessersAddressIsRefusedNotTheMember)
{
    TServerProcess server;
    // The guesser's source address differs from the one TTestClient uses, so the two get separate
    // limits.
    TLoopbackConnection guesser(u"127.0.0.2"_s, server.MessagePort());
    ASSERT_TRUE(guesser.Connected());
    std::vector<int> verdicts;
    for (int i = 0; i < 8; ++i)
        verdicts.push_back(guesser.Login(u"demo"_s, u"guess%1"_s.arg(i)));
    EXPECT_EQ(verdicts, std::vector<int>(8, 1000002));
    int refused = 0;
    for (int i = 0; i < 800; ++i)
        refused += guesser.Login(u"demo"_s, u"again%1"_s.arg(i)) == 1000001 ? 1 : 0;
    EXPECT_EQ(refused, 800);

    TTestClient member;
    EXPECT_EQ(member.Login(server.MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    EXPECT_EQ(guesser.Login(u"demo"_s, u"demo123"_s), 1000001) << "the guesser stays refused";
    const QString log = server.Log();
    // The member's log line has ( straight after the verdict, where a delayed login would have
    // "delayed"; this is how the test shows the member was not held back.
    EXPECT_TRUE(log.contains(u"demo 10001 errorid 1000000 ("_s)) << "no limit delayed the member";
    EXPECT_TRUE(log.contains(u"logins refused for 15 minutes after repeated failures: account "
                             "demo from 127.0.0.2"_s));
    EXPECT_TRUE(log.contains(u"refused: 8 failed logins for this account from this address"_s));
}

// Guesses spread over several addresses, none of which guesses often enough to be refused, only
// slow the account down once they are more than one address may make; the right password still
// gets in, and the log names the limit that held each attempt back.
TEST(LoginFlood, GuessesFromManyAddressesOnlySlowTheAccount)
{
    TServerProcess server;
    std::vector<int> verdicts;
    // Four sources make three guesses each, 12 failures in all, each source staying under the
    // per-address delay of five. The account-wide count passes eight, so the ninth failure is
    // logged with 500 ms and the member's login after twelve with 2000 ms, yet it succeeds.
    for (int address = 3; address <= 6; ++address) {
        TLoopbackConnection guesser(u"127.0.0.%1"_s.arg(address), server.MessagePort());
        ASSERT_TRUE(guesser.Connected());
        for (int i = 0; i < 3; ++i)
            verdicts.push_back(guesser.Login(u"demo"_s, u"guess%1"_s.arg(i)));
    }
    EXPECT_EQ(verdicts, std::vector<int>(12, 1000002));
    TTestClient member;
    EXPECT_EQ(member.Login(server.MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    const QString log = server.Log();
    EXPECT_TRUE(log.contains(
        u"errorid 1000002 delayed 500 ms: 9 failed logins for this account from all addresses"_s));
    EXPECT_TRUE(log.contains(u"demo 10001 errorid 1000000 delayed 2000 ms: 12 failed logins for "
                             "this account from all addresses"_s));
    EXPECT_FALSE(log.contains(u"logins refused"_s));
}

// One address holds at most 32 connections to the message port: the ones past the limit are
// closed at once, each with a line in the log, while another address logs in; connections that
// end make room again.
TEST(ConnectionLimit, OneAddressIsRefusedPastItsLimitAnotherLogsIn)
{
    TServerProcess server;
    std::vector<std::unique_ptr<TLoopbackConnection>> crowd;
    // 200 connections come from one source. Only the first 32 answer a heartbeat, so 168 refusals
    // appear in the log.
    for (int i = 0; i < 200; ++i)
        crowd.push_back(
            std::make_unique<TLoopbackConnection>(u"127.0.0.2"_s, server.MessagePort()));
    int answered = 0;
    for (const auto &connection : crowd)
        answered += connection->Heartbeat() ? 1 : 0;
    EXPECT_EQ(answered, 32);
    TTestClient member;
    EXPECT_EQ(member.Login(server.MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    EXPECT_EQ(server.Log().count(u"refused: 32 connections from this address"_s), 168);

    // Destroying the connections closes them. The server takes time to notice, so a new connection
    // is tried for up to 5 s.
    crowd.clear();
    bool admitted = false;
    for (const QDeadlineTimer deadline(5000); !admitted && !deadline.hasExpired();)
        admitted = TLoopbackConnection(u"127.0.0.2"_s, server.MessagePort()).Heartbeat();
    EXPECT_TRUE(admitted) << "the closed connections no longer count";
}

// A member's connection that has gone silent, as one does when the link dies without a close,
// gives way to the member's next login with the right password; a live one never does. The server
// here lets a connection go after 2 s of silence, where the default is 25 s.
class Takeover : public testing::Test {
protected:
    // Each test starts with First logged in; Second and other connections try the same account
    // from other sources.
    void SetUp() override { ASSERT_EQ(First.Login(u"demo"_s, u"demo123"_s), 1000000); }
    static void SilentPastTheLimit()
    {
        // Sleeping 2500 ms passes the 2 s takeover limit with a margin.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    }
    int TakenOver() const { return Server.Log().count(u"closed: taken over by a login from"_s); }

    TServerProcess Server{{u"--seed"_s, u"demo"_s, u"--takeover-after"_s, u"2"_s}};
    TLoopbackConnection First{u"127.0.0.2"_s, Server.MessagePort()};
    TLoopbackConnection Second{u"127.0.0.3"_s, Server.MessagePort()};
};

TEST_F(Takeover, ASilentSessionGivesWayALiveOneDoesNot)
{
    EXPECT_EQ(Second.Login(u"demo"_s, u"demo123"_s), 1000003) << "the first login is fresh";
    SilentPastTheLimit();
    EXPECT_EQ(Second.Login(u"demo"_s, u"demo123"_s), 1000000);
    EXPECT_TRUE(First.Closes());
    // The pattern accepts 2 to 9 s of silence, since the exact figure depends on timing.
    EXPECT_TRUE(Server.Log().contains(QRegularExpression(
        u"127\\.0\\.0\\.2:\\d+ closed: taken over by a login from 127\\.0\\.0\\.3:\\d+ "
        "after [2-9] s of silence"_s)));
    TLoopbackConnection third(u"127.0.0.4"_s, Server.MessagePort());
    // After the takeover, the session on Second is fresh, so a third source meets 1000003.
    EXPECT_EQ(third.Login(u"demo"_s, u"demo123"_s), 1000003) << "the member is in on the second connection";
}

TEST_F(Takeover, AWrongPasswordNeverClosesTheSession)
{
    SilentPastTheLimit();
    // A wrong password while First is silent is refused. First stays open, checked for 300 ms, and
    // no takeover is logged.
    EXPECT_EQ(Second.Login(u"demo"_s, u"demo124"_s), 1000002);
    EXPECT_FALSE(First.Closes(300));
    EXPECT_EQ(TakenOver(), 0);
    EXPECT_EQ(Second.Login(u"demo"_s, u"demo123"_s), 1000000) << "the session was silent enough";
    EXPECT_TRUE(First.Closes());
    EXPECT_EQ(TakenOver(), 1);
}

TEST_F(Takeover, ASessionThatKeepsSendingHeartbeatsIsNeverTakenOver)
{
    std::vector<int> verdicts;
    bool answered = true;
    // A heartbeat every 250 ms for 5 s keeps First live, while every fifth step Second tries to
    // log in: four attempts, all 1000003.
    for (int i = 1; i <= 20; ++i) { // 5 s, past the limit twice
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        answered = answered && First.Heartbeat();
        if (i % 5 == 0)
            verdicts.push_back(Second.Login(u"demo"_s, u"demo123"_s));
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(verdicts, std::vector<int>(4, 1000003));
    EXPECT_EQ(TakenOver(), 0);
}

// A request without one of its optional fields is taken, the field being its type's empty value.
TEST(MissingFields, RequestsWithoutAnOptionalFieldAreTaken)
{
    TServerProcess server;
    TTestClient moderator;
    ASSERT_EQ(moderator.Login(server.MessagePort(), u"admin"_s, u"admin123"_s), 1000000);
    using TFields = QList<std::pair<QString, QVariant>>;
    // Each table is a complete request body; each case leaves out one field to show that field is
    // optional.
    const TFields report = {{u"nickname"_s, u"刷屏的人"_s},
                            {u"reason"_s, u"发广告"_s},
                            {u"date"_s, u"2024-05-02"_s},
                            {u"qqnum"_s, u"12345678"_s}};
    const TFields share = {{u"url"_s, u"https://example.invalid/"_s},
                           {u"nickname"_s, u"管理员"_s},
                           {u"title"_s, u"好网站"_s},
                           {u"date"_s, u"2024-05-01"_s},
                           {u"classification"_s, 61}};
    const TFields answer = {{u"url"_s, u"7.html"_s},
                            {u"nickname"_s, u"管理员"_s},
                            {u"questionid"_s, 7},
                            {u"content"_s, u"一个回答"_s},
                            {u"reference"_s, u""_s}};
    const TFields upload = {{u"nickname"_s, u"管理员"_s},   {u"filesize"_s, 1234},
                            {u"filename"_s, u"工具.zip"_s}, {u"guid"_s, u"g-1"_s},
                            {u"classification"_s, 59},      {u"depict"_s, u"一个小工具"_s}};
    const TFields question = {{u"nickname"_s, u"管理员"_s},
                              {u"marks"_s, 30},
                              {u"content"_s, u"内容"_s},
                              {u"title"_s, u"没有悬赏分的问题"_s},
                              {u"classification"_s, DatabaseType}};
    const struct {
        int Code;
        const TFields &Fields;
        QString Missing;
    } cases[] = {
        {PROTOCOL_POSTQQUSER, report, u"nickname"_s},
        {PROTOCOL_POSTQQUSER, report, u"reason"_s},
        {PROTOCOL_POSTQQUSER, report, u"date"_s},
        {PROTOCOL_POSTURL, share, u"date"_s},
        {PROTOCOL_POSTURL, share, u"nickname"_s},
        {PROTOCOL_POSTURL, share, u"classification"_s},
        {PROTOCOL_ANSWERQUESTION, answer, u"url"_s},
        {PROTOCOL_ANSWERQUESTION, answer, u"questionid"_s},
        {PROTOCOL_ANSWERQUESTION, answer, u"reference"_s},
        {PROTOCOL_UPLOADFILE, upload, u"depict"_s},
        {PROTOCOL_UPLOADFILE, upload, u"guid"_s},
        {PROTOCOL_UPLOADFILE, upload, u"classification"_s},
        {PROTOCOL_POSTQUESTION, question, u"marks"_s},
        {PROTOCOL_POSTQUESTION, question, u"nickname"_s},
    };
    for (const auto &c : cases) {
        TJsonObject body;
        for (const auto &[key, value] : c.Fields) {
            if (key == c.Missing)
                continue;
            // Int values go into the body as JSON numbers and everything else as strings.
            if (value.typeId() == QMetaType::Int)
                body.Put(key, value.toInt());
            else
                body.Put(key, value.toString());
        }
        // The frame is packed by hand from the body, so a field can be left out.
        moderator.Manager().SendData(PackProtocol(c.Code, body.ToText()));
        const std::optional<QString> reply = moderator.WaitFor(c.Code);
        ASSERT_TRUE(reply) << c.Code << " " << c.Missing.toStdString();
        EXPECT_TRUE(ParseSuccess(*reply)) << c.Code << " without " << c.Missing.toStdString();
    }
    // No constraint failure may appear in the log, so a field left out never reaches the store as
    // a value it rejects.
    EXPECT_FALSE(server.Log().contains(u"constraint failed"_s));
}

// The announcement of a new question reaches another member intact in both text modes.
class QuestionBroadcast : public testing::TestWithParam<bool> {};

TEST_P(QuestionBroadcast, PostedQuestionIsAnnouncedStoredAndPublished)
{
    // With the parameter true, the server also gets --ascii.
    TServerProcess server(GetParam() ? QStringList{u"--seed"_s, u"demo"_s, u"--ascii"_s}
                                     : QStringList{u"--seed"_s, u"demo"_s});
    TTestClient author, reader;
    ASSERT_EQ(author.Login(server.MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    ASSERT_EQ(reader.Login(server.MessagePort(), u"admin"_s, u"admin123"_s), 1000000);
    // Chinese, a character GBK lacks, an emoji, and what the client's escaping produces: stored,
    // announced and published as typed.
    const QString sent =
        u"中文标题&nbsp;ǹ&nbsp;한글&nbsp;😀&nbsp;a&amp;b&nbsp;&lt;i&gt;&nbsp;\\&nbsp;/path"_s;
    // The expected title is the sent one with the client's escapes decoded once: &nbsp; becomes a
    // space, &amp; becomes &, and &lt;i&gt; becomes <i>.
    const QString title = u"中文标题 ǹ 한글 😀 a&b <i> \\ /path"_s;
    author.Send(*Question(sent));

    const std::optional<QString> verdict = author.WaitFor(PROTOCOL_POSTQUESTION);
    ASSERT_TRUE(verdict);
    QString page;
    int localId = -1, questionId = 0;
    ASSERT_TRUE(ParsePostQuestionResult(*verdict, page, localId, questionId));
    // The seed holds 300 questions, so the first question posted to this fresh server gets id and
    // page 301. The local id is 0, since none was sent.
    EXPECT_EQ(questionId, 301);
    EXPECT_EQ(page, u"301.html"_s);
    EXPECT_EQ(localId, 0);

    const std::optional<QString> notice = reader.WaitFor(PROTOCOL_NOTICE);
    ASSERT_TRUE(notice);
    int type = -1;
    QString noticeTitle, content;
    ASSERT_TRUE(ParseNotice(*notice, type, noticeTitle, content));
    // Type 1 marks a question announcement, as opposed to type 0 for the notices in MessageTest.
    EXPECT_EQ(type, 1);
    EXPECT_EQ(noticeTitle, title);
    TProtocolPostQuestion record;
    ASSERT_TRUE(ParseQuestionRecord(content, &record));
    EXPECT_EQ(record.Title(), title);
    EXPECT_EQ(record.Classification(), DatabaseType);
    EXPECT_EQ(record.URL(), u"301.html"_s);
    // The record carries the logged-in member's nickname, not the one sent in the request.
    EXPECT_EQ(record.NickName(), u"演示用户"_s) << "the author is who logged in";
    EXPECT_EQ(record.QuestionID(), 301);
    EXPECT_EQ(QDateTime::fromString(record.Date(), u"yyyy-MM-dd hh:mm:ss"_s).isValid(), true);
    EXPECT_TRUE(author.WaitFor(PROTOCOL_NOTICE)) << "the author is a logged-in member too";

    EXPECT_TRUE(EventuallyPublished(server, title));
    const QByteArray html = server.Get(u"/ask/html/301.html"_s).Body;
    // On the page the title is escaped again (& as &amp;, < as &lt;), while the content keeps the
    // client's escapes verbatim.
    EXPECT_TRUE(html.contains(u"<h1>中文标题 ǹ 한글 😀 a&amp;b &lt;i&gt; \\ /path</h1>"_s.toUtf8()));
    EXPECT_TRUE(html.contains(u"第一行<br>\n第二行&nbsp;有空格"_s.toUtf8()));
}

INSTANTIATE_TEST_SUITE_P(TextModes, QuestionBroadcast, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &suiteParam) {
                             // The suffixes name the two text modes in the test names.
                             return suiteParam.param ? "Ascii" : "CodePage";
                         });

TEST(QuestionBroadcast, RefusedPostsAreNotStored)
{
    TServerProcess server;
    TTestClient client;
    ASSERT_EQ(client.Login(server.MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    const struct {
        QString Title;
        int Type;
    } cases[] = {{QString(), DatabaseType},
                 {u"没有分类"_s, 0},
                 {u"未知分类"_s, 12345},
                 {QString(600, u'长'), DatabaseType}};
    for (const auto &c : cases) {
        client.Send(*Question(c.Title, c.Type));
        const std::optional<QString> verdict = client.WaitFor(PROTOCOL_POSTQUESTION);
        ASSERT_TRUE(verdict);
        QString url;
        int localId = 0, questionId = 0;
        EXPECT_FALSE(ParsePostQuestionResult(*verdict, url, localId, questionId));
    }
    EXPECT_EQ(server.Get(u"/ask/html/301.html"_s).Status, 404);
}

// Raw bytes at the message port: bad frames are answered or end the connection, never the server.
class BadInput : public testing::Test {
protected:
    static QByteArray Frame(const QString &text) { return text.toUtf8() + QByteArray(1, '\0'); }

    // The next frame, or nothing when the server closed the connection first (bounded wait).
    static std::optional<QByteArray> Next(TcpClient &socket, int ms = 5000)
    {
        // A timeout is a failure in its own right; a close gives an empty result without one.
        bool timedOut = false;
        std::optional<QByteArray> frame = NextFrame(socket, ms, &timedOut);
        if (timedOut)
            ADD_FAILURE() << "no answer and no close";
        return frame;
    }

    static bool StillAnswers(TcpClient &socket)
    {
        // A heartbeat answered after each bad frame shows the connection still works.
        socket.WriteBlock(Frame(TProtocolHeartbeat().Data()));
        const std::optional<QByteArray> reply = Next(socket);
        int code = 0;
        QString body;
        return reply && UnpackProtocol(QString::fromLatin1(*reply), code, body)
               && code == PROTOCOL_HEARTBEAT;
    }
};

TEST_F(BadInput, FramesThatAreNotRequestsLeaveTheConnectionWorking)
{
    TServerProcess server;
    TcpClient socket;
    socket.Connect(u"127.0.0.1"_s, server.MessagePort(), 3000);
    // The frames are non-JSON text, an unknown protocol code, a JSON array, an empty frame, and a
    // known code with a body that is not JSON.
    for (const QByteArray &bad :
         {Frame(u"this is not JSON"_s),
          Frame(u"{\"version\":1,\"protocol\":12345,\"data\":\"{}\"}"_s), Frame(u"[1,2,3]"_s),
          QByteArray(1, '\0'), Frame(PackProtocol(10002, u"not json"_s))}) {
        socket.WriteBlock(bad);
        EXPECT_TRUE(StillAnswers(socket)) << bad.left(40).toStdString();
    }
    // A login with an empty body is answered with 1000001, the same verdict as a missing name.
    socket.WriteBlock(Frame(PackProtocol(PROTOCOL_LOGIN, u"{}"_s)));
    const std::optional<QByteArray> refusal = Next(socket);
    ASSERT_TRUE(refusal);
    int code = 0;
    QString body, md5, url;
    int error = 0;
    ASSERT_TRUE(UnpackProtocol(QString::fromLatin1(*refusal), code, body));
    ASSERT_TRUE(ParseLoginResult(body, md5, url, error));
    EXPECT_EQ(error, 1000001);
}

TEST_F(BadInput, OversizedFramesAndSilentClientsAreDropped)
{
    // --idle-timeout 1 lets the server drop silent clients quickly.
    TServerProcess server({u"--seed"_s, u"demo"_s, u"--idle-timeout"_s, u"1"_s});
    {
        TcpClient socket;
        socket.Connect(u"127.0.0.1"_s, server.MessagePort(), 3000);
        // The frame is 1 MiB plus 16 bytes with no zero byte; the server must close the connection
        // without waiting for a terminator.
        socket.WriteBlock(QByteArray((1 << 20) + 16, 'x'));
        EXPECT_FALSE(Next(socket)) << "a frame over 1 MiB closes the connection";
    }
    {
        TcpClient socket;
        socket.Connect(u"127.0.0.1"_s, server.MessagePort(), 3000);
        EXPECT_FALSE(Next(socket)) << "a client that sends nothing is dropped";
    }
    TTestClient client;
    EXPECT_EQ(client.Login(server.MessagePort(), u"demo"_s, u"demo123"_s), 1000000)
        << "the server and its store live on";
    // Stop sends SIGTERM and returns the exit code; 0 shows the server shut down normally after
    // these drops.
    EXPECT_EQ(server.Stop(), 0);
}
} // namespace
