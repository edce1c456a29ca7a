#include "MessageServer.h"

#include "Listener.h"
#include "MessageHandler.h"
#include "ServerLog.h"

#include "platform/core/Json.h"

#include <array>
#include <deque>

using namespace Qt::StringLiterals;

QString EndpointText(const asio::ip::tcp::endpoint &endpoint)
{
    const QString host = QString::fromStdString(endpoint.address().to_string());
    return (endpoint.address().is_v6() ? u"["_s + host + u"]"_s : host) + u":"_s
           + QString::number(endpoint.port());
}

class TSession : public TSessionLink, public std::enable_shared_from_this<TSession> {
public:
    TSession(asio::ip::tcp::socket socket, const asio::ip::tcp::endpoint &peer,
             TMessageServer &server)
        : FSocket(std::move(socket)), FIdle(server.FIo), FDelay(server.FIo), FServer(server)
    {
        FPeer = EndpointText(peer);
        FPeerHost = QString::fromStdString(peer.address().to_string());
        asio::error_code ec;
        const auto local = FSocket.local_endpoint(ec);
        FLocalHost = EndpointText(local).section(u':', 0, -2);
    }

    void Start()
    {
        ServerLog::Line(u"%1 connected"_s.arg(FPeer));
        ArmIdle();
        ReadMore();
    }

    void SendFrame(const QByteArray &frame) override { Queue(frame); }
    QString Peer() const override { return FPeer; }
    QString LocalHost() const override { return FLocalHost; }
    QString PeerHost() const override { return FPeerHost; }

    void Defer(std::chrono::milliseconds delay, std::function<void(TResume)> start,
               std::function<void()> finish) override
    {
        FDeferred = true;
        auto resume = [self = shared_from_this(), finish = std::move(finish)] {
            if (self->FClosed)
                return;
            self->FDeferred = false;
            self->Guarded(u"frame"_s, [&] {
                finish();
                self->TakeFrames();
            });
        };
        auto begin = [self = shared_from_this(), start = std::move(start),
                      resume = std::move(resume)] {
            if (!start) {
                resume();
                return;
            }
            // Handed on, not copied: the other thread keeps nothing of this connection once done.
            auto handBack = std::make_shared<std::function<void()>>(resume);
            start([&io = self->FServer.FIo, handBack] {
                asio::post(io, std::exchange(*handBack, nullptr));
            });
        };
        if (delay.count() <= 0 && start) {
            begin();
            return;
        }
        FDelay.expires_after(delay); // even a zero delay, so that `finish` comes after this frame
        FDelay.async_wait([begin](const asio::error_code &ec) {
            if (!ec)
                begin();
        });
    }

    std::chrono::steady_clock::duration Silence() const override
    {
        return FDeferred ? std::chrono::steady_clock::duration::zero()
                         : std::chrono::steady_clock::now() - FHeard;
    }

    // Safe from any handler, this session's or another's: the pending read and timer keep the
    // session alive until their handlers have seen the close.
    void Close(const QString &why) override
    {
        if (FClosed)
            return;
        FClosed = true;
        asio::error_code ec;
        FSocket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        FSocket.close(ec);
        FIdle.cancel();
        FDelay.cancel();
        if (FMode == TMode::Messages)
            FServer.FHandler.Closed(*this);
        FTransfer.reset();
        ServerLog::Line(u"%1 closed: %2"_s.arg(FPeer, why));
        FServer.Remove(shared_from_this());
    }

private:
    enum class TMode { Undecided, Messages, Transfer };

    // Nothing a connection sends may end the server: what escapes a handler is logged with its
    // label and ends this one connection.
    template <typename Body>
    void Guarded(const QString &label, Body &&body)
    {
        QString failure;
        try {
            body();
            return;
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failure = u"unknown failure"_s;
        }
        ServerLog::Line(u"%1 %2 failed: %3"_s.arg(FPeer, label, failure));
        Close(u"failed: "_s + failure);
    }

    void ArmIdle()
    {
        FIdle.expires_after(FServer.FLimits.Idle);
        FIdle.async_wait([self = shared_from_this()](const asio::error_code &ec) {
            if (!ec)
                self->Close(u"silent too long"_s);
        });
    }

    // Frames already read wait for their turn or for a deferred answer: read no more until then.
    bool Held() const { return FDeferred || FTurnPosted || FAwaitingReader; }

    void ReadMore()
    {
        if (FReading || FClosed)
            return;
        FReading = true;
        FSocket.async_read_some(asio::buffer(FReadBuffer),
                                [self = shared_from_this()](const asio::error_code &ec, size_t n) {
                                    self->FReading = false;
                                    if (self->FClosed)
                                        return;
                                    if (ec) {
                                        self->Close(ec == asio::error::eof
                                                        ? u"by the peer"_s
                                                        : QString::fromStdString(ec.message()));
                                        return;
                                    }
                                    self->ArmIdle();
                                    self->Guarded(u"read"_s, [&] {
                                        self->Consume(self->FReadBuffer.data(), qsizetype(n));
                                    });
                                    if (!self->Held())
                                        self->ReadMore();
                                });
    }

    void Consume(const char *data, qsizetype size)
    {
        if (FMode == TMode::Transfer) {
            Feed(data, size);
            return;
        }
        FPending.append(data, size);
        if (FMode == TMode::Undecided)
            Decide();
        if (FMode != TMode::Messages) {
            CheckPendingSize();
            return;
        }
        if (QByteArrayView(data, size).contains('\0'))
            FHeard = std::chrono::steady_clock::now();
        TakeFrames();
    }

    void CheckPendingSize()
    {
        if (!FClosed && FPending.size() > FServer.FLimits.MaxFrame)
            Close(u"frame larger than %1 bytes"_s.arg(FServer.FLimits.MaxFrame));
    }

    // The first terminator tells: a zero byte ends a message frame; a first line holding a JSON
    // object with a code below 10000 is the transfer's first message. Any other first line is part
    // of a message frame (a line break inside one of its strings), and only the zero byte counts.
    void Decide()
    {
        for (; FScan < FPending.size(); ++FScan) {
            const char ch = FPending.at(FScan);
            if (ch == '\0') {
                FMode = TMode::Messages;
                FScan = 0;
                return;
            }
            if (ch == '\n' && !FFirstLineSeen) {
                FFirstLineSeen = true;
                if (IsTransferLine(FPending.left(FScan))) {
                    FMode = TMode::Transfer;
                    FTransfer =
                        std::make_unique<TTransferConversation>(FServer.FTransfer, FPeerHost);
                    const QByteArray pending = std::exchange(FPending, {});
                    Feed(pending.constData(), pending.size());
                    return;
                }
            }
        }
    }

    static bool IsTransferLine(QByteArray line)
    {
        if (line.endsWith('\r'))
            line.chop(1);
        TJsonObject message;
        return TJsonObject::TryParse(QString::fromUtf8(line), message) && message.IsObject()
               && message.GetInt(u"protocol"_s) < 10000;
    }

    // A turn takes a few frames, then lets the other connections' turns come first: a burst on one
    // connection adds little to the replies of the others.
    void TakeFrames()
    {
        qsizetype start = 0;
        bool drained = false;
        for (int taken = 0; !FClosed && !FDeferred; ++taken) {
            const qsizetype end = FPending.indexOf('\0', qMax(start, FScan));
            if (end < 0) {
                drained = true;
                break;
            }
            if (taken == FramesPerTurn) {
                NextTurn();
                break;
            }
            if (FQueuedBytes > ReplyBacklog) { // the next frames wait until the client reads
                FAwaitingReader = true;
                break;
            }
            FServer.FHandler.HandleFrame(*this, FPending.mid(start, end - start));
            start = end + 1;
        }
        FPending.remove(0, start);
        FScan = drained ? FPending.size() : 0; // the rest holds no zero byte, or may hold some
        if (drained) {
            CheckPendingSize();
            ReadMore();
        }
    }

    void NextTurn()
    {
        FTurnPosted = true;
        asio::post(FServer.FIo, [self = shared_from_this()] {
            self->FTurnPosted = false;
            if (!self->FClosed)
                self->Guarded(u"frame"_s, [&] { self->TakeFrames(); });
        });
    }

    void Feed(const char *data, qsizetype size) { Report(FTransfer->Feed(data, size)); }

    // A file the transfer received whole is listed on a store thread, and the transfer goes on
    // (this connection's later bytes wait) when that is done.
    void Report(const QByteArray &replies)
    {
        if (!FTransfer->LastEvent().isEmpty())
            ServerLog::Line(u"%1 transfer %2"_s.arg(FPeer, FTransfer->LastEvent()));
        if (!replies.isEmpty())
            Queue(replies);
        if (FClosed)
            return;
        if (FTransfer->WantsClose()) {
            Close(u"transfer ended: "_s + FTransfer->LastEvent());
            return;
        }
        const std::optional<TTransferConversation::TListing> &file = FTransfer->Listing();
        if (!file)
            return;
        auto failure = std::make_shared<QString>();
        auto list = [&lister = FServer.FTransfer.List, file = *file,
                     failure](const TResume &resume) {
            lister(file, [failure, resume](QString why) {
                *failure = std::move(why);
                resume();
            });
        };
        Defer(std::chrono::milliseconds(0), std::move(list), [self = shared_from_this(), failure] {
            self->Report(self->FTransfer->Listed(*failure));
        });
    }

    void Queue(const QByteArray &bytes)
    {
        if (FClosed)
            return;
        FQueuedBytes += bytes.size();
        FWriteQueue.push_back(bytes);
        if (FQueuedBytes > FServer.FLimits.MaxQueued) {
            Close(u"not reading its replies"_s);
            return;
        }
        if (FWriteQueue.size() == 1)
            WriteNext();
    }

    void WriteNext()
    {
        const QByteArray &front = FWriteQueue.front();
        asio::async_write(FSocket, asio::buffer(front.constData(), size_t(front.size())),
                          [self = shared_from_this()](const asio::error_code &ec, size_t) {
                              if (self->FClosed)
                                  return;
                              if (ec) {
                                  self->Close(QString::fromStdString(ec.message()));
                                  return;
                              }
                              self->FQueuedBytes -= self->FWriteQueue.front().size();
                              self->FWriteQueue.pop_front();
                              if (!self->FWriteQueue.empty())
                                  self->WriteNext();
                              if (self->FAwaitingReader && self->FQueuedBytes <= ReplyBacklog) {
                                  self->FAwaitingReader = false;
                                  self->Guarded(u"frame"_s, [&] { self->TakeFrames(); });
                              }
                          });
    }

    static constexpr int FramesPerTurn = 8;
    static constexpr qsizetype ReplyBacklog = 256 * 1024; // unsent replies before frames wait

    asio::ip::tcp::socket FSocket;
    asio::steady_timer FIdle;
    asio::steady_timer FDelay; // of a deferred answer
    TMessageServer &FServer;
    QString FPeer;
    QString FPeerHost;
    QString FLocalHost;
    std::array<char, 64 * 1024> FReadBuffer{};
    TMode FMode = TMode::Undecided;
    QByteArray FPending;
    qsizetype FScan = 0; // FPending before this holds no terminator still to act on
    bool FFirstLineSeen = false;
    std::chrono::steady_clock::time_point FHeard = std::chrono::steady_clock::now(); // a frame came
    bool FReading = false;
    bool FDeferred = false;       // a frame's answer comes from a worker or after a delay
    bool FTurnPosted = false;     // the next frames wait behind the other connections' turns
    bool FAwaitingReader = false; // the next frames wait until the client takes its replies
    std::unique_ptr<TTransferConversation> FTransfer;
    std::deque<QByteArray> FWriteQueue;
    qsizetype FQueuedBytes = 0;
    bool FClosed = false;
};

TMessageServer::TMessageServer(asio::io_context &io, TMessageHandler &handler,
                               TTransferConversation::TEnvironment transfer, TLimits limits)
    : FIo(io), FAcceptor(io), FRetry(io), FHandler(handler), FTransfer(std::move(transfer)),
      FLimits(limits)
{}

TMessageServer::~TMessageServer() = default;

asio::ip::tcp::endpoint TMessageServer::Listen(const QString &host, quint16 port)
{
    OpenListener(FAcceptor, host, port, "messages");
    Accept();
    return FAcceptor.local_endpoint();
}

void TMessageServer::Accept()
{
    FAcceptor.async_accept([this](const asio::error_code &ec, asio::ip::tcp::socket socket) {
        if (ec) {
            if (ec == asio::error::operation_aborted || !FAcceptor.is_open())
                return;
            // A transient failure (out of descriptors, a reset) must not stop the port.
            FRetry.expires_after(std::chrono::milliseconds(100));
            FRetry.async_wait([this](const asio::error_code &wait) {
                if (!wait)
                    Accept();
            });
            return;
        }
        Admit(std::move(socket));
        Accept();
    });
}

// The connection is closed at once: the protocol has no word for "too many", and whoever opens
// that many connections from one address is not a member's client.
void TMessageServer::Admit(asio::ip::tcp::socket socket)
{
    asio::error_code ec;
    const asio::ip::tcp::endpoint peer = socket.remote_endpoint(ec);
    const std::string address = peer.address().to_string();
    int &held = FPerAddress[address];
    if (held >= FLimits.PerAddress) {
        ServerLog::Line(
            u"%1 refused: %2 connections from this address"_s.arg(EndpointText(peer)).arg(held));
        socket.close(ec);
        return;
    }
    ++held;
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    auto session = std::make_shared<TSession>(std::move(socket), peer, *this);
    FSessions.insert(session);
    session->Start();
}

void TMessageServer::Remove(const std::shared_ptr<TSession> &session)
{
    const auto it = FPerAddress.find(session->PeerHost().toStdString());
    if (it != FPerAddress.end() && --it->second <= 0)
        FPerAddress.erase(it);
    FSessions.erase(session);
}

void TMessageServer::Stop()
{
    asio::error_code ec;
    FAcceptor.close(ec);
    FRetry.cancel();
    const auto sessions = FSessions; // Close removes from the set
    for (const auto &session : sessions)
        session->Close(u"server stopping"_s);
}
