/*
 * Runs a cpp-httplib server on a loopback port, in its own thread, for tests. GET requests are
 * served from registered handlers or pages, POST bodies are recorded per path, and every request
 * is counted; all these maps live in TState behind one mutex. A held page makes its GET wait on
 * the condition variable until Release or destruction clears the flag, 20 seconds at most. The
 * constructor binds before starting the thread and waits for it to run; the destructor releases
 * held pages, stops the server and joins the thread.
 */
#include "support/LoopbackHttp.h"

#include <QDeadlineTimer>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

struct TPage {
    std::string Body;
    std::string ContentType;
    // While true, a GET of the page waits instead of answering.
    bool Held = false;
};

} // namespace

struct TLoopbackHttp::TState {
    httplib::Server Server;
    std::thread Thread;
    int Port = 0;
    mutable std::mutex Lock;
    std::condition_variable Released;
    std::map<std::string, TPage> Pages;
    std::map<std::string, THandler> Handlers;
    std::map<std::string, int> Requests;
    std::map<std::string, std::vector<std::string>> Posts;

    void Serve(const httplib::Request &request, httplib::Response &response)
    {
        std::unique_lock<std::mutex> lock(Lock);
        // Counted even when the path turns out to be unknown and answers 404.
        ++Requests[request.path];
        if (const auto handler = Handlers.find(request.path); handler != Handlers.end()) {
            // Copied, so the handler stays valid after the lock is released even if Handle
            // replaces it.
            const THandler serve = handler->second;
            lock.unlock(); // a handler may stall on purpose: the other paths go on meanwhile
            serve(request, response);
            return;
        }
        const auto page = Pages.find(request.path);
        if (page == Pages.end()) {
            // An unknown path gets 404 with no body.
            response.status = 404;
            return;
        }
        // wait_for gives the lock up while waiting, so Release and the other paths can run. After
        // 20 seconds the page is served even if it is still held.
        Released.wait_for(lock, std::chrono::seconds(20), [&] { return !page->second.Held; });
        response.set_content(page->second.Body, page->second.ContentType.c_str());
    }
};

TLoopbackHttp::TLoopbackHttp() : FState(std::make_unique<TState>())
{
    TState &state = *FState;
    // The pattern .* matches every path, so Serve decides for each GET.
    state.Server.Get(".*", [&state](const httplib::Request &request, httplib::Response &response) {
        state.Serve(request, response);
    });
    state.Server.Post(".*", [&state](const httplib::Request &request, httplib::Response &response) {
        {
            const std::lock_guard<std::mutex> lock(state.Lock);
            ++state.Requests[request.path];
            state.Posts[request.path].push_back(request.body);
        }
        // Every POST gets the same receipt page, whatever its path.
        response.set_content("<html><body><p id=\"done\">received</p></body></html>",
                             "text/html; charset=utf-8");
    });
    // Short keep-alive, so stopping does not wait for a browser's idle connections.
    state.Server.set_keep_alive_timeout(1);
    // Port 0 is never asked for; bind_to_any_port picks a free port and returns it.
    state.Port = state.Server.bind_to_any_port("127.0.0.1");
    // The socket listens from the bind on: connections wait in its backlog until the thread accepts.
    state.Thread = std::thread([&state] { state.Server.listen_after_bind(); });
    // A stop that comes before the thread runs would be lost and leave it listening for ever.
    const QDeadlineTimer deadline(5000);
    while (!state.Server.is_running() && !deadline.hasExpired())
        std::this_thread::yield();
}

TLoopbackHttp::~TLoopbackHttp()
{
    {
        // Held flags are cleared before stop, so requests waiting on a held page end and stop and
        // join are not kept waiting.
        const std::lock_guard<std::mutex> lock(FState->Lock);
        for (auto &page : FState->Pages)
            page.second.Held = false;
    }
    FState->Released.notify_all();
    FState->Server.stop();
    FState->Thread.join();
}

int TLoopbackHttp::Port() const
{
    return FState->Port;
}

QString TLoopbackHttp::Url(const std::string &Path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2")
        .arg(FState->Port)
        .arg(QString::fromStdString(Path));
}

void TLoopbackHttp::Page(const std::string &Path, std::string Body, std::string ContentType)
{
    const std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Pages[Path] = TPage{std::move(Body), std::move(ContentType), false};
}

void TLoopbackHttp::HeldPage(const std::string &Path, std::string Body)
{
    const std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Pages[Path] = TPage{std::move(Body), "text/html; charset=utf-8", true};
}

void TLoopbackHttp::Release(const std::string &Path)
{
    {
        const std::lock_guard<std::mutex> lock(FState->Lock);
        FState->Pages[Path].Held = false;
    }
    FState->Released.notify_all();
}

void TLoopbackHttp::Handle(const std::string &Path, THandler Handler)
{
    const std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Handlers[Path] = std::move(Handler);
}

int TLoopbackHttp::Requests(const std::string &Path) const
{
    const std::lock_guard<std::mutex> lock(FState->Lock);
    const auto found = FState->Requests.find(Path);
    // A path never requested counts 0.
    return found == FState->Requests.end() ? 0 : found->second;
}

std::vector<std::string> TLoopbackHttp::Posts(const std::string &Path) const
{
    const std::lock_guard<std::mutex> lock(FState->Lock);
    const auto found = FState->Posts.find(Path);
    // The list is returned as a copy, so the caller can use it after the lock is released.
    return found == FState->Posts.end() ? std::vector<std::string>{} : found->second;
}
