#pragma once

#include "Store.h"
#include "WorkerPool.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// What `work` threw, as text; nothing when it ran through. Work done for another thread reports
// its failure so, not as the exception object: libstdc++ frees a shared exception through a count
// ThreadSanitizer cannot see, and the callers only want the text anyway.
std::optional<QString> FailureOf(const std::function<void()> &work);

// A thread of its own with its own connection to the store, so that a store another process holds
// locked keeps only this thread waiting. Jobs run in the order they were posted.
class TStoreWorker {
public:
    using TJob = std::function<void(TStore &)>;

    // Opens the store on the worker's thread; throws what opening it throws.
    TStoreWorker(const QString &dataDir, std::chrono::milliseconds busyWait,
                 TStore::TAccess access);
    ~TStoreWorker();
    TStoreWorker(const TStoreWorker &) = delete;
    TStoreWorker &operator=(const TStoreWorker &) = delete;

    void Post(TJob job); // a job that throws answers for itself; the worker only logs it
    // Runs `job` and waits for it; its failure comes back as std::runtime_error.
    void Run(const TJob &job);
    // Runs what was posted so far, then closes the store; later jobs find it closed.
    void Stop();

private:
    void RunHere(const std::function<void()> &work);

    std::unique_ptr<TStore> FStore; // touched on the worker's thread only
    std::thread::id FThreadId;
    TWorkerPool FThread{1};
};
