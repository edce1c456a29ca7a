// The receive step: zero-ended frames read from a real loopback connection whose bytes arrive cut
// anywhere, then read as message texts.
#include "FuzzSupport.h"

#include "platform/core/AnsiCodePage.h"
#include "platform/core/TcpClient.h"
#include "protocol/JsonDataUnit.h"
#include "support/LoopbackServer.h"

#include <memory>
#include <mutex>
#include <utility>

namespace {
std::mutex Lock;
// What the next connection is sent, piece by piece. It stays here until the next input replaces
// it, and the server's thread only shares it: that thread may still be finishing when the fuzzer
// looks for leaks, and LeakSanitizer has then reported what that thread's frames alone held.
QList<QByteArray> Pending;

TLoopbackServer &Server()
{
    static const auto server = std::make_unique<TLoopbackServer>([](TLoopbackConnection &c) {
        QList<QByteArray> pieces;
        {
            std::lock_guard<std::mutex> locker(Lock);
            pieces = Pending;
        }
        for (const QByteArray &piece : std::as_const(pieces)) // shared still, never detached
            if (!c.Write(piece))
                break;
        c.Close();
    });
    return *server;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInitQt();
    {
        std::lock_guard<std::mutex> locker(Lock);
        Pending = FuzzPieces(FuzzBytes(data, size));
    }
    TcpClient client;
    client.Connect(QStringLiteral("127.0.0.1"), quint16(Server().Port()), 3000);
    QByteArray frame;
    // Bounded: every frame consumes at least its zero byte.
    for (std::size_t i = 0; i <= size; ++i) {
        try {
            client.ReadUntil('\0', frame);
        } catch (const ETcpError &) {
            break;
        }
        int protocol = 0;
        QString body;
        UnpackProtocol(AnsiCodePage::ToUnicode(frame), protocol, body);
        frame.resize(0);
    }
    client.Close();
    return 0;
}
