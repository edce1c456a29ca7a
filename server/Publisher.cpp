/*
 * Builds the published question file and hands its bytes to readers; the file is a SQLite database
 * of question types and one index row per question. MarkDirty sets a flag that the background
 * thread started by Start waits on. That thread calls PublishNow, which reads the source through
 * the given reader, builds the file under a .new name, renames it over the published one, and
 * swaps in the in-memory copy that Current returns. FLock guards the flag, the stop request and
 * the current file; FBuildLock keeps two builds from sharing the .new path.
 */
#include "Publisher.h"

#include "data/QuestionDataSchema.h"
#include "platform/core/SqlStatement.h"
#include "protocol/md5.h"
#include "ServerLog.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QUuid>

#include <chrono>
#include <filesystem>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// After every build, failed or not, the thread pauses this long before the next one, so a burst of
// MarkDirty calls costs a single rebuild.
constexpr auto MinimumGap = std::chrono::milliseconds(300);

void Fill(QSqlDatabase &db, const TPublishSource &source)
{
    const QString label = u"TPublisher.Build"_s;
    QuestionDataSchema::Create(db);
    // All rows go in under one transaction, so an error thrown before Commit leaves no partial
    // table contents.
    SqlStatement::TTransaction transaction(db, label);
    QSqlQuery type = SqlStatement::Prepare(
        db, label, u"INSERT INTO T_QuestionType (F_QTypeID, F_QTypeName) VALUES (?, ?)"_s);
    for (const TQuestionType &t : source.Types) {
        type.addBindValue(t.Id);
        type.addBindValue(t.Name);
        SqlStatement::Exec(type, label);
    }
    QSqlQuery question = SqlStatement::Prepare(
        db, label,
        u"INSERT INTO T_LocalQuestion (F_Title, F_TypeId, F_URL, F_User, F_Date, F_IsPost, F_QuestionID) "
        "VALUES (?, ?, ?, ?, ?, 1, ?)"_s);
    for (const TQuestion &q : source.Questions) {
        question.addBindValue(q.Title);
        question.addBindValue(q.TypeId);
        // Each question points at a page named from its id, so question 42 gets 42.html.
        question.addBindValue(QString(QString::number(q.Id) + u".html"_s));
        question.addBindValue(q.NickName);
        question.addBindValue(q.Date);
        question.addBindValue(q.Id);
        SqlStatement::Exec(question, label);
    }
    QuestionDataSchema::AnchorPages(db);
    transaction.Commit();
}
} // namespace

TPublisher::TPublisher(const QString &dataDir, TSourceReader reader)
    : FFilePath(QDir(dataDir).filePath(u"published/DataFile.dat"_s)), FReader(std::move(reader))
{
    QDir().mkpath(QDir(dataDir).filePath(u"published"_s));
}

TPublisher::~TPublisher()
{
    Stop();
}

void TPublisher::Build(const QString &path, const TPublishSource &source)
{
    // Removing any leftover first means a half-built file from an earlier failed build never gets
    // rows added to it.
    QFile::remove(path);
    // A uniquely named connection per build keeps this build from taking over another connection
    // registered with Qt.
    const QString name = u"talvik-publish-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(path);
        try {
            if (!db.open())
                throw std::runtime_error("cannot create " + path.toStdString());
            Fill(db, source);
        } catch (...) {
            db.close();
            // The handle is reset before removeDatabase, because Qt expects no QSqlDatabase object
            // to still refer to a connection it removes.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void TPublisher::PublishNow()
{
    std::lock_guard build(FBuildLock);
    const TPublishSource source = FReader();
    const QString temporary = FFilePath + u".new"_s;
    Build(temporary, source);
    QFile file(temporary);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + temporary.toStdString());
    TPublishedFile published;
    published.Bytes = std::make_shared<const QByteArray>(file.readAll());
    file.close();
    published.Md5 = Md5ToHex(Md5OfFile(temporary));
    published.QuestionCount = int(source.Questions.size());
    std::filesystem::rename(temporary.toStdString(), FFilePath.toStdString()); // atomic replacement
    // The previous file is let go after the lock, by our own code: a reader may still hold a copy,
    // and its last reference must drop where ThreadSanitizer sees the count (Qt's own is not).
    TPublishedFile previous;
    {
        std::lock_guard lock(FLock);
        previous = std::exchange(FCurrent, published);
    }
    ServerLog::Line(u"published %1 questions, %2 bytes, md5 %3"_s.arg(published.QuestionCount)
                        .arg(published.Bytes->size())
                        .arg(published.Md5));
}

void TPublisher::Start()
{
    std::lock_guard lock(FLock);
    FStopping = false;
    // A second Start while the thread runs only clears the stop flag; after Stop has joined the
    // thread, Start launches a new one.
    if (!FThread.joinable())
        FThread = std::thread([this] { Run(); });
}

void TPublisher::MarkDirty()
{
    std::lock_guard lock(FLock);
    FDirty = true;
    FWake.notify_one();
}

void TPublisher::Stop()
{
    {
        std::lock_guard lock(FLock);
        FStopping = true;
        FWake.notify_one();
    }
    if (FThread.joinable())
        FThread.join();
}

TPublishedFile TPublisher::Current() const
{
    std::lock_guard lock(FLock);
    return FCurrent;
}

void TPublisher::Run()
{
    std::unique_lock lock(FLock);
    for (;;) {
        // Stop wakes this wait. With no pending change the loop returns, but a change that is
        // still pending is published once more before exit.
        FWake.wait(lock, [this] { return FDirty || FStopping; });
        if (!FDirty)
            return;
        FDirty = false;
        lock.unlock();
        bool failed = false;
        try {
            PublishNow();
        } catch (const std::exception &error) {
            failed = true;
            ServerLog::Line(u"publishing failed: %1"_s.arg(QString::fromLocal8Bit(error.what())));
        }
        lock.lock();
        // A build that fails during shutdown is not retried, so Stop is not held up by repeated
        // failures.
        if (failed && FStopping)
            return;
        FDirty = FDirty || failed; // try again after the pause
        // Only Stop ends this pause early; a MarkDirty during it just sets the flag, and the flag
        // is picked up on the next round.
        if (!FStopping)            // let changes gather before the next build
            FWake.wait_for(lock, MinimumGap, [this] { return FStopping; });
    }
}
