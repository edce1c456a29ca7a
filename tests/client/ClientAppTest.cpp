/*
 * Drives TClientApp against TCommunity, a scripted server on the loopback interface, and checks
 * login, database download and replacement, notices, requests, and the heartbeat with its
 * reconnection. SetUp points Config.dat at the community's port and turns every client event into
 * one line of text in FEvents, so a test can compare whole sequences. Message boxes, main-window
 * messages and shell calls go to recorders. Tests script replies per protocol number, push unasked
 * frames, or cut a reply short, then pump the event loop with PumpUntil until the expected state
 * appears. The frames FCommunity keeps show what the client sent, and in which order.
 */
#include "LoginEventLog.h"

#include "client/ClientAppUnit.h"
#include "data/HttpDownThreadUnit.h"
#include "data/QuestionDataSchema.h"
#include "data/uQuestionData.h"
#include "platform/core/AnsiCodePage.h"
#include "platform/core/Clock.h"
#include "platform/core/DataLink.h"
#include "platform/core/Json.h"
#include "protocol/JsonDataUnit.h"
#include "protocol/md5.h"
#include "protocol/MeInfoUnit.h"
#include "protocol/ProtocolPostQQUserUnit.h"
#include "protocol/ProtocolPostQuestionUnit.h"
#include "support/HookRecorders.h"
#include "support/LoopbackHttp.h"
#include "support/LoopbackListener.h"
#include "support/ScriptedCommunity.h"
#include "support/TestSupport.h"
#include "web/WebURLUnit.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The body of a login reply. The digest and download URL default to empty, as in a refusal.
TJsonObject LoginReply(int errorId, const QString &md5 = {}, const QString &url = {})
{
    TJsonObject body;
    body.Put(u"errorid"_s, errorId);
    body.Put(u"questiondatamd5"_s, md5);
    body.Put(u"questiondataurl"_s, url);
    return body;
}

// A profile reply; its nickname is what the "profile" event line shows once the client has read
// it.
TJsonObject Profile(bool isManage)
{
    TJsonObject info;
    info.Put(u"username"_s, u"alice"_s);
    info.Put(u"nickname"_s, u"爱丽丝"_s);
    info.Put(u"usergroup"_s, u"会员"_s);
    info.Put(u"id"_s, 7);
    info.Put(u"ismanage"_s, isManage);
    TJsonObject body;
    body.Put(u"userinfo"_s, info);
    return body;
}

// A question database file's bytes: the tables, the reference classifications, one question. A
// column the client reads can be left out of T_LocalQuestion.
QByteArray QuestionDatabase(const QString &title, const QString &leftOut = {})
{
    // The temporary directory is removed when the function returns, which is after the file has
    // been read into the returned array.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"questions.dat"_s);
    {
        // The inner block destroys the database handle before DataLink::Close, so the named
        // connection is no longer in use when it is closed.
        QSqlDatabase db = DataLink::OpenFile(file, u"ClientAppTest"_s, true);
        QuestionDataSchema::CreateTables(db);
        SqlStatement::Run(db, u"fixture"_s, u"INSERT INTO T_LocalQuestion(F_Title) VALUES (?)"_s,
                          {title});
        // The column is dropped after the insert, giving a file whose one row lacks a column the
        // client reads.
        if (!leftOut.isEmpty())
            SqlStatement::Run(db, u"fixture"_s,
                              u"ALTER TABLE T_LocalQuestion DROP COLUMN "_s + leftOut);
    }
    DataLink::Close(u"ClientAppTest"_s);
    QFile bytes(file);
    // A file that cannot be opened yields an empty array.
    return bytes.open(QIODevice::ReadOnly) ? bytes.readAll() : QByteArray();
}

// Returns -1 if the count query gives no row, which never equals an expected count.
int StoredQuestions(const QString &file)
{
    int count = -1;
    {
        // The handle is scoped for the same reason as in QuestionDatabase: it must be gone before
        // Close.
        QSqlDatabase db = DataLink::OpenFile(file, u"ClientAppTest"_s);
        QSqlQuery query =
            SqlStatement::Run(db, u"fixture"_s, u"SELECT count(*) FROM T_LocalQuestion"_s);
        if (query.next())
            count = query.value(0).toInt();
    }
    DataLink::Close(u"ClientAppTest"_s);
    return count;
}

// Lower-case hex, since toHex writes lower case.
QString Digest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

class ClientAppTest : public ::testing::Test {
protected:
    // Each event becomes a line made of a short word and its arguments. For example, a successful
    // post with URL a.html, local id 0 and id 101 becomes "post 1 a.html 0 101".
    void SetUp() override
    {
        // Every test starts against the community's own port unless it rewrites this file.
        FDir.Write(u"Config.dat"_s,
                   u"[Server]\nhost=127.0.0.1\nPort=%1\n"_s.arg(FCommunity.Port()).toUtf8());
        FClient.SetMainFormHandle(FMainForm.Handle());
        RecordLoginEvents(FClient, FEvents);
        FClient.SetOnPostQuestionEvent(
            [this](TObject *, bool ok, const QString &url, int local, int id) {
                FEvents.append(u"post %1 %2 %3 %4"_s.arg(ok).arg(url).arg(local).arg(id));
            });
        FClient.SetOnAnswerQuestionEvent([this](TObject *, bool ok, const QString &url) {
            FEvents.append(u"answer %1 %2"_s.arg(ok).arg(url));
        });
        FClient.SetOnPostURLEvent(
            [this](TObject *, bool ok) { FEvents.append(u"url %1"_s.arg(ok)); });
        FClient.SetOnPostQQUserEvent(
            [this](TObject *, bool ok) { FEvents.append(u"report %1"_s.arg(ok)); });
        FClient.SetOnChagePwdEvent(
            [this](TObject *, bool ok) { FEvents.append(u"password %1"_s.arg(ok)); });
        FClient.SetOnNoticeEvent(
            [this](TObject *, int type, const QString &title, const QString &content) {
                FEvents.append(u"notice %1 %2 %3"_s.arg(type).arg(title, content));
            });
        FClient.SetOnRequestUploadShareFileEvent(
            [this](TObject *, bool ok, const QString &guid, const QString &info) {
                FEvents.append(u"upload %1 %2 %3"_s.arg(ok).arg(guid, info));
            });
    }
    // Answers a login with success announcing `md5`, and a profile request with a profile.
    void ScriptSuccessfulLogin(const QString &md5,
                               const QString &url = u"http://127.0.0.1:9/none"_s,
                               bool isManage = false)
    {
        // Only the login and profile requests are answered; any other protocol gets no reply.
        FCommunity.SetScript([=](int protocol, const TJsonObject &) -> QStringList {
            if (protocol == 10001)
                return {Envelope(10001, LoginReply(LOGIN_OK, md5, url))};
            if (protocol == 10002)
                return {Envelope(10002, Profile(isManage))};
            return {};
        });
    }
    void LogInWithCurrentDatabase(bool isManage = false)
    {
        // The announced digest is that of the file just written, so the client sees a current
        // database and starts no download. The URL is left empty for the same reason.
        FDir.Write(u"Data/DataFile.dat"_s, "questions");
        ScriptSuccessfulLogin(Md5ToHex(Md5OfFile(FDir.File(u"Data/DataFile.dat"_s))), {}, isManage);
        FClient.Login(u"alice"_s, u"secret"_s);
        // Waits for exactly one profile event, so tests begin with the login fully complete.
        ASSERT_TRUE(PumpUntil([&] { return FEvents.filter(u"profile"_s).size() == 1; }));
    }
    bool WaitForEvents(qsizetype count)
    {
        return PumpUntil([&] { return FEvents.size() >= count; });
    }

    // The recorders are declared before FClient, so they are built before it and destroyed after
    // it.
    TMessageBoxRecorder FBoxes{TMsgResult::OK};
    TTempProgramDir FDir;
    TCommunity FCommunity;
    TMessageRecorder FMainForm;
    TClientApp FClient;
    QStringList FEvents;
};

TEST_F(ClientAppTest, ALoginWithACurrentDatabaseRaisesTheLoginEventBeforeTheProfileArrives)
{
    FDir.Write(u"Data/DataFile.dat"_s, "questions");
    // The digest is announced in upper case; the expectation of no download below shows the client
    // compares digests without regard to case.
    ScriptSuccessfulLogin(Md5ToHex(Md5OfFile(FDir.File(u"Data/DataFile.dat"_s))).toUpper());
    FClient.Login(u"alice"_s, u"secret"_s);
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_EQ(FEvents, (QStringList{u"login 1000000"_s, u"profile 爱丽丝"_s}));
    EXPECT_TRUE(FClient.HeartbeatActive());
    EXPECT_FALSE(FMainForm.Has(WM_DOWNDATA_BEGIN)) << "no download for a current database";

    // Three frames in order: the login, the profile request, and the notices request carrying the
    // user name.
    const auto frames = FCommunity.Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].Protocol, 10001);
    // The password goes out as Md5Text of the typed text with 16, and userpass precedes username
    // in the body text.
    EXPECT_EQ(frames[0].Body.ToText(),
              u"{\"userpass\":\"%1\",\"username\":\"alice\"}"_s.arg(Md5Text(u"secret"_s, 16)));
    EXPECT_EQ(frames[1].Protocol, 10002);
    EXPECT_EQ(frames[2].Protocol, 10006);
    EXPECT_EQ(frames[2].Body.GetStr(u"username"_s), u"alice"_s);
    EXPECT_EQ(FClient.MeInfo->Usergroup(), u"会员"_s);
    EXPECT_EQ(FClient.MeInfo->PassWord(), QString())
        << "the profile reply overwrites the typed password";
}

TEST_F(ClientAppTest, ALoginWithoutALocalDatabaseDownloadsItToTheMainWindow)
{
    TLoopbackHttp http;
    http.Page("/db", "new database", "application/octet-stream");

    // Even the digest of empty input, which a missing file also has, starts the download.
    ScriptSuccessfulLogin(u"d41d8cd98f00b204e9800998ecf8427e"_s, http.Url("/db"));
    FClient.Login(u"alice"_s, u"secret"_s);
    ASSERT_TRUE(PumpUntil(
        [&] { return FMainForm.Has(WM_DOWNDATA_FINISH) || FMainForm.Has(WM_DOWNDATA_ERROR); }));
    // The last main-window message decides the outcome, since either finish or error ends the
    // wait.
    EXPECT_EQ(FMainForm.Numbers().back(), WM_DOWNDATA_FINISH);
    // The download goes to TempDataFile.dat; the live DataFile.dat is untouched until the main
    // window replaces it.
    EXPECT_EQ(FDir.Read(u"Data/TempDataFile.dat"_s), QByteArray("new database"));
    EXPECT_TRUE(FEvents.filter(u"login"_s).isEmpty())
        << "the main window completes the login itself";
}

struct TDownloadCase {
    const char *Name;
    QByteArray Published;
    // Empty means the login announces the digest of Published, as a correct server would.
    QString Announced; // the digest the login announces; empty: the published file's
    QString Why;       // in the log when the file is refused
};

class DownloadedDatabase : public ClientAppTest,
                           public ::testing::WithParamInterface<TDownloadCase> {};

// Each case serves Published at /db while a valid local database with one question is in place.
// The test then runs the replacement the main window would perform after the download.
TEST_P(DownloadedDatabase, ReplacesTheLocalOneOnlyWhenItIsTheAnnouncedQuestionDatabase)
{
    const TDownloadCase &c = GetParam();
    const QByteArray local = QuestionDatabase(u"本地的问题"_s);
    FDir.Write(u"Data/DataFile.dat"_s, local);
    TLoopbackHttp http;
    http.Page("/db", std::string(c.Published.constData(), size_t(c.Published.size())),
              "application/octet-stream");
    ScriptSuccessfulLogin(c.Announced.isEmpty() ? Digest(c.Published) : c.Announced,
                          http.Url("/db"));
    // Log lines are added to FEvents too, so the success and failure messages can be found there.
    FClient.SetOnOutPutLogEvent([this](TObject *, const QString &line) { FEvents.append(line); });
    FClient.Login(u"alice"_s, u"secret"_s);
    ASSERT_TRUE(PumpUntil(
        [&] { return FMainForm.Has(WM_DOWNDATA_FINISH) || FMainForm.Has(WM_DOWNDATA_ERROR); }));
    ASSERT_EQ(FMainForm.Numbers().back(), WM_DOWNDATA_FINISH);

    // True means the downloaded file became the new DataFile.dat.
    const bool replaced = FClient.UpdateQuestionData();
    const QString log = QString::fromUtf8(FDir.Read(u"Log.txt"_s));
    // A case with an empty Why is the one expected to succeed; each other case must be refused.
    EXPECT_EQ(replaced, c.Why.isEmpty()) << log.toStdString();
    if (replaced) {
        EXPECT_EQ(FDir.Read(u"Data/DataFile.dat"_s), c.Published);
        EXPECT_FALSE(QFile::exists(FDir.File(u"Data/TempDataFile.dat"_s)));
        EXPECT_TRUE(FEvents.contains(u"更新数据库成功！"_s));
        EXPECT_TRUE(FBoxes.Empty());
        EXPECT_FALSE(log.contains(u"[TClientApp.UpdateQuestionData]"_s));
        return;
    }
    // On refusal, the local file must be left exactly as it was, the user sees one box, and the
    // log names the reason.
    EXPECT_EQ(FDir.Read(u"Data/DataFile.dat"_s), local) << "the old file, byte for byte";
    ASSERT_EQ(FBoxes.Calls().size(), 1u);
    EXPECT_EQ(FBoxes.Last().Text, u"更新数据库失败！将继续使用原有的数据。"_s);
    EXPECT_EQ(FBoxes.Last().Caption, u"提示"_s);
    EXPECT_TRUE(FEvents.contains(u"更新数据库失败！将继续使用原有的数据。"_s));
    EXPECT_TRUE(log.contains(u"[TClientApp.UpdateQuestionData]:"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(c.Why)) << log.toStdString();
}

// The fixed seed produces the same bytes on every run, so a failure can be reproduced.
QByteArray RandomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator generator(22);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// The first case is the only valid one. Random bytes carrying their own correct digest fail as not
// a database. A valid database announced with the digest of "another file" fails the digest check.
// A database missing F_QuestionID is refused with that column named in the log. The lambda turns
// each case's Name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Files, DownloadedDatabase,
    ::testing::Values(
        TDownloadCase{"TheAnnouncedDatabase", QuestionDatabase(u"新的问题"_s), {}, {}},
        TDownloadCase{"RandomBytesWithTheAnnouncedDigest",
                      RandomBytes(64 * 1024),
                      {},
                      u"is no question database"_s},
        TDownloadCase{"AValidDatabaseWithAnotherDigest", QuestionDatabase(u"新的问题"_s),
                      Digest("another file"), u"not the announced"_s},
        TDownloadCase{"ADatabaseWithoutAColumnTheClientReads",
                      QuestionDatabase(u"新的问题"_s, u"F_QuestionID"_s),
                      {},
                      u"F_QuestionID"_s}),
    [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

// The main window's handling of the announcements, as a test stands in for it.
TEST_F(ClientAppTest, TwentyThousandAnnouncementsInOneBurstAreAllStored)
{
    // The local file's own digest is announced, so the login completes without a download.
    FDir.Write(u"Data/DataFile.dat"_s, QuestionDatabase(u"本地的问题"_s));
    // A connection description naming Data/DataFile.dat as its data source.
    FDir.Write(u"QuestionData.udl"_s,
               "[oledb]\r\nProvider=SQLite;Data Source=Data/DataFile.dat\r\n");
    ScriptSuccessfulLogin(Digest(FDir.Read(u"Data/DataFile.dat"_s)));
    FClient.Login(u"alice"_s, u"secret"_s);
    ASSERT_TRUE(PumpUntil([&] { return FEvents.filter(u"profile"_s).size() == 1; }));

    TQuestionData data;
    int handled = 0;
    // Replaces the recording handler. Type 1 notices that parse are stored, and every notice is
    // counted, parsed or not, so the wait below always ends.
    FClient.SetOnNoticeEvent([&](TObject *, int type, const QString &, const QString &content) {
        TProtocolPostQuestion record;
        int id = 0;
        if (type == 1 && ParseQuestionRecord(content, &record))
            data.AddQuestion(record, id, false);
        ++handled;
    });
    // Each notice is converted to the ANSI code page and ended with a zero byte. All of them are
    // concatenated into one buffer and written in a single call.
    const int count = 20000;
    QByteArray burst;
    for (int i = 1; i <= count; ++i) {
        TJsonObject record;
        record.Put(u"title"_s, u"新问题 %1"_s.arg(i));
        // The classification cycles over 54 to 65; for example i = 1 gives 55 and i = 12 gives 54.
        record.Put(u"classification"_s, 54 + i % 12);
        record.Put(u"url"_s, u"question/%1.html"_s.arg(i));
        record.Put(u"nickname"_s, u"会员"_s);
        record.Put(u"questionid"_s, i);
        record.Put(u"date"_s, u"2031-05-06 07:08:09"_s);
        TJsonObject notice;
        notice.Put(u"type"_s, 1);
        notice.Put(u"content"_s, record.ToText());
        burst += AnsiCodePage::FromUnicode(Envelope(10006, notice)) + '\0';
    }
    ASSERT_TRUE(FCommunity.Write(1, burst));
    // A two-minute limit for handling all twenty thousand notices.
    ASSERT_TRUE(PumpUntil([&] { return handled == count; }, 120000));
    // The expected count is the fixture's one question plus one per announcement, for example 1 +
    // 20000 = 20001.
    ASSERT_TRUE(
        PumpUntil([&] { return StoredQuestions(FDir.File(u"Data/DataFile.dat"_s)) == 1 + count; }));
    data.ShowData(1);
    EXPECT_EQ(data.DataCount(), 1 + count);
    // The burst must leave no log lines at all.
    EXPECT_TRUE(FDir.Read(u"Log.txt"_s).isEmpty());
}

// Login successes the server sends unasked come faster than the heartbeat's interval: each one
// asks for the profile and the notices, which pauses the client 200 ms a request.
TEST_F(ClientAppTest, UnaskedLoginSuccessesLeaveTheHeartbeatsSchedule)
{
    // A short interval, so that unanswered heartbeats would show up within the test's run.
    FClient.SetHeartbeatInterval(400);
    LogInWithCurrentDatabase();
    const QString md5 = Md5ToHex(Md5OfFile(FDir.File(u"Data/DataFile.dat"_s)));
    // Twelve unasked login successes, each awaited until its notices request has gone out.
    for (int i = 0; i < 12; ++i) {
        const size_t notices = FCommunity.FramesOf(10006).size();
        FCommunity.Push(1, Envelope(10001, LoginReply(LOGIN_OK, md5)));
        ASSERT_TRUE(PumpUntil([&] { return FCommunity.FramesOf(10006).size() > notices; }));
    }
    // Heartbeats still went out at least three times during the pushes, and the timer was not
    // stopped.
    EXPECT_GE(FCommunity.FramesOf(10000).size(), 3u);
    EXPECT_TRUE(FClient.HeartbeatActive());
}

TEST_F(ClientAppTest, ARefusedLoginClosesTheConnectionAndReportsTheIdentifier)
{
    // Only the login is answered, with error id 1000002.
    FCommunity.SetScript([](int protocol, const TJsonObject &) -> QStringList {
        return protocol == 10001 ? QStringList{Envelope(10001, LoginReply(1000002))}
                                 : QStringList{};
    });
    FClient.Login(u"alice"_s, u"wrong"_s);
    ASSERT_TRUE(WaitForEvents(1));
    EXPECT_EQ(FEvents, QStringList{u"login 1000002"_s});
    EXPECT_EQ(FClient.LoginErrorid(), 1000002);
    EXPECT_FALSE(FClient.HeartbeatActive());
    // The client closes connection 1 after the refusal; the server's timeline records it.
    EXPECT_TRUE(PumpUntil([&] { return FCommunity.Timeline().contains(u"closed 1"_s); }));
}

TEST_F(ClientAppTest, AServerClosingMidReplyEndsTheLoginWaitWithALoggedFailure)
{
    const QString reply = Envelope(10001, LoginReply(LOGIN_OK, u"md5"_s));
    const qsizetype whole = AnsiCodePage::FromUnicode(reply).size();
    FCommunity.SetScript([&](int protocol, const TJsonObject &) -> QStringList {
        return protocol == 10001 ? QStringList{reply} : QStringList{};
    });
    // Before the reply, inside its first byte, mid-frame, and all of it but the zero byte.
    for (const qsizetype cut : {qsizetype(0), qsizetype(1), whole / 2, whole}) {
        FEvents.clear();
        // The log count is taken before each attempt, so each attempt must add exactly one Login
        // line.
        const qsizetype logged = FDir.Read(u"Log.txt"_s).count("[TClientApp.Login]:");
        FCommunity.CutNextReplyAt(cut);
        FClient.Login(u"alice"_s, u"secret"_s);
        ASSERT_TRUE(WaitForEvents(1)) << cut;
        EXPECT_EQ(FEvents, QStringList{u"connect error"_s}) << cut;
        EXPECT_FALSE(FClient.HeartbeatActive()) << cut;
        EXPECT_EQ(FDir.Read(u"Log.txt"_s).count("[TClientApp.Login]:"), logged + 1) << cut;
    }
}

TEST_F(ClientAppTest, AnEmptyLoginBodyRaisesNothing)
{
    // A notice after the empty body is the sentinel: replies are handled in the order they came.
    FCommunity.SetScript([](int protocol, const TJsonObject &) -> QStringList {
        // A body holding only spaces and a line break.
        return protocol == 10001 ? QStringList{Envelope(10001, u" \r\n "_s),
                                               Envelope(10006, u"{\"type\":0,\"title\":\"t\","
                                                               u"\"content\":\"after\"}"_s)}
                                 : QStringList{};
    });
    FClient.Login(u"alice"_s, u"secret"_s);
    ASSERT_TRUE(WaitForEvents(1));
    EXPECT_EQ(FEvents, QStringList{u"notice 0 t after"_s});
    // No login event was raised, and no heartbeat started either.
    EXPECT_FALSE(FClient.HeartbeatActive());
}

TEST_F(ClientAppTest, AServerThatCannotBeReachedShowsTheBoxAndRaisesTheConnectError)
{
    // With the backlog filled, a connect to this port is neither accepted nor refused.
    TLoopbackListener silent(
        0); // accepts nothing: once its queue is full, a connect waits for the time-out
    silent.FillBacklog();
    // Port 1 refuses at once; the filled listener never answers. Both must end in the same box and
    // event.
    for (const int port : {1, int(silent.Port())}) { // refused at once; never answered
        FDir.Write(u"Config.dat"_s, u"[Server]\nhost=127.0.0.1\nPort=%1\n"_s.arg(port).toUtf8());
        FBoxes.Clear();
        FEvents.clear();
        FClient.Login(u"alice"_s, u"secret"_s);
        // The box appears during Login itself, and the event arrives only once the loop is pumped.
        ASSERT_EQ(FBoxes.Calls().size(), 1u) << port;
        EXPECT_EQ(FBoxes.Last().Text, u"无法连接到服务器，请检查网络！"_s);
        EXPECT_EQ(FBoxes.Last().Caption, u"提示"_s);
        EXPECT_EQ(FBoxes.Last().Icon, TMsgIcon::Error);
        EXPECT_TRUE(FEvents.isEmpty()) << "the connect notification arrives after Login returned";
        ASSERT_TRUE(WaitForEvents(1));
        EXPECT_EQ(FEvents, QStringList{u"connect error"_s});
    }
    // Neither attempt reached the community.
    EXPECT_TRUE(FCommunity.Frames().empty());
}

TEST_F(ClientAppTest, LoggingInAgainClosesTheOldConnectionBeforeTheNewLoginGoesOut)
{
    // After a completed login, a second Login call follows.
    LogInWithCurrentDatabase();
    FClient.Login(u"alice"_s, u"secret"_s);
    ASSERT_TRUE(PumpUntil([&] { return FCommunity.Timeline().contains(u"frame 2 10001"_s); }));
    // The server's reading threads may notice the old connection's end in either order with the
    // new frame; the kernel's view at the frame's arrival tells whether the close went out first.
    const QStringList timeline = FCommunity.Timeline();
    const qsizetype closed = timeline.indexOf(u"closed 1"_s);
    EXPECT_TRUE((closed >= 0 && closed < timeline.indexOf(u"frame 2 10001"_s))
                || timeline.contains(u"ended before frame 2: 1"_s))
        << timeline.join(u" | "_s).toStdString();
}

// A plain password and its 16-form Md5Text digest must yield identical login bodies.
TEST_F(ClientAppTest, APasswordAndItsRememberedDigestSendTheSameLogin)
{
    ScriptSuccessfulLogin(u"md5"_s);
    FClient.Login(u"alice"_s, u"secret"_s);
    ASSERT_TRUE(PumpUntil([&] { return FCommunity.FramesOf(10001).size() == 1; }));
    FClient.LoginWithDigest(u"alice"_s, Md5Text(u"secret"_s, 16));
    ASSERT_TRUE(PumpUntil([&] { return FCommunity.FramesOf(10001).size() == 2; }));
    const auto frames = FCommunity.FramesOf(10001);
    EXPECT_EQ(frames[0].Body.ToText(), frames[1].Body.ToText());
    EXPECT_EQ(frames[1].Body.GetStr(u"userpass"_s), Md5Text(u"secret"_s, 16));
}

TEST_F(ClientAppTest, AChangeOfPasswordCarriesTheUserNameAndTheDigest)
{
    LogInWithCurrentDatabase();
    // Only the change request is answered, with success.
    FCommunity.SetScript([](int protocol, const TJsonObject &) -> QStringList {
        return protocol == 10010 ? QStringList{Envelope(10010, u"{\"success\":true}"_s)}
                                 : QStringList{};
    });
    FEvents.clear();
    FClient.ChagePwd(Md5Text(u"新密码"_s, 16));
    ASSERT_TRUE(WaitForEvents(1));
    EXPECT_EQ(FEvents, QStringList{u"password 1"_s});
    const auto frames = FCommunity.FramesOf(10010);
    ASSERT_EQ(frames.size(), 1u);
    // The body holds the user name from the login and the digest exactly as passed in, with
    // username first.
    EXPECT_EQ(frames[0].Body.ToText(),
              u"{\"username\":\"alice\",\"newpwd\":\"%1\"}"_s.arg(Md5Text(u"新密码"_s, 16)));
}

TEST_F(ClientAppTest, MessagesOfCode10009ChangeNothing)
{
    LogInWithCurrentDatabase();
    FEvents.clear();
    const QString nickName = FClient.MeInfo->NickName();
    // The notice pushed after it is the sentinel: once it arrives, the 10009 message has been
    // handled.
    FCommunity.Push(1, Envelope(10009, u"{\"text\":\"hello\"}"_s));
    FCommunity.Push(1, Envelope(10006, u"{\"type\":0,\"title\":\"t\",\"content\":\"after\"}"_s));
    ASSERT_TRUE(WaitForEvents(1));
    EXPECT_EQ(FEvents, QStringList{u"notice 0 t after"_s})
        << "only the notice that followed raised anything";
    EXPECT_EQ(FClient.MeInfo->NickName(), nickName);
}

TEST_F(ClientAppTest, OnlyAModeratorsReportIsSent)
{
    // Logged in without moderator rights.
    LogInWithCurrentDatabase(false);
    TProtocolPostQQUser report;
    report.SetQQNum(u"10001"_s);
    FClient.PostQQUser(&report);
    FClient.ChagePwd(Md5Text(u"sentinel"_s, 16)); // frames leave in order: a report would be first
    ASSERT_TRUE(PumpUntil([&] { return FCommunity.FramesOf(10010).size() == 1; }));
    EXPECT_TRUE(FCommunity.FramesOf(10004).empty());

    // Once the profile marks the user as a moderator, the same report goes out with its number.
    FClient.MeInfo->SetIsManage(true);
    FClient.PostQQUser(&report);
    ASSERT_TRUE(PumpUntil([&] { return FCommunity.FramesOf(10004).size() == 1; }));
    EXPECT_EQ(FCommunity.FramesOf(10004)[0].Body.GetStr(u"qqnum"_s), u"10001"_s);
}

TEST_F(ClientAppTest, TwoPostedQuestionsGiveTwoEventsInReplyOrder)
{
    LogInWithCurrentDatabase();
    int posted = 0;
    // Each reply derives its URL from the title sent, with questionid 100 plus the count so far.
    // The first title gives "first.html" and 101, the second "second.html" and 102.
    FCommunity.SetScript([&posted](int protocol, const TJsonObject &body) -> QStringList {
        if (protocol != 10003)
            return {};
        ++posted;
        TJsonObject reply;
        reply.Put(u"success"_s, true);
        reply.Put(u"url"_s, body.GetStr(u"title"_s) + u".html"_s);
        reply.Put(u"localid"_s, 0);
        reply.Put(u"questionid"_s, 100 + posted);
        return {Envelope(10003, reply)};
    });
    FEvents.clear();
    // Both posts go out before any reply is awaited, so the order of the events follows the order
    // of the replies.
    for (const QString &title : {u"first"_s, u"second"_s}) {
        TProtocolPostQuestion question;
        question.SetTitle(title);
        FClient.PostQuestion(&question);
    }
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_EQ(FEvents, (QStringList{u"post 1 first.html 0 101"_s, u"post 1 second.html 0 102"_s}));
}

TEST_F(ClientAppTest, UndecodableVerdictsGiveFalseWithEmptyOutputs)
{
    LogInWithCurrentDatabase();
    FEvents.clear();
    // One reply of each kind that is not JSON. The expected list shows them in push order as post,
    // answer, url, report, password and upload, each false with empty fields, while 10006 adds
    // nothing.
    for (int code : {10003, 10007, 10005, 10004, 10010, 10008, 10006})
        FCommunity.Push(1, Envelope(code, u"not json"_s));
    FCommunity.Push(1, Envelope(10007, u"{\"success\":true}"_s)); // the sentinel: nothing follows
    ASSERT_TRUE(PumpUntil([&] { return FEvents.contains(u"answer 1 "_s); }));
    // Empty outputs show as nothing between the spaces; "post 0  0 0" is a failed post with no URL
    // and zero ids.
    EXPECT_EQ(FEvents, (QStringList{u"post 0  0 0"_s, u"answer 0 "_s, u"url 0"_s, u"report 0"_s,
                                    u"password 0"_s, u"upload 0  "_s, u"answer 1 "_s}))
        << "a notice that is not JSON raises nothing";
}

// The date and the steady clock, both in the test's hands; `At` moves them together.
struct TTestClocks {
    // Start is read once; Now and Steady are declared before the sources that read them, so both
    // are set before either source is created.
    const QDateTime Start = QDateTime::currentDateTime();
    QDateTime Now = Start;
    // The steady clock starts at 1000000 ms, and At adds the same offset to both clocks.
    qint64 Steady = 1000000;
    Clock::ScopedSource DateSource{[this] { return Now; }};
    Clock::ScopedSteadySource SteadySource{[this] { return Steady; }};
    void At(qint64 ms)
    {
        Now = Start.addMSecs(ms);
        Steady = 1000000 + ms;
    }
};

TEST_F(ClientAppTest, TheHeartbeatVerdictAllowsTwentySecondsSinceTheLastReply)
{
    // The verdict alone: without reconnection the heartbeat goes on after a failed one.
    FDir.Write(
        u"Config.dat"_s,
        u"[Server]\nhost=127.0.0.1\nPort=%1\nAutoReconnect=0\n"_s.arg(FCommunity.Port()).toUtf8());
    TTestClocks clocks;
    LogInWithCurrentDatabase();
    QList<bool> verdicts;
    FClient.SetOnDisConnectEvent(
        [&verdicts](TObject *, bool connected) { verdicts.append(connected); });
    // The login set the reply time to the test clock's start.
    ASSERT_EQ(FClient.MeInfo->HeartbeatDate(), clocks.Start);

    clocks.At(10000); // the first tick: no reply yet, but the login result counts
    FClient.HeartbeatTimerEvent();
    clocks.At(20000);
    FClient.HeartbeatTimerEvent();
    clocks.At(21999);
    FClient.HeartbeatTimerEvent();
    // At 10000 and 20000 ms after the last reply the connection holds; at 21999 ms it fails.
    // Exactly twenty seconds still passes.
    EXPECT_EQ(verdicts, (QList<bool>{true, true, false}));
    EXPECT_TRUE(FClient.HeartbeatActive());
    // One heartbeat frame per tick, three ticks in all.
    ASSERT_TRUE(PumpUntil([&] { return FCommunity.FramesOf(10000).size() == 3; }));
    EXPECT_EQ(FCommunity.FramesOf(10000)[0].Body.GetStr(u"username"_s), u"alice"_s);

    // The reply at 40000 ms becomes the new reference, so the tick at 59000 ms is only 19000 ms
    // after it.
    clocks.At(40000);
    FCommunity.Push(1, Envelope(10000, u"{}"_s));
    ASSERT_TRUE(PumpUntil([&] { return FClient.MeInfo->HeartbeatDate() == clocks.Now; }));
    clocks.At(59000);
    FClient.HeartbeatTimerEvent();
    EXPECT_EQ(verdicts.back(), true) << "the reply counts from when it came";
}

// A date set forward or back, or a time zone crossed, says nothing about the connection.
TEST_F(ClientAppTest, TheHeartbeatVerdictIgnoresJumpsOfTheDate)
{
    TTestClocks clocks;
    LogInWithCurrentDatabase();
    QList<bool> verdicts;
    FClient.SetOnDisConnectEvent(
        [&verdicts](TObject *, bool connected) { verdicts.append(connected); });
    // Only the date moves, forward an hour, back an hour and forward a day, while the steady clock
    // stays put; every verdict holds.
    for (const qint64 jump : {3600000LL, -3600000LL, 86400000LL}) {
        clocks.Now = clocks.Start.addMSecs(jump);
        FClient.HeartbeatTimerEvent();
    }
    EXPECT_EQ(verdicts, (QList<bool>{true, true, true}));
    EXPECT_FALSE(FClient.Reconnecting());
}

TEST_F(ClientAppTest, AFailedHeartbeatVerdictLogsInAgainWithTheSessionsDigest)
{
    TTestClocks clocks;
    LogInWithCurrentDatabase();
    FEvents.clear();
    // 30000 ms without a reply fails the verdict, and reconnection is on by default.
    clocks.At(30000);
    FClient.HeartbeatTimerEvent();
    EXPECT_EQ(FEvents, QStringList{u"reconnecting"_s});
    EXPECT_FALSE(FClient.HeartbeatActive());
    EXPECT_FALSE(FClient.Connected()) << "requests wait for the login";
    ASSERT_TRUE(PumpUntil([&] { return FEvents.contains(u"profile 爱丽丝"_s); }));
    EXPECT_EQ(FEvents.first(2), (QStringList{u"reconnecting"_s, u"relogin 1000000"_s}));
    const auto logins = FCommunity.FramesOf(10001);
    ASSERT_EQ(logins.size(), 2u);
    // The re-login uses a new connection, number 2, and sends the stored digest rather than the
    // password.
    EXPECT_EQ(logins[1].Connection, 2);
    EXPECT_EQ(logins[1].Body.GetStr(u"userpass"_s), logins[0].Body.GetStr(u"userpass"_s));
    EXPECT_EQ(logins[1].Body.GetStr(u"username"_s), u"alice"_s);
    EXPECT_TRUE(FClient.HeartbeatActive());
    EXPECT_TRUE(FClient.Connected());
    // A re-login shows no box.
    EXPECT_TRUE(FBoxes.Empty());
}

// The member may be using the list meanwhile: the new file goes through the main window, which
// completes the re-login as it completes a login.
TEST_F(ClientAppTest, AReLoginThatAnnouncesAnotherDatabaseDownloadsIt)
{
    LogInWithCurrentDatabase();
    TLoopbackHttp http;
    http.Page("/db", "new database", "application/octet-stream");
    const QString url = http.Url("/db");
    // The login reply announces the digest of "new database" and its URL; every other request gets
    // an empty JSON answer.
    FCommunity.SetScript([&](int protocol, const TJsonObject &) -> QStringList {
        if (protocol == 10001)
            return {Envelope(10001, LoginReply(LOGIN_OK, Digest("new database"), url))};
        return {Envelope(protocol, u"{}"_s)};
    });
    FEvents.clear();
    // Cutting the heartbeat's reply at zero bytes ends the connection, which starts the re-login.
    FCommunity.CutNextReplyAt(0);
    FClient.SendHeartbeat();
    ASSERT_TRUE(PumpUntil([&] { return FMainForm.Has(WM_DOWNDATA_FINISH); }));
    EXPECT_EQ(FDir.Read(u"Data/TempDataFile.dat"_s), QByteArray("new database"));
    EXPECT_EQ(FEvents.filter(u"login"_s), QStringList{}) << "the main window completes it";
    // Called here as the main window would after the download; only then does the re-login event
    // appear.
    FClient.FinishLogin();
    EXPECT_EQ(FEvents.filter(u"login"_s), QStringList{u"relogin 1000000"_s});
}

struct TReLoginCase {
    // The login error id the server answers with, and whether the client is expected to keep
    // retrying.
    int Refusal;
    bool Retrying;
};

class ReLoginRefusal : public ClientAppTest, public ::testing::WithParamInterface<TReLoginCase> {};

// The server goes away under a logged-in client; it answers the logins that follow with
// the refusal.
TEST_P(ReLoginRefusal, EndsTheRetriesUnlessTheServerMayLetTheMemberInLater)
{
    LogInWithCurrentDatabase();
    const QString md5 = Md5ToHex(Md5OfFile(FDir.File(u"Data/DataFile.dat"_s)));
    // Every login after the first is refused with the case's id; other requests get empty answers.
    FCommunity.SetScript([&](int protocol, const TJsonObject &) -> QStringList {
        if (protocol == 10001)
            return {Envelope(10001, LoginReply(GetParam().Refusal))};
        return {Envelope(protocol, u"{}"_s)};
    });
    FEvents.clear();
    FCommunity.CutNextReplyAt(0);
    FClient.SendHeartbeat();
    // The second login frame is the client's first re-login attempt.
    ASSERT_TRUE(PumpUntil([&] { return FCommunity.FramesOf(10001).size() == 2; }));
    if (!GetParam().Retrying) {
        ASSERT_TRUE(WaitForEvents(2));
        EXPECT_EQ(FEvents,
                  (QStringList{u"reconnecting"_s, u"relogin %1"_s.arg(GetParam().Refusal)}));
        EXPECT_FALSE(FClient.Reconnecting());
        EXPECT_FALSE(FClient.Connected());
        return;
    }
    // Maintenance makes the back-off jump to its longest pause instead of sending a third login
    // soon.
    if (GetParam().Refusal == LOGIN_MAINTENANCE)
        EXPECT_TRUE(PumpUntil([&] {
            return TReconnectBackoff::PauseMs(FClient.Backoff().Attempts(), 0)
                   == TReconnectBackoff::LongestPauseMs;
        })) << "the next attempt waits the longest pause";
    else
        EXPECT_TRUE(PumpUntil([&] { return FCommunity.FramesOf(10001).size() == 3; }));
    EXPECT_TRUE(FClient.Reconnecting());
    EXPECT_EQ(FEvents, QStringList{u"reconnecting"_s});
    EXPECT_TRUE(FBoxes.Empty());
}

// Wrong name, wrong password, locked and version too old end the retries; already in and
// maintenance keep them going.
INSTANTIATE_TEST_SUITE_P(Table, ReLoginRefusal,
                         ::testing::Values(TReLoginCase{LOGIN_WRONG_NAME, false},
                                           TReLoginCase{LOGIN_WRONG_PASSWORD, false},
                                           TReLoginCase{LOGIN_LOCKED, false},
                                           TReLoginCase{LOGIN_VERSION_TOO_OLD, false},
                                           TReLoginCase{LOGIN_ALREADY_IN, true},
                                           TReLoginCase{LOGIN_MAINTENANCE, true}));

TEST_F(ClientAppTest, SitePagesOpenWithTheSystemsDefaultHandler)
{
    TShellRecorder shell;
    // Each call opens one site page. The shell recorder must see them in call order, and none of
    // them contacts the server.
    FClient.RegUser();
    FClient.FindPassword();
    FClient.SendIdea();
    FClient.ShowQQBackList();
    EXPECT_EQ(shell.Addresses(),
              (QStringList{FClient.WebURL->RegURL(), FClient.WebURL->FindPasswordURL(),
                           FClient.WebURL->SendIdeaURL(), FClient.WebURL->QQGroupLogURL()}));
    EXPECT_TRUE(FCommunity.Frames().empty());
}

} // namespace
