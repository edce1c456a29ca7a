// A burst of 20,000 new-question announcements from a server on loopback, stored as the main
// window stores them, into a member's database of 100,000 questions: how long the event loop
// (the window, the heartbeat) goes without a turn while they arrive.
#include "QuestionDataGenerator.h"

#include "client/ClientAppUnit.h"
#include "data/ProgramObjects.h"
#include "data/uQuestionData.h"
#include "platform/core/AnsiCodePage.h"
#include "platform/core/ProgramDir.h"
#include "protocol/JsonDataUnit.h"
#include "protocol/md5.h"
#include "protocol/ProtocolPostQuestionUnit.h"
#include "support/ScriptedCommunity.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Number of notices in the burst. It is also the count that handled must reach before the clock
// stops, so every notice is waited for, whether or not it parses.
constexpr int Announcements = 20'000;
// Rows generated before login, so each AddQuestion in the burst writes into a database of this
// size rather than an empty one.
constexpr int LocalQuestions = 100'000;

// Throws on a failed open or a short write, so a missing config or link file stops the benchmark
// during setup instead of leaving Login to fail later.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// One notice of type 1 as the server sends it, each with a title and an address of its own.
QByteArray Burst()
{
    // Each notice is encoded and followed by a '\0' terminator, and all of them are joined into
    // one buffer that the server thread writes in a single call. The record travels as JSON text
    // in "content", which the event handler turns back into a question with ParseQuestionRecord.
    QByteArray bytes;
    for (int i = 1; i <= Announcements; ++i) {
        TJsonObject record;
        record.Put(u"title"_s, u"新问题 %1：线程里怎样更新界面"_s.arg(i));
        record.Put(u"classification"_s, 54 + i % 12);
        // The url and questionid both come from 900000 + i, so each announcement is distinct: i =
        // 1 gives question/900001.html with id 900001.
        record.Put(u"url"_s, u"question/%1.html"_s.arg(900000 + i));
        // The nickname cycles on i % 500, so 500 names each appear 40 times across the 20,000
        // notices.
        record.Put(u"nickname"_s, u"会员%1"_s.arg(i % 500));
        record.Put(u"questionid"_s, 900000 + i);
        record.Put(u"date"_s, u"2031-05-06 07:08:09"_s);
        TJsonObject notice;
        notice.Put(u"type"_s, 1);
        notice.Put(u"title"_s, record.GetStr(u"title"_s));
        notice.Put(u"content"_s, record.ToText());
        bytes += AnsiCodePage::FromUnicode(Envelope(10006, notice)) + '\0';
    }
    return bytes;
}

// Opens its own connection, named "count". The inner scope destroys the QSqlDatabase handle before
// removeDatabase runs. Returns -1 when the query yields no row, and 0 when the file cannot be
// opened.
int StoredQuestions(const QString &file)
{
    int count = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"count"_s);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(u"SELECT count(*) FROM T_LocalQuestion"_s, db);
            count = query.next() ? query.value(0).toInt() : -1;
        }
    }
    QSqlDatabase::removeDatabase(u"count"_s);
    return count;
}

void BM_AnnouncementBurst(benchmark::State &state)
{
    QTemporaryDir dir;
    // Every file the client reads is under the temporary directory from here on; the override is
    // cleared at the end of the function.
    ProgramDir::SetOverride(dir.path());
    TProgramObjects objects;
    QDir(dir.path()).mkpath(u"Data"_s);
    const QString dataFile = dir.path() + u"/Data/DataFile.dat"_s;
    // The database is generated before the link file names it and before its digest is taken
    // below.
    QuestionDataGenerator::Generate(dataFile, {LocalQuestions, 5'000, true});
    WriteFile(dir.path() + u"/QuestionData.udl"_s,
              "[oledb]\r\nProvider=SQLite;Data Source=Data/DataFile.dat\r\n");

    TCommunity community;
    // The digest of the freshly generated file goes into the scripted login reply, so the reply
    // matches the local database.
    const QString md5 = Md5ToHex(Md5OfFile(dataFile));
    // Only requests of this protocol get an answer; every other request gets an empty list,
    // meaning no reply.
    community.SetScript([&](int protocol, const TJsonObject &) -> QStringList {
        if (protocol != 10001)
            return {};
        return {Envelope(10001, u"{\"errorid\":1000000,\"questiondatamd5\":\""_s + md5
                                    + u"\",\"questiondataurl\":\"\"}"_s)};
    });
    // Points the client at the scripted community's port on loopback; it must exist before Login
    // is called.
    WriteFile(dir.path() + u"/Config.dat"_s,
              u"[Server]\nhost=127.0.0.1\nPort=%1\n"_s.arg(community.Port()).toUtf8());
    // The burst is built outside the timed loop, so encoding is not counted.
    const QByteArray burst = Burst();

    TQuestionData data;
    TClientApp client;
    int handled = 0;
    // Every type-1 notice increments handled, even when parsing fails, so the wait still ends. The
    // "stored" counter shows how many rows were really added.
    client.SetOnNoticeEvent([&](TObject *, int type, const QString &, const QString &content) {
        if (type != 1)
            return;
        TProtocolPostQuestion record;
        int id = 0;
        if (ParseQuestionRecord(content, &record))
            data.AddQuestion(record, id, false);
        ++handled;
    });
    bool loggedIn = false;
    client.SetOnLoginEvent([&](TObject *, int) { loggedIn = true; });
    client.Login(u"alice"_s, u"secret"_s);
    // Pumps the event loop in slices of at most 5 ms until the login event has fired.
    while (!loggedIn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Counted after login, so "stored" reflects only rows the burst added.
    const int before = StoredQuestions(dataFile);

    for (auto _ : state) {
        handled = 0;
        qint64 longestPauseNs = 0;
        QElapsedTimer sinceTurn;
        QTimer ticker; // a turn of the event loop every millisecond when nothing holds it
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        // Each tick records the gap since the previous turn and restarts the clock. With a 1 ms
        // interval, a recorded 40 ms means the loop was held for about 40 ms.
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
            longestPauseNs = std::max(longestPauseNs, sinceTurn.nsecsElapsed());
            sinceTurn.start();
        });
        QElapsedTimer total;
        total.start();
        sinceTurn.start();
        ticker.start();
        // The server writes on its own thread, so the main thread is free to turn the event loop
        // while the data arrives.
        std::thread server([&] { community.Write(1, burst); });
        while (handled < Announcements)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Taken before the final processEvents, so the time covers only the arrivals.
        const double seconds = double(total.nsecsElapsed()) / 1e9;
        QCoreApplication::processEvents(); // the last writes are committed on the next turn
        ticker.stop();
        // The gap after the last tick is counted too, so a block at the very end still shows.
        longestPauseNs = std::max(longestPauseNs, sinceTurn.nsecsElapsed());
        server.join();
        // Manual time is used because UseManualTime is set at registration.
        state.SetIterationTime(seconds);
        state.counters["longest_pause_ms"] = double(longestPauseNs) / 1e6;
    }
    // The size includes the '\0' terminators.
    state.counters["burst_MB"] = double(burst.size()) / 1e6;
    state.counters["stored"] = StoredQuestions(dataFile) - before;
    ProgramDir::SetOverride({});
}

BENCHMARK(BM_AnnouncementBurst)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace
