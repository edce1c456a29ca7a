#include "support/LoopbackServer.h"

#include <asio.hpp>

#include <sys/socket.h>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

namespace {

// FBuffer keeps bytes read beyond what a caller took, so ReadUntil and ReadExactly can follow each
// other on one stream.
class TConnection : public TLoopbackConnection {
public:
    explicit TConnection(asio::ip::tcp::socket socket) : FSocket(std::move(socket)) {}

    // Atomic because Close and the handler thread set these while Reap reads them on the accept
    // thread.
    std::atomic<bool> Closed{false};      // shut down by Close
    std::atomic<bool> HandlerDone{false}; // the handler has returned

    std::optional<QByteArray> ReadUntil(char terminator) override
    {
        for (;;) {
            // With "ab\0cd" buffered and terminator '\0', at is 2: "ab" is returned and "cd" stays
            // for the next read.
            const qsizetype at = FBuffer.indexOf(terminator);
            if (at >= 0) {
                QByteArray part = FBuffer.left(at);
                FBuffer.remove(0, at + 1);
                return part;
            }
            // On end of stream or an error, any unterminated bytes stay buffered and the caller
            // gets nothing.
            if (!Fill())
                return std::nullopt;
        }
    }

    std::optional<QByteArray> ReadExactly(qsizetype count) override
    {
        // A count of zero or less returns an empty array without reading.
        while (FBuffer.size() < count)
            if (!Fill())
                return std::nullopt;
        QByteArray part = FBuffer.left(count);
        FBuffer.remove(0, count);
        return part;
    }

    bool Write(const QByteArray &bytes) override
    {
        asio::error_code ec;
        asio::write(FSocket, asio::buffer(bytes.constData(), size_t(bytes.size())), ec);
        return !ec;
    }

    // shutdown rather than close: a handler blocked in read_some wakes at end of stream, and the
    // descriptor stays the socket's own while that thread may still use it.
    void Close() override
    {
        ::shutdown(FSocket.native_handle(), SHUT_RDWR);
        Closed = true;
    }

    bool PeerClosed() override
    {
        char byte = 0;
        // A peeking, non-blocking recv returns 0 only at end of stream with nothing unread;
        // pending data gives 1 and an empty queue gives -1, so both read as false.
        return ::recv(FSocket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }

private:
    bool Fill()
    {
        char chunk[65536];
        asio::error_code ec;
        const size_t n = FSocket.read_some(asio::buffer(chunk), ec);
        if (ec || n == 0)
            return false;
        FBuffer.append(chunk, qsizetype(n));
        return true;
    }

    asio::ip::tcp::socket FSocket;
    QByteArray FBuffer;
};

} // namespace

struct TLoopbackServer::TImpl {
    asio::io_context Io;
    // Port 0 lets the kernel pick a free port; Port() reads it back.
    asio::ip::tcp::acceptor Acceptor{Io,
                                     asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    THandler Handler;
    std::atomic<bool> Stopping{false};
    std::atomic<int> Accepted{0};
    std::mutex Lock;
    struct TEntry {
        std::shared_ptr<TConnection> Connection;
        std::thread Thread;
    };
    std::list<TEntry> Entries;
    std::thread AcceptThread;

    // A server that lives long (a fuzz target's) accepts without end: a connection whose handler
    // has returned gives its thread back, and its socket too once it was closed. One left open
    // stays open, as the handler left it, until the server goes.
    void Reap()
    {
        for (auto it = Entries.begin(); it != Entries.end();) {
            // A thread is joined only once its handler has returned, so Reap never blocks the
            // accept thread.
            if (it->Thread.joinable() && it->Connection->HandlerDone)
                it->Thread.join();
            if (!it->Thread.joinable() && it->Connection->Closed)
                it = Entries.erase(it);
            else
                ++it;
        }
    }

    void AcceptLoop()
    {
        for (;;) {
            asio::ip::tcp::socket socket(Io);
            asio::error_code ec;
            Acceptor.accept(socket, ec);
            // Stopping is checked after accept, so a connection accepted while the destructor runs
            // is dropped, not served.
            if (ec || Stopping)
                return;
            ++Accepted;
            auto connection = std::make_shared<TConnection>(std::move(socket));
            std::lock_guard<std::mutex> locker(Lock);
            Reap();
            // The thread holds its own shared_ptr, so the connection outlives its entry;
            // HandlerDone is set last, after the handler stopped touching it.
            Entries.push_back({connection, std::thread([this, connection] {
                                   Handler(*connection);
                                   connection->HandlerDone = true;
                               })});
        }
    }
};

TLoopbackServer::TLoopbackServer(THandler handler) : FImpl(std::make_unique<TImpl>())
{
    FImpl->Handler = std::move(handler);
    // The handler is stored before the thread starts, so the loop never calls an empty function.
    FImpl->AcceptThread = std::thread([this] { FImpl->AcceptLoop(); });
}

TLoopbackServer::~TLoopbackServer()
{
    // Set before the shutdown so the accept loop, woken by the error, returns.
    FImpl->Stopping = true;
    ::shutdown(FImpl->Acceptor.native_handle(), SHUT_RDWR); // wakes the blocked accept
    FImpl->AcceptThread.join();
    std::lock_guard<std::mutex> locker(FImpl->Lock);
    // Every connection is shut down first, waking handlers blocked in reads so the joins below can
    // finish.
    for (TImpl::TEntry &entry : FImpl->Entries)
        entry.Connection->Close();
    for (TImpl::TEntry &entry : FImpl->Entries)
        if (entry.Thread.joinable())
            entry.Thread.join();
}

int TLoopbackServer::Port() const
{
    return FImpl->Acceptor.local_endpoint().port();
}

int TLoopbackServer::Accepted() const
{
    // Counts every connection since start, including ones already reaped.
    return FImpl->Accepted;
}
