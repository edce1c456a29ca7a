/*
 * Runs the server binary as a child process and talks to it in the ways the tests need.
 * TServerProcess starts it on port 0 and learns the message and HTTP ports by scanning its
 * captured output. It can also restart it on the same ports, send HTTP requests, run the admin
 * subcommand and read memory figures from /proc. TStoreLock holds the SQLite write lock on the
 * server's store while it lives, and TTestClient drives the protocol manager, recording each reply
 * under its protocol code until a test takes it. TLoopbackConnection speaks the NUL-terminated
 * framing over a plain socket bound to a chosen source address, and the free functions hash bytes
 * and count questions in a returned database file.
 */
#include "ServerHarness.h"

#include "protocol/JsonDataUnit.h"
#include "protocol/md5.h"
#include "protocol/ProtocolHeartbeatUnit.h"
#include "protocol/ProtocolLoginUnit.h"

#include <asio.hpp>
#include <httplib.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {
constexpr int StartMs = 15000;

// "listening messages 127.0.0.1:PORT" -> PORT
quint16 PortOf(const QString &output, const QString &what)
{
    // Only a line that starts with "listening ", the name and a space counts; the port is the text
    // after the last colon, and 0 means not logged yet or not a number.
    for (const QString &line : output.split(u'\n')) {
        if (line.startsWith(u"listening "_s + what + u' '))
            return quint16(line.section(u':', -1).trimmed().toUInt());
    }
    return 0;
}
} // namespace

QString TServerProcess::Executable()
{
    return qEnvironmentVariable("TALVIK_BIN_DIR") + u"/talvik-server"_s;
}

TServerProcess::TServerProcess(const QStringList &extraArguments) : FArguments(extraArguments)
{
    // Port 0 lets the system pick free ports; Start reads the ports actually bound from the log.
    Start(u"127.0.0.1:0"_s, u"127.0.0.1:0"_s);
}

void TServerProcess::Start(const QString &listen, const QString &http)
{
    FProcess.Start(Executable(),
                   QStringList{u"--data"_s, DataDir(), u"--listen"_s, listen, u"--http"_s, http}
                       + FArguments,
                   FDir.filePath(u"stdout.txt"_s), FDir.filePath(u"stderr.txt"_s));
    // Cleared so that ports left over from an earlier run cannot count as a successful start.
    FMessagePort = FHttpPort = 0;
    const bool started = PumpUntil(
        [this] {
            const QString out = Log();
            FMessagePort = PortOf(out, u"messages"_s);
            FHttpPort = PortOf(out, u"http"_s);
            // Polling also stops once the process has exited, because its ports would then never
            // appear.
            return (FMessagePort && FHttpPort) || !FProcess.Running();
        },
        StartMs);
    if (started && FMessagePort && FHttpPort)
        return;
    // Records a test failure with the full log but returns normally, leaving any port that was not
    // logged at 0.
    ADD_FAILURE() << "talvik-server did not start: " << Log().toStdString();
}

bool TServerProcess::Restart()
{
    const quint16 messages = FMessagePort;
    const quint16 http = FHttpPort;
    Stop();
    // The same addresses are requested again so clients can reconnect on known ports; a different
    // or missing port, or a failed start, makes Restart return false.
    Start(u"127.0.0.1:%1"_s.arg(messages), u"127.0.0.1:%1"_s.arg(http));
    return FMessagePort == messages && FHttpPort == http;
}

TServerProcess::~TServerProcess()
{
    Stop();
}

int TServerProcess::Stop()
{
    // A process that has already stopped, as on the destructor's call after an explicit Stop, only
    // reports its exit code.
    if (!FProcess.Running())
        return FProcess.ExitCode();
    FProcess.Terminate();
    // Ten seconds are allowed for an orderly exit, then the process is killed and waited on
    // briefly so it is not left behind.
    if (!FProcess.WaitForFinished(10000)) {
        ADD_FAILURE() << "talvik-server did not stop on SIGTERM";
        FProcess.Kill();
        FProcess.WaitForFinished(2000);
    }
    return FProcess.ExitCode();
}

QString TServerProcess::Log() const
{
    QFile out(FDir.filePath(u"stdout.txt"_s));
    QFile err(FDir.filePath(u"stderr.txt"_s));
    out.open(QIODevice::ReadOnly);
    err.open(QIODevice::ReadOnly);
    // stdout comes first, then stderr; a file that cannot be opened reads as empty.
    return QString::fromUtf8(out.readAll() + err.readAll());
}

namespace {
qint64 StatusKiB(qint64 pid, const QByteArray &field)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Matches the name followed by a colon, so a field whose name merely starts the same way
        // is skipped; the value is the first number after the colon, in kB, and -1 means the file
        // or the field is absent.
        if (line.startsWith(QByteArray(field + ':')))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
} // namespace

qint64 TServerProcess::MemoryKiB() const
{
    // VmRSS is the resident size now; VmHWM, read below, is its peak since start or since the last
    // reset.
    return StatusKiB(FProcess.Pid(), "VmRSS");
}

qint64 TServerProcess::PeakMemoryKiB() const
{
    return StatusKiB(FProcess.Pid(), "VmHWM");
}

void TServerProcess::ResetPeakMemory() const
{
    // On Linux, writing 5 to clear_refs resets the peak resident size, so PeakMemoryKiB afterwards
    // measures only what follows.
    QFile clear(u"/proc/%1/clear_refs"_s.arg(FProcess.Pid()));
    EXPECT_TRUE(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1)
        << "cannot reset the peak memory";
}

int TServerProcess::Admin(const QStringList &arguments) const
{
    TChildProcess admin;
    // Returns -1 when the admin run cannot start or takes longer than ten seconds; otherwise it
    // returns the admin run's own exit code.
    if (!admin.Start(Executable(), QStringList{u"admin"_s, u"--data"_s, DataDir()} + arguments,
                     FDir.filePath(u"admin-out.txt"_s), FDir.filePath(u"admin-err.txt"_s))
        || !admin.WaitForFinished(10000))
        return -1;
    return admin.ExitCode();
}

TStoreLock::TStoreLock(const QString &dataDir)
    : FName(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, FName);
    db.setDatabaseName(dataDir + u"/talvik.db"_s);
    EXPECT_TRUE(db.open());
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so the server's writes wait or fail until
    // the destructor rolls back.
    EXPECT_TRUE(QSqlQuery(db).exec(u"BEGIN IMMEDIATE"_s)) << "the store is locked already";
}

TStoreLock::~TStoreLock()
{
    {
        QSqlDatabase db = QSqlDatabase::database(FName);
        QSqlQuery(db).exec(u"ROLLBACK"_s);
        db.close();
    }
    QSqlDatabase::removeDatabase(FName);
}

namespace {
TServerProcess::THttpReply ToReply(const httplib::Result &result)
{
    TServerProcess::THttpReply reply;
    if (!result)
        return reply;
    reply.Status = result->status;
    reply.Body = QByteArray::fromStdString(result->body);
    reply.ContentType = QString::fromStdString(result->get_header_value("Content-Type"));
    reply.ContentLength = QString::fromStdString(result->get_header_value("Content-Length"));
    return reply;
}
} // namespace

TServerProcess::THttpReply TServerProcess::Get(const QString &path) const
{
    httplib::Client client("127.0.0.1", FHttpPort);
    // A five-second read timeout makes a stalled server fail the request instead of hanging the
    // test.
    client.set_read_timeout(5, 0);
    return ToReply(client.Get(path.toStdString()));
}

TServerProcess::THttpReply
TServerProcess::PostForm(const QString &path,
                         const QList<std::pair<QString, QString>> &fields) const
{
    httplib::Client client("127.0.0.1", FHttpPort);
    client.set_read_timeout(5, 0);
    httplib::Params params;
    // httplib::Params is a multimap, so repeated field names are all sent in the form body.
    for (const auto &[name, value] : fields)
        params.emplace(name.toStdString(), value.toStdString());
    return ToReply(client.Post(path.toStdString(), params));
}

TTestClient::TTestClient() : FManager(std::make_unique<TProtocolMagege>())
{
    // Every callback passes its payload to Record with the code of its reply type; WaitFor and
    // TakeAll later pick entries out of FReceived by that code.
    TProtocolMagege &m = *FManager;
    m.SetOnHeartbeat([this](TObject *, const QString &d) { Record(PROTOCOL_HEARTBEAT, d); });
    m.SetOnLogin([this](TObject *, const QString &d) { Record(PROTOCOL_LOGIN, d); });
    m.SetOnDownUserInfo([this](TObject *, const QString &d) { Record(PROTOCOL_DOWNUSERINFO, d); });
    m.SetOnPostQuestion([this](TObject *, const QString &d) { Record(PROTOCOL_POSTQUESTION, d); });
    m.SetOnPostQQUser([this](TObject *, const QString &d) { Record(PROTOCOL_POSTQQUSER, d); });
    m.SetOnPostURL([this](TObject *, const QString &d) { Record(PROTOCOL_POSTURL, d); });
    m.SetOnNotice([this](TObject *, const QString &d) { Record(PROTOCOL_NOTICE, d); });
    m.SetOnAnswerQuestion(
        [this](TObject *, const QString &d) { Record(PROTOCOL_ANSWERQUESTION, d); });
    m.SetOnRequestUploadShareFile(
        [this](TObject *, const QString &d) { Record(PROTOCOL_UPLOADFILE, d); });
    m.SetOnRecMessages([this](TObject *, const QString &d) { Record(PROTOCOL_MESSAGES, d); });
    m.SetOnChagePwd([this](TObject *, const QString &d) { Record(PROTOCOL_CHAGEPWD, d); });
}

TTestClient::~TTestClient() = default;

bool TTestClient::Connect(quint16 port)
{
    return FManager->Connect(u"127.0.0.1"_s, port);
}

void TTestClient::Send(const TBaseProtocolData &request)
{
    FManager->SendData(request.Data());
}

int TTestClient::Login(quint16 port, const QString &user, const QString &password)
{
    if (!Connect(port))
        return 0;
    TProtocolLogin login;
    login.SetUserName(user);
    login.SetPassWord(password);
    Send(login);
    const std::optional<QString> reply = WaitFor(PROTOCOL_LOGIN);
    if (!reply)
        return 0;
    QString md5, url;
    int error = 0;
    // Yields the server's error id from the login reply; 0 stands for no connection, no reply in
    // time, or a reply that did not parse.
    return ParseLoginResult(*reply, md5, url, error) ? error : 0;
}

std::optional<QString> TTestClient::WaitFor(int code, int ms)
{
    const auto arrived = [&] {
        return std::any_of(FReceived.begin(), FReceived.end(),
                           [code](const TReceived &r) { return r.Code == code; });
    };
    // PumpUntil runs events until a matching entry exists or the time runs out.
    if (!PumpUntil(arrived, ms))
        return std::nullopt;
    const auto it = std::find_if(FReceived.begin(), FReceived.end(),
                                 [code](const TReceived &r) { return r.Code == code; });
    // Only the first matching entry is removed; later entries with the same code stay for the next
    // call.
    QString body = it->Body;
    FReceived.erase(it);
    return body;
}

std::vector<QString> TTestClient::TakeAll(int code)
{
    std::vector<QString> bodies;
    // Removes every entry with the code, keeping their order, and leaves all other entries in
    // place.
    for (auto it = FReceived.begin(); it != FReceived.end();) {
        if (it->Code == code) {
            bodies.push_back(it->Body);
            it = FReceived.erase(it);
        } else {
            ++it;
        }
    }
    return bodies;
}

struct TLoopbackConnection::TImpl {
    asio::io_context Io;
    asio::ip::tcp::socket Socket{Io};
    // Bytes read beyond the last complete frame, kept for the next call to Next.
    QByteArray Pending;
    bool Open = false;
};

TLoopbackConnection::TLoopbackConnection(const QString &source, quint16 port)
    : FImpl(std::make_unique<TImpl>())
{
    asio::error_code ec;
    // Each step runs only if the previous one succeeded; binding to the source address with port 0
    // makes the server see that address, and any error leaves the connection closed.
    const asio::ip::address from = asio::ip::make_address(source.toStdString(), ec);
    if (!ec)
        FImpl->Socket.open(asio::ip::tcp::v4(), ec);
    if (!ec)
        FImpl->Socket.bind({from, 0}, ec);
    if (!ec)
        FImpl->Socket.connect({asio::ip::make_address_v4("127.0.0.1"), port}, ec);
    FImpl->Open = !ec;
}

TLoopbackConnection::~TLoopbackConnection() = default;

bool TLoopbackConnection::Connected() const
{
    return FImpl->Open;
}

bool TLoopbackConnection::Send(const QString &message)
{
    // Each message travels as its UTF-8 bytes followed by one NUL, which ends the frame.
    const QByteArray frame = message.toUtf8() + QByteArray(1, '\0');
    asio::error_code ec;
    asio::write(FImpl->Socket, asio::buffer(frame.constData(), size_t(frame.size())), ec);
    return !ec;
}

std::optional<QByteArray> TLoopbackConnection::Next(int ms)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        // A frame already buffered is returned without reading: with Pending holding A, NUL, B the
        // call returns A and keeps B.
        if (const qsizetype end = FImpl->Pending.indexOf('\0'); end >= 0) {
            const QByteArray frame = FImpl->Pending.left(end);
            FImpl->Pending.remove(0, end + 1);
            return frame;
        }
        if (!FImpl->Open || deadline.hasExpired())
            return std::nullopt;
        std::array<char, 16 * 1024> buffer;
        asio::error_code result = asio::error::would_block;
        size_t n = 0;
        FImpl->Socket.async_read_some(asio::buffer(buffer),
                                      [&](const asio::error_code &ec, size_t size) {
                                          result = ec;
                                          n = size;
                                      });
        FImpl->Io.restart();
        // A single read is given at most the time left before the deadline.
        FImpl->Io.run_for(std::chrono::milliseconds(deadline.remainingTime()));
        if (result == asio::error::would_block) { // the read is given up, and waited for
            // The handler refers to the local buffer and result variables, so the cancelled read
            // must run to completion before they go out of scope.
            FImpl->Socket.cancel();
            FImpl->Io.restart();
            FImpl->Io.run();
            return std::nullopt;
        }
        // Any read error, the end of the stream included, marks the connection closed for good.
        if (result) {
            FImpl->Open = false;
            return std::nullopt;
        }
        FImpl->Pending.append(buffer.data(), qsizetype(n));
    }
}

namespace {
// The protocol code of a frame and its body; 0 when it is not a message.
int CodeOf(const QByteArray &frame, QString &body)
{
    int code = 0;
    // Each byte becomes one character, which is enough to read the protocol code.
    return UnpackProtocol(QString::fromLatin1(frame), code, body) ? code : 0;
}
} // namespace

int TLoopbackConnection::Login(const QString &user, const QString &password)
{
    TProtocolLogin login;
    login.SetUserName(user);
    login.SetPassWord(password);
    if (!Send(login.Data()))
        return 0;
    // Frames with other codes are skipped; once Next gives up, the loop ends and 0 is returned.
    while (const std::optional<QByteArray> frame = Next()) {
        QString body, md5, url;
        int error = 0;
        if (CodeOf(*frame, body) == PROTOCOL_LOGIN && ParseLoginResult(body, md5, url, error))
            return error;
    }
    return 0;
}

bool TLoopbackConnection::Heartbeat()
{
    // The heartbeat goes out with no user name set, and any heartbeat reply counts as success.
    if (!Send(TProtocolHeartbeat().Data()))
        return false;
    while (const std::optional<QByteArray> frame = Next()) {
        QString body;
        if (CodeOf(*frame, body) == PROTOCOL_HEARTBEAT)
            return true;
    }
    return false;
}

bool TLoopbackConnection::Closes(int ms)
{
    const QDeadlineTimer deadline(ms);
    // Frames that arrive meanwhile are discarded; only a closed connection makes the result true.
    while (FImpl->Open && !deadline.hasExpired())
        Next(int(deadline.remainingTime()));
    return !FImpl->Open;
}

QString Md5Hex(const QByteArray &bytes)
{
    Md5Hasher hasher;
    hasher.Update(bytes.constData(), size_t(bytes.size()));
    return Md5ToHex(hasher.Final());
}

int PublishedQuestionCount(const QByteArray &databaseFile, const QString &titleToFind, bool *found)
{
    // The bytes go to a temporary file because SQLite opens a database by path; -1 means that
    // writing, opening or counting failed.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"DataFile.dat"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(databaseFile) != databaseFile.size())
        return -1;
    file.close();
    const QString name = QUuid::createUuid().toString();
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(u"SELECT COUNT(*) FROM T_LocalQuestion"_s) && q.next())
                count = q.value(0).toInt();
            // found is written only when the database opened; otherwise it keeps its earlier
            // value.
            if (found) {
                QSqlQuery t(db);
                t.prepare(u"SELECT 1 FROM T_LocalQuestion WHERE F_Title = ?"_s);
                t.addBindValue(titleToFind);
                *found = t.exec() && t.next();
            }
        }
        // Closed inside the scope, so no handle remains when removeDatabase runs.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}
