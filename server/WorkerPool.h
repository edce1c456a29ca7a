#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A few threads for work that must not hold up the thread that serves the connections (password
// checks, page building). Jobs run in the order they were posted.
class TWorkerPool {
public:
    explicit TWorkerPool(int threads);
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool &) = delete;
    TWorkerPool &operator=(const TWorkerPool &) = delete;

    void Post(std::function<void()> job); // dropped once Stop has begun
    void Stop();                          // jobs not yet started are dropped; waits for the rest

private:
    void Run();

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FJobs;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};
