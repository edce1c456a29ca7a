// The server's HTTP side: raw requests (paths, query strings, form bodies) sent to a real server
// on loopback, one connection each, read to the end of the answer.
#include "FuzzSupport.h"

#include "ServerLog.h"
#include "ServerOptions.h"
#include "TalvikServer.h"

#include <asio.hpp>

#include <memory>

namespace {
quint16 Port()
{
    static const auto server = [] {
        ServerLog::SetFile(FuzzScratchDir() + QStringLiteral("/server.log"));
        TServerOptions options;
        options.DataDir = FuzzScratchDir();
        options.ListenPort = 0;
        options.HttpPort = 0;
        options.Seed = QStringLiteral("demo");
        options.HttpSeconds = 1; // a request left unfinished costs a second, not ten
        auto started = std::make_unique<TTalvikServer>(options);
        started->Start();
        return started;
    }();
    return quint16(server->HttpAddress().section(u':', -1).toUInt());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInitQt();
    const quint16 port = Port();
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    asio::error_code error;
    socket.connect({asio::ip::make_address("127.0.0.1"), port}, error);
    if (error)
        return 0;
    asio::write(socket, asio::buffer(data, size), error);
    socket.shutdown(asio::ip::tcp::socket::shutdown_send, error);
    char buffer[16384];
    // Ends when the server closes, at the latest after its request deadline.
    while (!error)
        socket.read_some(asio::buffer(buffer), error);
    return 0;
}
