#pragma once

#include "TransferConversation.h"

#include <asio.hpp>

#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>

class TMessageHandler;
class TSession;

// The message port. A connection whose first message is a zero-ended frame speaks the message
// protocol; one whose first message is a line with a code below 10000 is a file transfer.
// The connections run on the io_context's one thread; the store's work and the password checks
// run elsewhere (see TMessageHandler).
class TMessageServer {
public:
    struct TLimits {
        std::chrono::seconds Idle{60};  // silence after which a connection is dropped
        qsizetype MaxFrame = 1 << 20;   // a longer frame closes the connection
        qsizetype MaxQueued = 32 << 20; // unsent bytes beyond this: the reader is too slow
        // Connections one address may hold: a member needs one, and one more while a file goes
        // up; an office behind one address has room for a few dozen members.
        int PerAddress = 32;
    };

    TMessageServer(asio::io_context &io, TMessageHandler &handler,
                   TTransferConversation::TEnvironment transfer, TLimits limits);
    ~TMessageServer();

    asio::ip::tcp::endpoint Listen(const QString &host, quint16 port); // throws std::runtime_error
    void Stop(); // closes the port and every connection

private:
    friend class TSession;
    void Accept();
    void Admit(asio::ip::tcp::socket socket);
    void Remove(const std::shared_ptr<TSession> &session);

    asio::io_context &FIo;
    asio::ip::tcp::acceptor FAcceptor;
    asio::steady_timer FRetry;
    TMessageHandler &FHandler;
    TTransferConversation::TEnvironment FTransfer;
    TLimits FLimits;
    std::set<std::shared_ptr<TSession>> FSessions;
    std::map<std::string, int> FPerAddress; // connections held, by the peer's address
};

QString EndpointText(const asio::ip::tcp::endpoint &endpoint);
