/*
 * Runs every store call on a single worker thread that owns its own TStore. The constructor opens
 * the store on that thread through RunHere. Run queues a job and blocks until it has run, Post
 * queues one without waiting, and Stop closes the store as a job before it stops the thread.
 * Failures cross threads as text from FailureOf and come back to the caller as std::runtime_error.
 */
#include "StoreWorker.h"

#include <future>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

std::optional<QString> FailureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"unknown error"_s;
    }
    return std::nullopt;
}

namespace {
TStore &Open(const std::unique_ptr<TStore> &store)
{
    if (!store)
        throw EStoreError(u"TStoreWorker"_s, QSqlError(u"the store is closed"_s));
    return *store;
}
} // namespace

TStoreWorker::TStoreWorker(const QString &dataDir, std::chrono::milliseconds busyWait,
                           TStore::TAccess access)
{
    RunHere([&] {
        FThreadId = std::this_thread::get_id();
        FStore = std::make_unique<TStore>(dataDir, busyWait, access);
    });
}

TStoreWorker::~TStoreWorker()
{
    Stop();
}

void TStoreWorker::RunHere(const std::function<void()> &work)
{
    // A call made on the worker's own thread runs at once, because queueing it and waiting would
    // block the thread on a job it could never reach.
    if (std::this_thread::get_id() == FThreadId) {
        work();
        return;
    }
    // The job owns the promise: a job the stopped thread drops breaks it instead of leaving the
    // caller waiting.
    auto done = std::make_shared<std::promise<std::optional<QString>>>();
    std::future<std::optional<QString>> finished = done->get_future();
    // `work` is captured by reference, which holds because this caller waits on the future before
    // returning.
    FThread.Post([&work, done = std::move(done)] { done->set_value(FailureOf(work)); });
    std::optional<QString> failure;
    try {
        failure = finished.get();
    } catch (const std::future_error &) {
        failure = u"the store's thread has stopped"_s;
    }
    if (failure)
        throw std::runtime_error(failure->toStdString());
}

void TStoreWorker::Post(TJob job)
{
    // The job looks up the store only when it runs, so a job queued after Stop meets the
    // closed-store error instead of a null pointer.
    FThread.Post([this, job = std::move(job)] { job(Open(FStore)); });
}

void TStoreWorker::Run(const TJob &job)
{
    RunHere([&] { job(Open(FStore)); });
}

void TStoreWorker::Stop()
{
    try {
        // Closing is itself a job, so it runs after everything posted before it. A second Stop
        // finds the thread gone, and that runtime_error is swallowed.
        RunHere([this] { FStore.reset(); });
    } catch (const std::runtime_error &) { // stopped before
    }
    FThread.Stop();
}
