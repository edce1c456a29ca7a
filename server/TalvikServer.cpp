/*
 * Builds and runs the whole server. Start opens a writer and a reader store worker and the
 * publisher, reads the last notice id, starts the io thread, builds the message handler and port
 * on that thread, and then opens the web server. A timer on the io thread asks the reader for new
 * notices every two seconds and brings them back to the io thread to send. Stop takes things down
 * in the order its comment gives and is also run by the destructor.
 */
#include "TalvikServer.h"

#include "DemoSeed.h"
#include "MessageHandler.h"
#include "MessageServer.h"
#include "Publisher.h"
#include "ServerLog.h"
#include "WebServer.h"

#include <QDir>

#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
constexpr auto NoticePoll = std::chrono::seconds(2);

bool IsWildcard(const QString &host)
{
    return host == u"0.0.0.0"_s || host == u"::"_s;
}

QString HostForUrl(const QString &host)
{
    // An IPv6 literal such as "::1" becomes "[::1]" so that ":port" can follow it, while a name,
    // an IPv4 address or an already bracketed host is left as it is.
    return host.contains(u':') && !host.startsWith(u'[') ? u"["_s + host + u"]"_s : host;
}
} // namespace

TTalvikServer::TTalvikServer(TServerOptions options)
    : FOptions(std::move(options)), FWire(FOptions.Ascii), FWork(asio::make_work_guard(FIo)),
      FSignals(FIo, SIGINT, SIGTERM), FNoticeTimer(FIo)
{}

TTalvikServer::~TTalvikServer()
{
    Stop();
}

void TTalvikServer::RunOnStore(const std::function<void(TStore &)> &work)
{
    if (!FWriter)
        throw EStoreError(u"TTalvikServer.RunOnStore"_s, QSqlError(u"the store is closed"_s));
    FWriter->Run(work);
}

QString TTalvikServer::QuestionDataUrl(const QString &localHost) const
{
    // A wildcard listen address is not one a client can connect to, so the URL uses the local host
    // of the session that asks instead.
    const QString host = IsWildcard(FOptions.HttpHost) ? localHost : HostForUrl(FOptions.HttpHost);
    return u"http://%1:%2"_s.arg(host).arg(FHttpPort) + TWebServer::PublishedPath();
}

// The writer opens the store first: it creates what a new store lacks, which the reader may not.
void TTalvikServer::OpenStore()
{
    const std::chrono::milliseconds busyWait(FOptions.BusyMs);
    FWriter =
        std::make_unique<TStoreWorker>(FOptions.DataDir, busyWait, TStore::TAccess::ReadWrite);
    FReader = std::make_unique<TStoreWorker>(FOptions.DataDir, busyWait, TStore::TAccess::ReadOnly);
    // Seeding runs on the writer and is waited for before the publisher exists, so the first
    // publish already sees the seeded questions.
    if (FOptions.Seed == u"demo"_s) {
        bool seeded = false;
        FWriter->Run([&](TStore &store) { seeded = DemoSeed::Seed(store); });
        ServerLog::Line(seeded ? u"seeded the demo community"_s
                               : u"demo community already there"_s);
    }
    FPublisher = std::make_unique<TPublisher>(FOptions.DataDir, [this] {
        TPublishSource source;
        FReader->Run([&](TStore &store) {
            source.Types = store.QuestionTypes();
            source.Questions = store.QuestionIndex();
        });
        return source;
    });
    FPublisher->PublishNow();
}

void TTalvikServer::OpenOnIoThread(qint64 lastNoticeId)
{
    FHandler = std::make_unique<TMessageHandler>(
        *FReader, *FWriter, *FPublisher, FWire,
        [this](const TSessionLink &link) { return QuestionDataUrl(link.LocalHost()); },
        lastNoticeId, std::chrono::seconds(FOptions.TakeoverSeconds));
    TTransferConversation::TEnvironment transfer;
    transfer.UploadDir = QDir(FOptions.DataDir).filePath(u"uploads"_s);
    transfer.Expected = [this](const QString &host) { return FHandler->UploadExpected(host); };
    transfer.Uploader = [this](const QString &host, const QString &fileName, qint64 size) {
        return FHandler->UploadOwner(host, fileName, size);
    };
    transfer.List = [this](const TTransferConversation::TListing &file,
                           const std::function<void(QString)> &done) {
        // The listing is queued on the writer without waiting, and `done` is called on the
        // writer's thread with an empty string on success or the failure text.
        FWriter->Post([file = file, done = done](TStore &store) mutable {
            QString failure = FailureOf([&] {
                                  store.AddSharedFile(file.User, file.FileName, file.Size);
                              }).value_or(QString());
            file = {}; // nothing of the connection's stays here once it goes on
            // std::exchange empties `done` before calling it, so the job keeps no hold on the
            // callback once it has answered.
            std::exchange(done, nullptr)(std::move(failure));
        });
    };
    TMessageServer::TLimits limits;
    limits.Idle = std::chrono::seconds(FOptions.IdleSeconds);
    FMessages = std::make_unique<TMessageServer>(FIo, *FHandler, transfer, limits);
    FMessageAddress = EndpointText(FMessages->Listen(FOptions.ListenHost, FOptions.ListenPort));
    FSignals.async_wait([this](const asio::error_code &ec, int signal) {
        if (!ec) {
            ServerLog::Line(u"signal %1: stopping"_s.arg(signal));
            // async_wait fires once and is not renewed, so FSignalled is set at most once, and
            // WaitForSignal returns on it.
            FSignalled.set_value();
        }
    });
    PollNotices();
}

// The notices are read on the reader and sent on the io thread, which alone knows who is in.
void TTalvikServer::PollNotices()
{
    FNoticeTimer.expires_after(NoticePoll);
    FNoticeTimer.async_wait([this](const asio::error_code &ec) {
        if (ec || FStopping)
            return;
        // The last notice id is read on the io thread, where the handler lives, and then handed to
        // the reader by value.
        FReader->Post([this, after = FHandler->LastNoticeId()](TStore &store) {
            QList<TNotice> notices;
            // A failed read still posts an empty list back, so the poll goes on rescheduling
            // itself.
            if (const auto failure = FailureOf([&] { notices = store.NoticesAfter(after); }))
                ServerLog::Line(u"notice poll failed: "_s + *failure);
            asio::post(FIo, [this, notices = std::move(notices)] {
                // After Stop has set FStopping, nothing is sent and no further poll is scheduled,
                // so no callback outlives the handler.
                if (FStopping)
                    return;
                FHandler->SendNewNotices(notices);
                PollNotices();
            });
        });
    });
}

void TTalvikServer::Start()
{
    OpenStore();
    qint64 lastNoticeId = 0;
    // The id is read before the io thread starts, so that the handler begins by sending only
    // notices added after that point.
    RunOnStore([&](TStore &store) { lastNoticeId = store.LastNoticeId(); });
    FIoThread = std::thread([this] { FIo.run(); });
    std::promise<std::optional<QString>> opened;
    std::future<std::optional<QString>> result = opened.get_future();
    // The handler and message port are built on the io thread, and Start blocks on the future so
    // that a failure to listen is thrown from Start itself. The lambda holds `opened` by
    // reference, which is sound because result.get() waits for it.
    asio::post(FIo, [&] { opened.set_value(FailureOf([&] { OpenOnIoThread(lastNoticeId); })); });
    if (const std::optional<QString> failure = result.get())
        throw std::runtime_error(failure->toStdString());
    FPublisher->Start();
    FWeb = std::make_unique<TWebServer>(
        [this](const std::function<void(TStore &)> &work) { RunOnStore(work); }, *FPublisher,
        QDir(FOptions.DataDir).filePath(u"uploads"_s), FOptions.HttpSeconds);
    FHttpPort = FWeb->Listen(FOptions.HttpHost, FOptions.HttpPort);
    FHttpAddress = HostForUrl(FOptions.HttpHost) + u":"_s + QString::number(FHttpPort);
}

void TTalvikServer::WaitForSignal()
{
    FSignalled.get_future().wait();
}

// The order matters: what posts store work stops before the workers, and the workers finish what
// they hold while the io thread still takes their answers.
void TTalvikServer::Stop()
{
    // Without a joinable io thread, either Start never launched it or Stop has already joined it,
    // so only the workers may be left to close.
    if (!FIoThread.joinable()) {
        FReader.reset();
        FWriter.reset();
        return;
    }
    if (FWeb)
        FWeb->Stop();
    // Stopping the timers and the message port is posted because they and FStopping belong to the
    // io thread.
    asio::post(FIo, [this] {
        FStopping = true;
        FNoticeTimer.cancel();
        asio::error_code ignored;
        FSignals.cancel(ignored);
        if (FMessages)
            FMessages->Stop();
    });
    if (FPublisher)
        FPublisher->Stop();
    // Each worker finishes the jobs already queued, and any notice poll among them still posts its
    // result to the io thread, where FStopping drops it.
    FReader->Stop();
    FWriter->Stop();
    // The handler and message server are reset on the io thread only once both workers have
    // stopped, so no worker callback can still reach them. Resetting the work guard then lets
    // run() return once its queue is empty.
    asio::post(FIo, [this] {
        FMessages.reset();
        FHandler.reset();
        FWork.reset();
    });
    FIoThread.join();
    FWeb.reset();
    FPublisher.reset();
    FReader.reset();
    FWriter.reset();
    ServerLog::Line(u"stopped"_s);
}
