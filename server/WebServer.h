#pragma once

#include "Store.h"

#include <QString>

#include <functional>
#include <memory>

class TPublisher;
class THttpServer;
struct THttpRequest;
struct THttpResponse;

// Runs a piece of work on the store's thread and waits for it; errors come back to the caller.
using TStoreRunner = std::function<void(const std::function<void(TStore &)> &)>;

// The HTTP side: the published question database under /data/, the question-and-answer site under
// /ask/, the main site (registration, password help, banners) at the root, the forum under /bbs/.
class TWebServer {
public:
    // `requestSeconds`: the deadline for the whole of a request, its headers and its body.
    TWebServer(TStoreRunner store, TPublisher &publisher, QString uploadDir, int requestSeconds);
    ~TWebServer();

    quint16 Listen(const QString &host, quint16 port); // throws std::runtime_error
    void Stop();

    static QString PublishedPath() { return QStringLiteral("/data/DataFile.dat"); }

private:
    void Routes();
    void QuestionList(const THttpRequest &req, THttpResponse &res);
    void QuestionPage(const THttpRequest &req, THttpResponse &res);
    void Register(const THttpRequest &req, THttpResponse &res);
    void SendPass(const THttpRequest &req, THttpResponse &res);
    void PublishedFile(const THttpRequest &req, THttpResponse &res);
    void SharedFileDownload(const THttpRequest &req, THttpResponse &res);

    TStoreRunner FStore;
    TPublisher &FPublisher;
    QString FUploadDir;
    std::unique_ptr<THttpServer> FServer;
};

// Checks a registration form and, when it is sound, adds the member; returns what is wrong.
QStringList RegisterMember(TStore &store, const QMap<QString, QString> &form);
