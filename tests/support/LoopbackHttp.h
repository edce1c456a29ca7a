#pragma once

#include <QString>

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// An HTTP server on 127.0.0.1 and an ephemeral port for tests and benchmarks, serving what the
// caller gives it: fixed pages, held pages (answered only once released, or after 20 s, so a test
// can watch a client while its page is still on the way) and handlers of its own for whatever a
// page cannot say (a body in pieces, a stall, a dropped connection). Every POST is recorded and
// answered with a short page; a path nobody gave is answered 404.
class TLoopbackHttp {
public:
    using THandler = std::function<void(const httplib::Request &, httplib::Response &)>;

    TLoopbackHttp();
    ~TLoopbackHttp();
    TLoopbackHttp(const TLoopbackHttp &) = delete;
    TLoopbackHttp &operator=(const TLoopbackHttp &) = delete;

    int Port() const;
    QString Url(const std::string &Path) const;
    void Page(const std::string &Path, std::string Body,
              std::string ContentType = "text/html; charset=utf-8");
    void HeldPage(const std::string &Path, std::string Body);
    void Release(const std::string &Path);
    // Answers the GETs of Path; runs on one of the server's threads, without the server's lock.
    void Handle(const std::string &Path, THandler Handler);
    int Requests(const std::string &Path) const;
    std::vector<std::string> Posts(const std::string &Path) const;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};
