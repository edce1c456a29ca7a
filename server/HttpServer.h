#pragma once

#include "WorkerPool.h"

#include <asio.hpp>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct THttpRequest {
    std::string Method;
    std::string Target;               // as sent, for the log
    std::string Path;                 // decoded, without the query
    std::vector<std::string> Matches; // the route's pattern groups; [0] is the whole path
    std::multimap<std::string, std::string> Params; // query and form fields, decoded
    std::map<std::string, std::string> Headers;     // names in lower case
    QByteArray Body;
    QString RemoteAddress;

    QString Param(const std::string &name) const; // the first value; empty when missing
    std::string Header(const std::string &lowerName) const;
};

struct THttpResponse {
    int Status = 200;
    std::vector<std::pair<std::string, std::string>> Headers;
    QByteArray Body;
    std::shared_ptr<const QByteArray> SharedBody; // sent as it is, without a copy
    QString FilePath;                             // sent from the file, a piece at a time
    qint64 FileSize = 0;

    void SetContent(QByteArray body, const std::string &type);
    void SetShared(std::shared_ptr<const QByteArray> body, const std::string &type);
    void SetFile(const QString &path, qint64 size, const std::string &type);
    void SetHeader(const std::string &name, const std::string &value); // replaces
    std::string Header(const std::string &name) const;
    void Redirect(const std::string &location);
    bool HasBody() const;
    qint64 BodySize() const;
};

// A small HTTP/1.1 server on one Asio thread. Waiting costs no thread: a request is read in full
// (headers and body, within one deadline) before a worker builds its answer, so clients that send
// slowly, or not at all, hold only their own connection, and only until the deadline. One address
// holds a bounded number of connections; a body over the limit is refused as soon as its declared
// length or its next chunk would pass the limit, before it is read.
class THttpServer {
public:
    struct TLimits {
        std::chrono::seconds RequestTime{10}; // a request's headers and body, or the wait for it
        std::chrono::seconds WriteStall{30};  // an answer the client takes nothing of this long
        qsizetype MaxHead = 16 * 1024;
        qsizetype MaxBody = 64 * 1024;
        int PerAddress = 64;
        int MaxConnections = 512;
        int Workers = 8;
    };
    using THandler = std::function<void(const THttpRequest &, THttpResponse &)>;
    // Runs after every handler and after a failed one: common headers, pages for empty errors.
    using TFinisher = std::function<void(const THttpRequest &, THttpResponse &)>;
    using TFailure = std::function<void(THttpResponse &, const QString &what)>;
    using TLogger = std::function<void(const THttpRequest &, const THttpResponse &)>;

    explicit THttpServer(TLimits limits);
    ~THttpServer();
    THttpServer(const THttpServer &) = delete;
    THttpServer &operator=(const THttpServer &) = delete;

    // `pattern` must match the whole decoded path. HEAD is answered by the GET route.
    void Route(const std::string &method, const std::string &pattern, THandler handler);
    void SetFinisher(TFinisher finisher) { FFinisher = std::move(finisher); }
    void SetFailure(TFailure failure) { FFailure = std::move(failure); }
    void SetLogger(TLogger logger) { FLogger = std::move(logger); }

    quint16 Listen(const QString &host, quint16 port); // throws std::runtime_error
    void Stop();

private:
    class TConnection;
    friend class TConnection;

    struct TRoute {
        std::string Method;
        std::regex Pattern;
        THandler Handler;
    };

    void Accept();
    THttpResponse Respond(THttpRequest &request) const; // on a worker
    void Remove(const std::shared_ptr<TConnection> &connection);

    TLimits FLimits;
    std::vector<TRoute> FRoutes;
    TFinisher FFinisher;
    TFailure FFailure;
    TLogger FLogger;
    asio::io_context FIo;
    asio::executor_work_guard<asio::io_context::executor_type> FWork;
    asio::ip::tcp::acceptor FAcceptor;
    asio::steady_timer FRetry;
    std::set<std::shared_ptr<TConnection>> FConnections;
    std::map<std::string, int> FPerAddress;
    TWorkerPool FWorkers;
    std::thread FThread;
};
