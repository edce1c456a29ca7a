// Load on talvik-server: 200 members log in over loopback, then each sends heartbeats and now and
// then a question, waiting for each reply before the next request, for a bounded time (30 s, or
// TALVIK_LOAD_SECONDS). Reports replies per second, the slowest reply, the server's peak memory,
// and whether every stored post reached the published question database.
#include "platform/core/AnsiCodePage.h"
#include "protocol/JsonDataUnit.h"
#include "protocol/ProtocolHeartbeatUnit.h"
#include "protocol/ProtocolLoginUnit.h"
#include "protocol/ProtocolPostQuestionUnit.h"
#include "support/WebRegistration.h"

#include <asio.hpp>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using TClock = std::chrono::steady_clock;

namespace {
constexpr int Clients = 200;
constexpr int PostEvery = 20; // one request in this many is a new question
constexpr int SeededQuestions = 300;

int LoadSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("TALVIK_LOAD_SECONDS");
    return seconds > 0 ? qMin(seconds, 120) : 30;
}

QString UserName(int i)
{
    return u"load%1"_s.arg(i, 3, 10, QChar(u'0'));
}

// The server process, on ephemeral loopback ports over a temporary data directory.
class TServer {
public:
    TServer()
    {
        FProcess.setStandardOutputFile(FDir.filePath(u"out.txt"_s));
        FProcess.setStandardErrorFile(FDir.filePath(u"err.txt"_s));
        const QString other = qEnvironmentVariable("TALVIK_SERVER");
        FProcess.start(other.isEmpty() ? QString::fromUtf8(TALVIK_SERVER_EXECUTABLE) : other,
                       {u"--data"_s, FDir.filePath(u"data"_s), u"--seed"_s, u"demo"_s,
                        u"--listen"_s, u"127.0.0.1:0"_s, u"--http"_s, u"127.0.0.1:0"_s, u"--log"_s,
                        FDir.filePath(u"server.log"_s)});
        for (const QDeadlineTimer deadline(15000);
             !deadline.hasExpired() && (!MessagePort || !HttpPort);) {
            FProcess.waitForFinished(20);
            QFile out(FDir.filePath(u"out.txt"_s));
            out.open(QIODevice::ReadOnly);
            for (const QByteArray &line : out.readAll().split('\n')) {
                const quint16 port = quint16(line.mid(line.lastIndexOf(':') + 1).toUInt());
                if (line.startsWith("listening messages "))
                    MessagePort = port;
                else if (line.startsWith("listening http "))
                    HttpPort = port;
            }
        }
    }
    ~TServer()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(15000))
            FProcess.kill();
        FProcess.waitForFinished(2000);
        const QString keep =
            qEnvironmentVariable("TALVIK_LOAD_LOG"); // where to keep the server's log
        if (!keep.isEmpty()) {
            QFile::remove(keep);
            QFile::copy(FDir.filePath(u"server.log"_s), keep);
        }
    }

    double PeakMiB() const
    {
        QFile status(u"/proc/%1/status"_s.arg(FProcess.processId()));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
        return 0;
    }

    double CpuSeconds() const // user and system time of the server so far
    {
        QFile stat(u"/proc/%1/stat"_s.arg(FProcess.processId()));
        stat.open(QIODevice::ReadOnly);
        const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
        return (fields.value(11).toDouble() + fields.value(12).toDouble())
               / double(sysconf(_SC_CLK_TCK));
    }

    QString DataDir() const { return FDir.filePath(u"data"_s); }

    quint16 MessagePort = 0;
    quint16 HttpPort = 0;

private:
    QTemporaryDir FDir;
    QProcess FProcess;
};

struct TTotals {
    long Replies = 0;
    long Posts = 0;
    long PostsStored = 0;
    long Notices = 0;
    long LoggedIn = 0;
    long Failures = 0;
    double SlowestMs = 0;
    double SlowestLoginMs = 0;
    TClock::time_point AllIn; // when the last member was logged in
    long RepliesBeforeAllIn = 0;
};

// One member's connection: a request, its reply, the next request.
class TLoadClient : public std::enable_shared_from_this<TLoadClient> {
public:
    TLoadClient(asio::io_context &io, int index, TTotals &totals, TClock::time_point end)
        : FSocket(io), FIndex(index), FTotals(totals), FEnd(end)
    {}

    // From 127.0.1.x, twenty members an address: the server admits only so many connections from
    // one address.
    void Start(const asio::ip::tcp::endpoint &server)
    {
        asio::error_code bound;
        FSocket.open(asio::ip::tcp::v4(), bound);
        FSocket.bind(
            {asio::ip::make_address_v4(0x7F000101u + asio::ip::address_v4::uint_type(FIndex / 20)),
             0},
            bound);
        FSocket.async_connect(server, [self = shared_from_this()](const asio::error_code &ec) {
            if (ec) {
                ++self->FTotals.Failures;
                return;
            }
            TProtocolLogin login;
            login.SetUserName(UserName(self->FIndex));
            login.SetPassWord(u"loadpass1"_s);
            self->Request(PROTOCOL_LOGIN, login.Data());
            self->Read();
        });
    }

private:
    void Request(int code, const QString &text)
    {
        FAwaiting = code;
        FSent = TClock::now();
        auto frame = std::make_shared<QByteArray>(text.toUtf8() + QByteArray(1, '\0'));
        asio::async_write(FSocket, asio::buffer(frame->constData(), size_t(frame->size())),
                          [self = shared_from_this(), frame](const asio::error_code &ec, size_t) {
                              if (ec)
                                  ++self->FTotals.Failures;
                          });
    }

    void Next()
    {
        if (TClock::now() >= FEnd) {
            asio::error_code ignored;
            FSocket.close(ignored);
            return;
        }
        if (++FCount % PostEvery == 0) {
            TProtocolPostQuestion post;
            post.SetTitle(u"负载测试问题&nbsp;%1-%2"_s.arg(FIndex).arg(FCount));
            post.SetContent(u"第&nbsp;%1&nbsp;个请求。<br>\n内容。"_s.arg(FCount));
            post.SetClassification(59);
            post.SetMarks(30);
            ++FTotals.Posts;
            Request(PROTOCOL_POSTQUESTION, post.Data());
        } else {
            TProtocolHeartbeat heartbeat;
            heartbeat.SetUserName(UserName(FIndex));
            Request(PROTOCOL_HEARTBEAT, heartbeat.Data());
        }
    }

    void Read()
    {
        FSocket.async_read_some(asio::buffer(FBuffer), [self = shared_from_this()](
                                                           const asio::error_code &ec, size_t n) {
            if (ec)
                return;
            self->FPending.append(self->FBuffer.data(), qsizetype(n));
            for (qsizetype end; (end = self->FPending.indexOf('\0')) >= 0;) {
                self->Arrived(self->FPending.left(end));
                self->FPending.remove(0, end + 1);
            }
            self->Read();
        });
    }

    void Arrived(const QByteArray &frame)
    {
        int code = 0;
        QString body;
        if (!UnpackProtocol(AnsiCodePage::ToUnicode(frame), code, body))
            return;
        if (code == PROTOCOL_NOTICE)
            ++FTotals.Notices;
        if (code != FAwaiting)
            return;
        const double ms = std::chrono::duration<double, std::milli>(TClock::now() - FSent).count();
        if (code == PROTOCOL_LOGIN)
            FTotals.SlowestLoginMs = std::max(FTotals.SlowestLoginMs, ms);
        else if (FTotals.LoggedIn == Clients && FSent >= FTotals.AllIn) // behind no login
            FTotals.SlowestMs = std::max(FTotals.SlowestMs, ms);
        ++FTotals.Replies;
        if (code == PROTOCOL_LOGIN) {
            QString md5, url;
            int error = 0;
            if (!ParseLoginResult(body, md5, url, error) || error != 1000000) {
                ++FTotals.Failures;
                return;
            }
            if (++FTotals.LoggedIn == Clients) {
                FTotals.AllIn = TClock::now();
                FTotals.RepliesBeforeAllIn = FTotals.Replies;
            }
        } else if (code == PROTOCOL_POSTQUESTION) {
            QString url;
            int localId = 0, questionId = 0;
            if (ParsePostQuestionResult(body, url, localId, questionId))
                ++FTotals.PostsStored;
        }
        Next();
    }

    asio::ip::tcp::socket FSocket;
    int FIndex;
    TTotals &FTotals;
    TClock::time_point FEnd;
    std::array<char, 64 * 1024> FBuffer{};
    QByteArray FPending;
    int FAwaiting = 0;
    int FCount = 0;
    TClock::time_point FSent;
};

// Rows of the published database once it has caught up with `expected` (bounded wait).
int PublishedCount(quint16 httpPort, int expected)
{
    int count = -1;
    for (const QDeadlineTimer deadline(30000); !deadline.hasExpired() && count != expected;
         QThread::msleep(200)) {
        httplib::Client web("127.0.0.1", httpPort);
        const auto reply = web.Get("/data/DataFile.dat");
        if (!reply || reply->status != 200)
            continue;
        QTemporaryDir dir;
        QFile file(dir.filePath(u"DataFile.dat"_s));
        file.open(QIODevice::WriteOnly);
        file.write(reply->body.data(), qint64(reply->body.size()));
        file.close();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"published"_s);
            db.setDatabaseName(file.fileName());
            QSqlQuery q(db);
            if (db.open() && q.exec(u"SELECT COUNT(*) FROM T_LocalQuestion"_s) && q.next())
                count = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(u"published"_s);
    }
    return count;
}

void BM_ServerLoad(benchmark::State &state)
{
    for (auto _ : state) {
        TServer server;
        if (!server.MessagePort
            || !RegisterMembers(server.HttpPort, Clients, UserName, "loadpass1")) {
            state.SkipWithError("the server did not start or refused the members");
            return;
        }
        asio::io_context io;
        TTotals totals;
        const double cpuBefore = server.CpuSeconds();
        const auto start = TClock::now();
        const auto end = start + std::chrono::seconds(LoadSeconds());
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"),
                                               server.MessagePort);
        for (int i = 0; i < Clients; ++i)
            std::make_shared<TLoadClient>(io, i, totals, end)->Start(endpoint);
        io.run_for(std::chrono::seconds(LoadSeconds() + 10));
        const double cpu = server.CpuSeconds() - cpuBefore;
        const int expected = SeededQuestions + int(totals.PostsStored);
        const int published = PublishedCount(server.HttpPort, expected);

        state.counters["clients_logged_in"] = double(totals.LoggedIn);
        const double steady = std::chrono::duration<double>(end - totals.AllIn).count();
        state.counters["replies_per_s"] =
            double(totals.Replies - totals.RepliesBeforeAllIn) / steady;
        state.counters["all_logged_in_s"] =
            std::chrono::duration<double>(totals.AllIn - start).count();
        state.counters["slowest_login_ms"] = totals.SlowestLoginMs;
        state.counters["notices_per_s"] = double(totals.Notices) / steady;
        state.counters["slowest_reply_ms"] =
            totals.SlowestMs; // heartbeats and posts once all are in
        state.counters["server_peak_MiB"] = server.PeakMiB();
        state.counters["server_cpu_s"] = cpu;
        state.counters["posts_stored"] = double(totals.PostsStored);
        state.counters["published_questions"] = published;
        state.counters["failures"] = double(totals.Failures);
        if (published != expected)
            state.SkipWithError("the published database lacks stored posts");
    }
}
BENCHMARK(BM_ServerLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int AbuseSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("TALVIK_ABUSE_SECONDS");
    return seconds > 0 ? qMin(seconds, 120) : 10;
}

QByteArray Frame(const QString &text)
{
    return text.toUtf8() + QByteArray(1, '\0');
}

QByteArray LoginFrame(const QString &user, const QString &password)
{
    TProtocolLogin login;
    login.SetUserName(user);
    login.SetPassWord(password);
    return Frame(login.Data());
}

// Frames of one blocking connection, read up to the zero byte.
class TFrameReader {
public:
    explicit TFrameReader(asio::ip::tcp::socket &socket) : FSocket(socket) {}

    std::optional<QByteArray> Next()
    {
        for (;;) {
            const qsizetype end = FPending.indexOf('\0');
            if (end >= 0) {
                QByteArray frame = FPending.left(end);
                FPending.remove(0, end + 1);
                return frame;
            }
            std::array<char, 16 * 1024> buffer;
            asio::error_code ec;
            const size_t n = FSocket.read_some(asio::buffer(buffer), ec);
            if (ec)
                return std::nullopt;
            FPending.append(buffer.data(), qsizetype(n));
        }
    }

private:
    asio::ip::tcp::socket &FSocket;
    QByteArray FPending;
};

int CodeOf(const QByteArray &frame)
{
    int code = 0;
    QString body;
    return UnpackProtocol(AnsiCodePage::ToUnicode(frame), code, body) ? code : 0;
}

// A well-behaved member: logs in, then sends a heartbeat every 20 ms, each after the reply to the
// one before; the round trips in milliseconds.
class THeartbeatProbe {
public:
    bool LogIn(quint16 port, const QString &user = u"demo"_s,
               const QString &password = u"demo123"_s)
    {
        asio::error_code ec;
        FSocket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
        return !ec && Ask(LoginFrame(user, password), PROTOCOL_LOGIN);
    }

    std::vector<double> Run(TClock::time_point end)
    {
        TProtocolHeartbeat heartbeat;
        heartbeat.SetUserName(u"demo"_s);
        const QByteArray frame = Frame(heartbeat.Data());
        std::vector<double> times;
        while (TClock::now() < end) {
            const std::optional<double> ms = Ask(frame, PROTOCOL_HEARTBEAT);
            if (!ms)
                break;
            times.push_back(*ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return times;
    }

    // The round trip of one request, up to the first reply of `code`.
    std::optional<double> Ask(const QByteArray &frame, int code)
    {
        const auto sent = TClock::now();
        asio::error_code ec;
        asio::write(FSocket, asio::buffer(frame.constData(), size_t(frame.size())), ec);
        while (!ec) {
            const std::optional<QByteArray> reply = FReader.Next();
            if (!reply)
                break;
            if (CodeOf(*reply) == code)
                return std::chrono::duration<double, std::milli>(TClock::now() - sent).count();
        }
        return std::nullopt;
    }

private:
    asio::io_context FIo;
    asio::ip::tcp::socket FSocket{FIo};
    TFrameReader FReader{FSocket};
};

void ReportTimes(benchmark::State &state, const char *name, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    state.counters[std::string(name) + "s"] = double(times.size());
    state.counters[std::string(name) + "_median_ms"] = times.empty() ? -1 : times[times.size() / 2];
    state.counters[std::string(name) + "_worst_ms"] = times.empty() ? -1 : times.back();
}

// The abuse benchmarks' start: the server up and the member whose heartbeats are timed logged in;
// false (the benchmark skipped with the reason) otherwise.
bool StartedWithAMember(benchmark::State &state, const TServer &server, THeartbeatProbe &probe)
{
    if (!server.MessagePort) {
        state.SkipWithError("the server did not start");
        return false;
    }
    if (!probe.LogIn(server.MessagePort)) {
        state.SkipWithError("the member could not log in");
        return false;
    }
    return true;
}

// Another connection pipelines logins, 800 at a time, for as long as the server takes them:
// with a wrong password (as a guesser would) or with the right one (no limit applies to those).
void BM_HeartbeatDuringLoginFlood(benchmark::State &state)
{
    const bool rightPassword = state.range(0) != 0;
    for (auto _ : state) {
        TServer server;
        THeartbeatProbe probe;
        if (!StartedWithAMember(state, server, probe))
            return;
        const auto end = TClock::now() + std::chrono::seconds(AbuseSeconds());
        std::atomic<long> answered{0};
        asio::io_context io;
        asio::ip::tcp::socket flood(io);
        asio::error_code ec;
        flood.connect({asio::ip::make_address("127.0.0.1"), server.MessagePort}, ec);
        std::thread replies([&] {
            TFrameReader reader(flood);
            while (const std::optional<QByteArray> frame = reader.Next())
                answered += CodeOf(*frame) == PROTOCOL_LOGIN ? 1 : 0;
        });
        std::thread sender([&] {
            const QByteArray burst =
                LoginFrame(u"admin"_s, rightPassword ? u"admin123"_s : u"guess"_s).repeated(800);
            asio::error_code write;
            while (TClock::now() < end && !write)
                asio::write(flood, asio::buffer(burst.constData(), size_t(burst.size())), write);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the flood under way
        const std::vector<double> times = probe.Run(end);
        flood.shutdown(asio::ip::tcp::socket::shutdown_both, ec); // ends the sender and the reader
        sender.join();
        replies.join();
        flood.close(ec);
        ReportTimes(state, "heartbeat", times);
        state.counters["flood_logins_answered"] = double(answered);
        state.counters["server_peak_MiB"] = server.PeakMiB();
    }
}
BENCHMARK(BM_HeartbeatDuringLoginFlood)
    ->ArgName("right_password")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// 32 HTTP clients each send the start of a request and then a byte a second, reconnecting when
// the server ends them; meanwhile a member's heartbeats and a page a second from another client.
void BM_HeartbeatDuringSlowHttpClients(benchmark::State &state)
{
    constexpr int SlowClients = 32;
    for (auto _ : state) {
        TServer server;
        THeartbeatProbe probe;
        if (!StartedWithAMember(state, server, probe))
            return;
        const auto end = TClock::now() + std::chrono::seconds(AbuseSeconds());
        const asio::ip::tcp::endpoint http(asio::ip::make_address("127.0.0.1"), server.HttpPort);
        std::atomic<long> reconnects{0};
        std::thread slow([&] {
            asio::io_context io;
            std::vector<std::unique_ptr<asio::ip::tcp::socket>> sockets;
            const QByteArray start = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
            const auto open = [&] {
                auto socket = std::make_unique<asio::ip::tcp::socket>(io);
                asio::error_code ec;
                socket->connect(http, ec);
                asio::write(*socket, asio::buffer(start.constData(), size_t(start.size())), ec);
                return socket;
            };
            for (int i = 0; i < SlowClients; ++i)
                sockets.push_back(open());
            while (TClock::now() < end) {
                for (auto &socket : sockets) {
                    asio::error_code ec;
                    asio::write(*socket, asio::buffer("x", 1), ec);
                    if (ec || socket->available(ec) > 0) { // refused or timed out: come back
                        socket = open();
                        ++reconnects;
                    }
                }
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        });
        std::vector<double> pages;
        std::thread pager([&] {
            while (TClock::now() < end) {
                httplib::Client web("127.0.0.1", server.HttpPort);
                web.set_read_timeout(30, 0);
                const auto sent = TClock::now();
                const auto reply = web.Get("/");
                pages.push_back(
                    reply && reply->status == 200
                        ? std::chrono::duration<double, std::milli>(TClock::now() - sent).count()
                        : 1e9);
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the slow clients in place
        const std::vector<double> times = probe.Run(end);
        slow.join();
        pager.join();
        ReportTimes(state, "heartbeat", times);
        ReportTimes(state, "page", pages);
        state.counters["slow_reconnects"] = double(reconnects);
    }
}
BENCHMARK(BM_HeartbeatDuringSlowHttpClients)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Another process holds the store's write lock for 5 s, as an operator command can. Meanwhile one
// member posts a question (a write, which waits for the lock) and another member logs in; the
// first member's heartbeats are timed all along.
void BM_HeartbeatDuringStoreLock(benchmark::State &state)
{
    constexpr auto LockTime = std::chrono::seconds(5);
    for (auto _ : state) {
        TServer server;
        THeartbeatProbe probe, writer, late;
        httplib::Client web("127.0.0.1", server.HttpPort);
        const httplib::Params form = {{"username", "lockwait"},
                                      {"nickname", "lockwait"},
                                      {"password", "lockwait1"},
                                      {"password2", "lockwait1"},
                                      {"email", "lockwait@load.invalid"}};
        if (!StartedWithAMember(state, server, probe)
            || !writer.LogIn(server.MessagePort, u"admin"_s, u"admin123"_s)
            || !web.Post("/users/reg.asp", form)) {
            state.SkipWithError("the members could not log in or register");
            return;
        }
        const QString connection = u"bench-lock"_s;
        std::optional<double> postMs, loginMs;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
            db.setDatabaseName(server.DataDir() + u"/talvik.db"_s);
            if (!db.open() || !QSqlQuery(db).exec(u"BEGIN IMMEDIATE"_s)) {
                state.SkipWithError("cannot lock the store");
                return;
            }
            const auto end = TClock::now() + LockTime;
            std::thread post([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                TProtocolPostQuestion question;
                question.SetTitle(u"锁住的时候提问"_s);
                question.SetContent(u"内容"_s);
                question.SetClassification(59);
                postMs = writer.Ask(Frame(question.Data()), PROTOCOL_POSTQUESTION);
            });
            std::thread login([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                const auto sent = TClock::now();
                if (late.LogIn(server.MessagePort, u"lockwait"_s, u"lockwait1"_s))
                    loginMs =
                        std::chrono::duration<double, std::milli>(TClock::now() - sent).count();
            });
            const std::vector<double> times = probe.Run(end);
            QSqlQuery(db).exec(u"ROLLBACK"_s);
            db.close();
            post.join();
            login.join();
            ReportTimes(state, "heartbeat", times);
        }
        QSqlDatabase::removeDatabase(connection);
        state.counters["post_reply_ms"] = postMs.value_or(-1);
        state.counters["other_login_ms"] = loginMs.value_or(-1);
    }
}
BENCHMARK(BM_HeartbeatDuringStoreLock)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace
