/*
 * Runs posted jobs on a fixed set of threads started in the constructor. All threads share one
 * queue, one mutex and one condition variable. Post appends a job and wakes one worker. Stop sets
 * the stopping flag, empties the queue, wakes every worker and joins them.
 */
#include "WorkerPool.h"

#include "ServerLog.h"

#include <QString>

using namespace Qt::StringLiterals;

TWorkerPool::TWorkerPool(int threads)
{
    for (int i = 0; i < threads; ++i)
        FThreads.emplace_back([this] { Run(); });
}

TWorkerPool::~TWorkerPool()
{
    Stop();
}

void TWorkerPool::Post(std::function<void()> job)
{
    std::lock_guard lock(FLock);
    if (FStopping)
        return;
    FJobs.push_back(std::move(job));
    // Wakes a single worker, since one job needs only one thread.
    FWake.notify_one();
}

void TWorkerPool::Stop()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(FLock);
        FStopping = true;
        dropped.swap(FJobs); // destroyed outside the lock: a job may own what posts jobs
        FWake.notify_all();
    }
    for (std::thread &thread : FThreads) {
        // The joinable check lets Stop run twice, once explicitly and again from the destructor,
        // without joining a thread twice.
        if (thread.joinable())
            thread.join();
    }
}

void TWorkerPool::Run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(FLock);
            FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
            // The flag is checked first, so a stopping worker never starts a job even if it is
            // woken.
            if (FStopping)
                return;
            // The job leaves the queue under the lock but runs after it is released, so Post and
            // other workers are not held up.
            job = std::move(FJobs.front());
            FJobs.pop_front();
        }
        try {
            job();
        } catch (const std::exception &error) { // a job answers for itself; this is the last net
            ServerLog::Line(u"worker job failed: "_s + QString::fromUtf8(error.what()));
        } catch (...) {
            ServerLog::Line(u"worker job failed"_s);
        }
    }
}
