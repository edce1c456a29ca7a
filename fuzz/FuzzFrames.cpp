// The receive step: zero-ended frames read from a real loopback connection whose bytes arrive cut
// anywhere, then read as message texts.
#include "FuzzSupport.h"

#include "platform/core/AnsiCodePage.h"
#include "platform/core/TcpClient.h"
#include "protocol/JsonDataUnit.h"
#include "support/LoopbackServer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace {
std::mutex Lock;
std::condition_variable Served;
QList<QByteArray> Pending; // what the next connection is sent, piece by piece
int Conversations = 0;     // connections the server has finished with

TLoopbackServer &Server()
{
    static const auto server = std::make_unique<TLoopbackServer>([](TLoopbackConnection &c) {
        {
            QList<QByteArray> pieces;
            {
                std::lock_guard<std::mutex> locker(Lock);
                pieces.swap(Pending);
            }
            for (const QByteArray &piece : std::as_const(pieces))
                if (!c.Write(piece))
                    break;
            c.Close();
        }
        std::lock_guard<std::mutex> locker(Lock);
        ++Conversations;
        Served.notify_all();
    });
    return *server;
}

// Each input's conversation ends within its own run: the fuzzer checks for leaks right after it,
// and memory that only a finishing server thread still held was reported as leaked.
void WaitForTheServer()
{
    std::unique_lock<std::mutex> locker(Lock);
    Served.wait_for(locker, std::chrono::seconds(5),
                    [] { return Conversations == Server().Accepted(); });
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
    WaitForTheServer();
    return 0;
}
