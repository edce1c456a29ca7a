/*
 * Drives a seeded server process over HTTP and over its message port to check the web side. The
 * first tests cover several things: every page path answers with HTML, the expected status and a
 * marker text; a member registered on the form can log in; bad forms are refused with a reason;
 * posted markup is escaped; password help gives one answer for every account; and a port already
 * taken stops a second server. The WebAbuse tests start their own server with options and use
 * THttpConnection, whose StatusLine reads on a separate task bounded by 20 seconds.
 * AnswerWhileSending runs that reader while a sender keeps writing, until a shared flag says the
 * answer came.
 */
#include "ServerHarness.h"

#include "protocol/JsonDataUnit.h"
#include "protocol/MeInfoUnit.h"
#include "protocol/ProtocolDownUserInfoUnit.h"
#include "platform/core/TcpClient.h"
#include "protocol/ProtocolPostQuestionUnit.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
using TFields = QList<std::pair<QString, QString>>;

// Both password fields get the same value, so only the other fields decide whether a case is
// refused; sex is fixed to one value, which the login test later reads back.
TFields Registration(const QString &user, const QString &nick, const QString &password,
                     const QString &email)
{
    return {{u"username"_s, user},      {u"nickname"_s, nick}, {u"password"_s, password},
            {u"password2"_s, password}, {u"email"_s, email},   {u"sex"_s, u"女"_s}};
}

using WebTest = TSeededServerSuite;

// Each case pairs a path with the status it must answer and a text its body must contain; the 404
// pages must be UTF-8 HTML too.
TEST_F(WebTest, EveryAddressTheClientOpensIsAPage)
{
    const struct {
        QString Path;
        int Status;
        QString Marker;
    } cases[] = {
        {u"/ask/QivQuestionlist.asp?leixing=ding"_s, 200, u"最新推荐问题"_s},
        {u"/ask/QivQuestionlist.asp?leixing=new"_s, 200, u"href=\"/ask/html/300.html\""_s},
        {u"/ask/html/1.html"_s, 200, u"个回答"_s},
        {u"/ask/QivShareURL.asp"_s, 200, u"https://www.sqlite.org/docs.html"_s},
        {u"/ask/QivShareFile.asp"_s, 200, u"文件共享"_s},
        {u"/ask/QQGroupLog.asp"_s, 200, u"10000001"_s},
        {u"/users/reg.asp"_s, 200, u"<form method=\"post\""_s},
        {u"/users/sendpass.asp"_s, 200, u"找回密码"_s},
        {u"/adfile/loginbanner.swf"_s, 200, u"Talvik问答知识库"_s},
        {u"/adfile/Mainbanner.swf"_s, 200, u"Talvik问答知识库"_s},
        {u"/"_s, 200, u"300"_s},
        {u"/bbs/"_s, 200, u"论坛"_s},
        {u"/ask/html/999999.html"_s, 404, u"找不到问题"_s},
        {u"/no/such/page"_s, 404, u"找不到页面"_s},
    };
    // EXPECT rather than ASSERT, so one failing path does not hide the others; the path goes into
    // each message to tell the cases apart.
    for (const auto &c : cases) {
        const TServerProcess::THttpReply reply = Server->Get(c.Path);
        EXPECT_EQ(reply.Status, c.Status) << c.Path.toStdString();
        EXPECT_EQ(reply.ContentType, u"text/html; charset=utf-8"_s) << c.Path.toStdString();
        EXPECT_TRUE(QString::fromUtf8(reply.Body).contains(c.Marker)) << c.Path.toStdString();
    }
}

TEST_F(WebTest, RecommendedQuestionsLinkToTheirPages)
{
    const QString page =
        QString::fromUtf8(Server->Get(u"/ask/QivQuestionlist.asp?leixing=ding"_s).Body);
    const qsizetype at = page.indexOf(u"href=\"/ask/html/"_s);
    // ASSERT stops the test here, so mid below never runs with a position of -1.
    ASSERT_GE(at, 0);
    // The offset of 6 skips the text href=" and the length runs to the next quote: for
    // href="/ask/html/1.html" the target is /ask/html/1.html.
    const QString target = page.mid(at + 6, page.indexOf(u'"', at + 6) - at - 6);
    EXPECT_EQ(Server->Get(target).Status, 200) << target.toStdString();
}

TEST_F(WebTest, AMemberRegisteredOnTheFormLogsInFromTheClient)
{
    const TServerProcess::THttpReply reply =
        Server->PostForm(u"/users/reg.asp"_s, Registration(u"新会员"_s, u"小新"_s, u"密码abc123"_s,
                                                           u"new@example.invalid"_s));
    // ASSERT because the login below needs the account to exist.
    ASSERT_EQ(reply.Status, 200);
    EXPECT_TRUE(QString::fromUtf8(reply.Body).contains(u"注册成功"_s));

    TTestClient client;
    // The new member must get the same login result, 1000000, that the seeded demo account gets in
    // the markup test.
    ASSERT_EQ(client.Login(Server->MessagePort(), u"新会员"_s, u"密码abc123"_s), 1000000);
    TProtocolDownUserInfo profile;
    profile.SetUserName(u"新会员"_s);
    client.Send(profile);
    // WaitFor gives the body of the reply of that kind, or nothing; ParseUserInfo then fills
    // TMeInfo, so the nickname and sex sent on the form can be compared.
    const std::optional<QString> body = client.WaitFor(PROTOCOL_DOWNUSERINFO);
    ASSERT_TRUE(body);
    TMeInfo me;
    ASSERT_TRUE(ParseUserInfo(*body, &me));
    EXPECT_EQ(me.NickName(), u"小新"_s);
    EXPECT_EQ(me.Sex(), u"女"_s);
    // An account made on the form does not carry the manage flag.
    EXPECT_FALSE(me.IsManage());
}

TEST_F(WebTest, RegistrationRefusesBadFormsAndShowsWhy)
{
    // Each case breaks one rule of the form, and Why is the reason text the refusal page must
    // show. The last case also leaves out the sex field.
    const struct {
        TFields Fields;
        QString Why;
    } cases[] = {
        {Registration(u"demo"_s, u"另一个"_s, u"secret1"_s, u"a@b.cn"_s), u"账号已经有人用了"_s},
        {Registration(u"fresh1"_s, u"演示用户"_s, u"secret1"_s, u"a@b.cn"_s),
         u"昵称已经有人用了"_s},
        {Registration(u"fresh2"_s, u"短密码"_s, u"12345"_s, u"a@b.cn"_s),
         u"密码要 6 到 36 个字符"_s},
        {Registration(u"has space"_s, u"空格"_s, u"secret1"_s, u"a@b.cn"_s),
         u"账号要 2 到 36 个字符"_s},
        // its upload folder would be "_.x", which member "_.x" already owns
        {Registration(u".x"_s, u"点开头"_s, u"secret1"_s, u"a@b.cn"_s), u"账号要 2 到 36 个字符"_s},
        {Registration(u"fresh3"_s, u"<b>粗</b>"_s, u"secret1"_s, u"a@b.cn"_s),
         u"昵称要 1 到 20 个字符"_s},
        {Registration(u"fresh4"_s, u"无邮箱"_s, u"secret1"_s, u"not-an-address"_s),
         u"请填写正确的邮箱"_s},
        {{{u"username"_s, u"fresh5"_s},
          {u"nickname"_s, u"不一样"_s},
          {u"password"_s, u"secret1"_s},
          {u"password2"_s, u"secret2"_s},
          {u"email"_s, u"a@b.cn"_s}},
         u"两次输入的密码不一样"_s},
    };
    for (const auto &c : cases) {
        const TServerProcess::THttpReply reply = Server->PostForm(u"/users/reg.asp"_s, c.Fields);
        // Every refusal answers 400; Why is the label of a failing case.
        EXPECT_EQ(reply.Status, 400) << c.Why.toStdString();
        EXPECT_TRUE(QString::fromUtf8(reply.Body).contains(c.Why)) << c.Why.toStdString();
    }
    // The user name closes an attribute and opens a script. The form is refused anyway (short
    // password), and the refusal page that echoes the name must show it escaped, not as markup.
    const QString page = QString::fromUtf8(
        Server
            ->PostForm(u"/users/reg.asp"_s,
                       Registration(u"\"><script>x()</script>"_s, u"n"_s, u"1"_s, u"e"_s))
            .Body);
    EXPECT_FALSE(page.contains(u"<script>x()"_s));
    EXPECT_TRUE(page.contains(u"&quot;&gt;&lt;script&gt;"_s));
}

TEST_F(WebTest, MembersMarkupIsShownNeverRun)
{
    TTestClient client;
    // Posts through the client protocol as the seeded demo member, so the text reaches the store
    // without passing the web form.
    ASSERT_EQ(client.Login(Server->MessagePort(), u"demo"_s, u"demo123"_s), 1000000);
    TProtocolPostQuestion question; // a client that does not escape what it sends
    question.SetTitle(u"<script>alert(1)</script>&amp;标题"_s);
    question.SetContent(
        u"<img src=x onerror=alert(1)>第一行<br>\n&lt;b&gt;&nbsp;&#20013;<BR/>\"引号\""_s);
    question.SetClassification(65);
    client.Send(question);
    const std::optional<QString> verdict = client.WaitFor(PROTOCOL_POSTQUESTION);
    ASSERT_TRUE(verdict);
    QString url;
    int localId = 0, questionId = 0;
    // The result names the question's page; it is fetched under /ask/html/ below.
    ASSERT_TRUE(ParsePostQuestionResult(*verdict, url, localId, questionId));

    const QString page = QString::fromUtf8(Server->Get(u"/ask/html/"_s + url).Body);
    // Neither the script tag nor the img tag may appear as markup.
    EXPECT_FALSE(page.contains(u"<script>alert"_s));
    EXPECT_FALSE(page.contains(u"<img"_s));
    // The entity &amp; the client sent is kept as it is, not escaped twice.
    EXPECT_TRUE(page.contains(u"&lt;script&gt;alert(1)&lt;/script&gt;&amp;标题"_s));
    EXPECT_TRUE(page.contains(
        u"<title>&lt;script&gt;alert(1)&lt;/script&gt;&amp;标题 - "_s)); // the tab reads as the heading
    // In the content, <br> and <BR/> line breaks and the entities &lt;, &nbsp; and &#20013; pass
    // unchanged. The img tag is escaped, and the plain quotes become &quot;.
    EXPECT_TRUE(page.contains(
        u"&lt;img src=x onerror=alert(1)&gt;第一行<br>\n&lt;b&gt;&nbsp;&#20013;<BR/>&quot;引号&quot;"_s));
    // The new-questions list also shows the title and must not carry the script either.
    const QString list =
        QString::fromUtf8(Server->Get(u"/ask/QivQuestionlist.asp?leixing=new"_s).Body);
    EXPECT_FALSE(list.contains(u"<script>alert"_s));
}

TEST_F(WebTest, PasswordHelpGivesTheSameAnswerForEveryAccount)
{
    const TServerProcess::THttpReply known =
        Server->PostForm(u"/users/sendpass.asp"_s,
                         {{u"username"_s, u"demo"_s}, {u"email"_s, u"demo@talvik.invalid"_s}});
    const TServerProcess::THttpReply unknown = Server->PostForm(
        u"/users/sendpass.asp"_s, {{u"username"_s, u"nobody"_s}, {u"email"_s, u"x@y.cn"_s}});
    EXPECT_EQ(known.Status, 200);
    // Byte-for-byte equal bodies mean the page does not tell whether an account or its email
    // exists.
    EXPECT_EQ(known.Body, unknown.Body);
}
} // namespace

namespace {
TEST_F(WebTest, APortInUseIsAnErrorNotAShare)
{
    QTemporaryDir dir;
    // Runs twice: once taking the running server's HTTP port, once its message port. The other
    // option gets port 0, so only the taken port can clash.
    for (const QString &option : {u"--http"_s, u"--listen"_s}) {
        const quint16 taken = option == u"--http"_s ? Server->HttpPort() : Server->MessagePort();
        const QString other = option == u"--http"_s ? u"--listen"_s : u"--http"_s;
        TChildProcess second;
        const QString errors = dir.filePath(u"stderr.txt"_s);
        // A fresh --data folder, so the second server does not open the first one's store; its
        // output goes to files in that folder.
        ASSERT_TRUE(second.Start(TServerProcess::Executable(),
                                 {u"--data"_s, dir.path(), option, u"127.0.0.1:%1"_s.arg(taken),
                                  other, u"127.0.0.1:0"_s},
                                 dir.filePath(u"stdout.txt"_s), errors));
        // ASSERT, so a second server that keeps running fails the case instead of reading an exit
        // code of -1.
        ASSERT_TRUE(second.WaitForFinished(10000)) << option.toStdString();
        // Exit code 1 and the message on stderr show the server refused to start rather than
        // sharing the port.
        EXPECT_EQ(second.ExitCode(), 1) << option.toStdString();
        QFile stderrFile(errors);
        ASSERT_TRUE(stderrFile.open(QIODevice::ReadOnly));
        EXPECT_TRUE(stderrFile.readAll().contains("cannot listen")) << option.toStdString();
    }
}
} // namespace

namespace {
// A raw connection to the HTTP port.
class THttpConnection {
public:
    explicit THttpConnection(quint16 port) { FSocket.Connect(u"127.0.0.1"_s, port, 3000); }

    // A failed write is reported as false, so the senders' loops can stop instead of throwing.
    bool Send(const QByteArray &bytes)
    {
        try {
            FSocket.WriteBlock(bytes);
            return true;
        } catch (const ETcpError &) {
            return false; // the server has closed the connection
        }
    }
    // The status line of the answer; empty when the connection ended without one, or when none
    // came within 20 seconds.
    QByteArray StatusLine()
    {
        // The read runs on its own task so the caller can give up after 20 seconds; the future's
        // get below still waits for the task to end.
        auto read = std::async(std::launch::async, [this] {
            QByteArray line;
            FSocket.ReadUntil('\n', line);
            return line.trimmed();
        });
        if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            FSocket.Close(); // unblocks the read
        // An ETcpError from the read, for instance after Close, comes out of get and turns into an
        // empty status line.
        try {
            return read.get();
        } catch (const ETcpError &) {
            return {};
        }
    }
    void Close() { FSocket.Close(); }

private:
    // Used at once by the reader task and by Send on the caller's thread while AnswerWhileSending
    // runs.
    TcpClient FSocket;
};

// The status line that a request sent in pieces by `send` brings, read while it is being sent;
// `send` is told when the answer has come and stops.
QByteArray AnswerWhileSending(THttpConnection &connection,
                              const std::function<void(const std::atomic<bool> &)> &send)
{
    // Set on the reader's thread and read by the sender on this one, hence atomic.
    std::atomic<bool> answered{false};
    auto reader = std::async(std::launch::async, [&] {
        QByteArray line = connection.StatusLine();
        answered = true;
        return line;
    });
    // The sender runs on the caller's thread while the reader waits; reader.get then returns the
    // line, which comes within the reader's 20 seconds or is empty.
    send(answered);
    return reader.get();
}

// Connections that send the start of a request and then nothing, or a byte now and then, no longer
// take the site away from everyone else: a whole request has a deadline, and waiting costs no thread.
TEST(WebAbuse, SlowClientsNeitherHoldTheSiteNorTheirConnection)
{
    // --http-timeout 2 gives each request a short deadline, so the slow connections end well
    // within StatusLine's 20 seconds.
    TServerProcess server({u"--seed"_s, u"demo"_s, u"--http-timeout"_s, u"2"_s});
    std::vector<std::unique_ptr<THttpConnection>> slow;
    // Each of the 32 connections sends a request head without the blank line that ends it, so the
    // server is left waiting for more.
    for (int i = 0; i < 32; ++i) {
        slow.push_back(std::make_unique<THttpConnection>(server.HttpPort()));
        ASSERT_TRUE(slow.back()->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    // While those 32 wait, ordinary requests still get answers.
    EXPECT_EQ(server.Get(u"/"_s).Status, 200);
    EXPECT_EQ(server.Get(u"/data/DataFile.dat"_s).Status, 200) << "the database a login announces";

    // Sends one header byte every 100 ms. Since the deadline covers the whole request, the trickle
    // does not extend it and the answer must be 408.
    THttpConnection trickle(server.HttpPort());
    const QByteArray answer = AnswerWhileSending(trickle, [&](const std::atomic<bool> &answered) {
        trickle.Send("GET / HTTP/1.1\r\nX-Slow: ");
        // 100 rounds of 100 ms; the loop also stops once the answer has come or a write fails.
        for (int i = 0; i < 100 && !answered && trickle.Send("x"); ++i) // at most 10 s
            QThread::msleep(100);
    });
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 408")) << answer.toStdString();
    // Every one of the 32 stalled connections is answered 408 as well.
    for (const auto &connection : slow)
        EXPECT_TRUE(connection->StatusLine().startsWith("HTTP/1.1 408"));
}

// One address holds a bounded number of connections; the next is refused at once, and a slot that
// is given back serves again.
TEST(WebAbuse, AnAddressHoldsABoundedNumberOfConnections)
{
    constexpr int PerAddress = 64; // the server's limit
    TServerProcess server;
    std::vector<std::unique_ptr<THttpConnection>> held;
    // The 64 connections send nothing, they only hold their slots.
    for (int i = 0; i < PerAddress; ++i)
        held.push_back(std::make_unique<THttpConnection>(server.HttpPort()));
    THttpConnection extra(server.HttpPort());
    // The next connection from the same address gets 503 at once.
    extra.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(extra.StatusLine().startsWith("HTTP/1.1 503"));
    // Destroying the held connections gives their slots back.
    held.clear();
    int status = 0;
    // The server may notice the closed connections a little later, so the request is retried for
    // up to 5000 ms until it answers 200.
    for (const QDeadlineTimer deadline(5000); status != 200 && !deadline.hasExpired();)
        status = server.Get(u"/"_s).Status;
    EXPECT_EQ(status, 200);
}

// A body over the limit is refused before it is read, whatever its encoding, and the server's
// memory does not grow with what the client keeps sending; a body within the limit still serves.
TEST(WebAbuse, OversizedBodiesAreRefusedBeforeTheyAreRead)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's shadow memory multiplies the server's own; still far below Huge.
    constexpr qint64 AllowedGrowthKiB = 128 * 1024;
#else
    // 8 MiB of growth against the 200 MiB a case may send.
    constexpr qint64 AllowedGrowthKiB = 8 * 1024;
#endif
    TServerProcess server;
    // 200 << 20 = 209,715,200 bytes, 200 MiB.
    constexpr qint64 Huge = 200LL << 20;
    const QByteArray piece(64 * 1024, 'a');
    // One chunk of chunked encoding: the size in hex, 10000 for 65536 bytes, then CRLF, the data
    // and CRLF.
    const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    const QByteArray post = "POST /users/sendpass.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\n";
    // Three ways of announcing too much body: many normal chunks, one chunk whose declared size
    // FFFFFFF is 268,435,455 bytes, and a Content-Length of 200 MiB.
    const struct {
        const char *Name;
        QByteArray Head;
        QByteArray Repeated; // sent until the answer comes, at most Huge bytes
    } cases[] = {
        {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n", chunk},
        {"one huge chunk", post + "Transfer-Encoding: chunked\r\n\r\nFFFFFFF\r\n", piece},
        {"declared length", post + "Content-Length: " + QByteArray::number(Huge) + "\r\n\r\n",
         piece},
    };
    for (const auto &c : cases) {
        // Taken before the peak is reset, so the peak minus before is the growth during this case
        // alone.
        const qint64 before = server.MemoryKiB();
        server.ResetPeakMemory();
        THttpConnection connection(server.HttpPort());
        const QByteArray answer =
            AnswerWhileSending(connection, [&](const std::atomic<bool> &answered) {
                bool sent = connection.Send(c.Head);
                // Sends until the answer comes, a write fails or about 3200 pieces of 64 KiB reach
                // Huge.
                for (qint64 total = 0; sent && !answered && total < Huge;
                     total += c.Repeated.size())
                    sent = connection.Send(c.Repeated);
            });
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << c.Name << ": " << answer.toStdString();
        EXPECT_LT(server.PeakMemoryKiB() - before, AllowedGrowthKiB) << c.Name;
    }
    THttpConnection small(server.HttpPort());
    // Chunks of 9 and 5 bytes give the body username=nobod; the 0 chunk ends it, well within the
    // limit.
    small.Send(post
               + "Transfer-Encoding: chunked\r\n\r\n9\r\nusername=\r\n5\r\nnobod\r\n0\r\n\r\n");
    EXPECT_TRUE(small.StatusLine().startsWith("HTTP/1.1 200"));
    // The server has survived all three oversized cases.
    EXPECT_TRUE(server.Running());
}

// A store locked past the server's wait fails the request that writes, with an error page, and
// nothing else.
TEST(WebAbuse, ALockedStoreFailsTheRequestNotTheSite)
{
    // --busy-timeout 200 makes a write give up soon while the store is held.
    TServerProcess server({u"--seed"_s, u"demo"_s, u"--busy-timeout"_s, u"200"_s});
    const QList<std::pair<QString, QString>> form = {{u"username"_s, u"busyuser"_s},
                                                     {u"nickname"_s, u"忙"_s},
                                                     {u"password"_s, u"secret1"_s},
                                                     {u"password2"_s, u"secret1"_s},
                                                     {u"email"_s, u"busy@example.invalid"_s}};
    {
        // While lock is in scope the store is held locked from outside the server.
        TStoreLock lock(server.DataDir());
        // Only the writing request fails with 500; a page read still answers 200.
        EXPECT_EQ(server.PostForm(u"/users/reg.asp"_s, form).Status, 500);
        EXPECT_EQ(server.Get(u"/ask/html/1.html"_s).Status, 200) << "reading goes on";
    }
    // After the lock is gone the same form succeeds. So the failed attempt left no account behind,
    // which would have been refused with 400.
    EXPECT_EQ(server.PostForm(u"/users/reg.asp"_s, form).Status, 200);
}
} // namespace
