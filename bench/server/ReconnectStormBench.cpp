// 200 members logged in to a real talvik-server on loopback; the server is stopped and started
// again on the same ports and data. Each member comes back as the client does: pauses of 1 s,
// 2 s, 4 s, … from the reconnection policy, with its jitter or without. Reports the time from
// the server's return until all 200 are logged in again, and the peak rate of connections the
// server accepted (the most in any 100 ms, per second).
#include "client/ReconnectBackoff.h"
#include "platform/core/AnsiCodePage.h"
#include "protocol/JsonDataUnit.h"
#include "protocol/ProtocolLoginUnit.h"
#include "support/WebRegistration.h"

#include <asio.hpp>
#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using TClock = std::chrono::steady_clock;

namespace {
constexpr int Members = 200;
constexpr int MembersPerAddress = 20; // the server admits 32 connections from one address

QString Member(int i)
{
    return u"storm%1"_s.arg(i, 3, 10, QChar(u'0'));
}

// talvik-server over a temporary data directory; started again on the ports it first chose.
class TRestartableServer {
public:
    TRestartableServer() { Start(u"127.0.0.1:0"_s, u"127.0.0.1:0"_s); }
    ~TRestartableServer() { Stop(); }

    bool Restart()
    {
        const quint16 messages = MessagePort;
        const quint16 http = HttpPort;
        Stop();
        Start(u"127.0.0.1:%1"_s.arg(messages), u"127.0.0.1:%1"_s.arg(http));
        return MessagePort == messages && HttpPort == http;
    }
    void Stop()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(15000))
            FProcess.kill();
        FProcess.waitForFinished(2000);
    }

    quint16 MessagePort = 0;
    quint16 HttpPort = 0;

private:
    void Start(const QString &listen, const QString &http)
    {
        MessagePort = HttpPort = 0;
        const QString out = FDir.filePath(u"out.txt"_s);
        QFile::remove(out);
        FProcess.setStandardOutputFile(out);
        FProcess.setStandardErrorFile(FDir.filePath(u"err.txt"_s));
        FProcess.start(
            QString::fromUtf8(TALVIK_SERVER_EXECUTABLE),
            {u"--data"_s, FDir.filePath(u"data"_s), u"--listen"_s, listen, u"--http"_s, http});
        for (const QDeadlineTimer deadline(15000);
             !deadline.hasExpired() && (!MessagePort || !HttpPort);) {
            FProcess.waitForFinished(5);
            QFile file(out);
            file.open(QIODevice::ReadOnly);
            for (const QByteArray &line : file.readAll().split('\n')) {
                const quint16 port = quint16(line.mid(line.lastIndexOf(':') + 1).toUInt());
                if (line.startsWith("listening messages "))
                    MessagePort = port;
                else if (line.startsWith("listening http "))
                    HttpPort = port;
            }
        }
    }

    QTemporaryDir FDir;
    QProcess FProcess;
};

// What the members saw, on the one thread that runs them.
struct TStorm {
    std::vector<TClock::time_point> Accepted; // every connection the server took
    std::vector<TClock::time_point> LoggedIn; // every successful login
    std::atomic<int> LoggedInCount{0};        // the same, for the thread that waits
    long Refused = 0;                         // connections that found nobody
    long Failures = 0;                        // logins refused
};

// A member's client reduced to its connection: logs in, and after a loss tries again after the
// pauses of the reconnection policy.
class TStormMember : public std::enable_shared_from_this<TStormMember> {
public:
    TStormMember(asio::io_context &io, int index, const asio::ip::tcp::endpoint &server,
                 bool jitter, TStorm &storm)
        : FSocket(io), FTimer(io), FIndex(index), FServer(server), FStorm(storm),
          FBackoff(jitter ? TReconnectBackoff::TJitter() : [] { return 0.0; })
    {}

    void Connect()
    {
        asio::error_code ignored;
        FSocket.close(ignored);
        FSocket.open(asio::ip::tcp::v4(), ignored);
        const auto source = asio::ip::make_address_v4(
            0x7F000101u + asio::ip::address_v4::uint_type(FIndex / MembersPerAddress));
        FSocket.bind({source, 0}, ignored);
        FSocket.async_connect(FServer, [self = shared_from_this()](const asio::error_code &ec) {
            if (ec) {
                ++self->FStorm.Refused;
                self->Retry();
                return;
            }
            self->FStorm.Accepted.push_back(TClock::now());
            self->LogIn();
        });
    }

private:
    void Retry()
    {
        FTimer.expires_after(std::chrono::milliseconds(FBackoff.NextPauseMs()));
        FTimer.async_wait([self = shared_from_this()](const asio::error_code &ec) {
            if (!ec)
                self->Connect();
        });
    }
    void LogIn()
    {
        TProtocolLogin login;
        login.SetUserName(Member(FIndex));
        login.SetPassWord(u"stormpass1"_s);
        auto frame = std::make_shared<QByteArray>(login.Data().toUtf8() + QByteArray(1, '\0'));
        asio::async_write(FSocket, asio::buffer(frame->constData(), size_t(frame->size())),
                          [frame](const asio::error_code &, size_t) {});
        FPending.clear();
        Read();
    }
    void Read()
    {
        asio::async_read_until(
            FSocket, asio::dynamic_buffer(FPending), '\0',
            [self = shared_from_this()](const asio::error_code &ec, size_t n) {
                if (ec) { // the server went away: as the client's connection loss
                    if (ec != asio::error::operation_aborted)
                        self->Retry();
                    return;
                }
                self->Arrived(QByteArray(self->FPending.data(), qsizetype(n - 1)));
                self->FPending.erase(0, n);
                self->Read();
            });
    }
    void Arrived(const QByteArray &frame)
    {
        int code = 0;
        QString body;
        if (!UnpackProtocol(AnsiCodePage::ToUnicode(frame), code, body) || code != PROTOCOL_LOGIN)
            return;
        QString md5, url;
        int error = 0;
        if (ParseLoginResult(body, md5, url, error) && error == LOGIN_OK) {
            FBackoff.Reset();
            FStorm.LoggedIn.push_back(TClock::now());
            ++FStorm.LoggedInCount;
        } else {
            ++FStorm.Failures;
        }
    }

    asio::ip::tcp::socket FSocket;
    asio::steady_timer FTimer;
    int FIndex;
    asio::ip::tcp::endpoint FServer;
    TStorm &FStorm;
    TReconnectBackoff FBackoff;
    std::string FPending;
};

// The most events in any window of `window`, as a rate per second.
double PeakPerSecond(std::vector<TClock::time_point> times, TClock::duration window)
{
    std::sort(times.begin(), times.end());
    size_t most = 0;
    for (size_t first = 0, last = 0; last < times.size(); ++last) {
        while (times[last] - times[first] >= window)
            ++first;
        most = std::max(most, last - first + 1);
    }
    return double(most) / std::chrono::duration<double>(window).count();
}

void BM_ReconnectStorm(benchmark::State &state)
{
    const bool jitter = state.range(0) != 0;
    for (auto _ : state) {
        TRestartableServer server;
        if (!server.MessagePort
            || !RegisterMembers(server.HttpPort, Members, Member, "stormpass1")) {
            state.SkipWithError("the server did not start or refused the members");
            return;
        }
        asio::io_context io;
        TStorm storm;
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"),
                                               server.MessagePort);
        for (int i = 0; i < Members; ++i)
            std::make_shared<TStormMember>(io, i, endpoint, jitter, storm)->Connect();
        std::thread members([&] { io.run(); });
        const auto reach = [&storm](int count) {
            for (const QDeadlineTimer deadline(120000);
                 !deadline.hasExpired() && storm.LoggedInCount < count;)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        reach(Members);
        const TClock::time_point stopped = TClock::now();
        const bool back = storm.LoggedInCount == Members && server.Restart();
        const TClock::time_point returned = TClock::now(); // listening again
        if (back)
            reach(2 * Members);
        io.stop();
        members.join();
        std::vector<TClock::time_point> again;
        for (const TClock::time_point at : storm.LoggedIn)
            if (at >= stopped)
                again.push_back(at);
        std::vector<TClock::time_point> accepted;
        for (const TClock::time_point at : storm.Accepted)
            if (at >= stopped)
                accepted.push_back(at);
        std::sort(again.begin(), again.end());
        state.counters["first_logins"] = double(storm.LoggedIn.size() - again.size());
        state.counters["logged_in_again"] = double(again.size());
        state.counters["all_back_s"] =
            again.size() == Members ? std::chrono::duration<double>(again.back() - returned).count()
                                    : -1;
        state.counters["peak_accepts_per_s"] =
            PeakPerSecond(accepted, std::chrono::milliseconds(100));
        state.counters["refused_connects"] = double(storm.Refused);
        state.counters["failed_logins"] = double(storm.Failures);
        if (!back)
            state.SkipWithError("the server did not get its ports again");
    }
}
BENCHMARK(BM_ReconnectStorm)
    ->ArgName("jitter")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
