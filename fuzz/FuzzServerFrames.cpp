// The server's handling of message frames, as a member logged in or not may send them: the input
// is cut into frames at its zero bytes, as the message port cuts the stream.
#include "FuzzSupport.h"

#include "DemoSeed.h"
#include "MessageHandler.h"
#include "Publisher.h"
#include "ServerLog.h"
#include "Store.h"
#include "WireText.h"

#include <memory>

namespace {
class TFuzzLink : public TSessionLink {
public:
    void SendFrame(const QByteArray &) override {}
    QString Peer() const override { return QStringLiteral("127.0.0.1:1"); }
    QString LocalHost() const override { return QStringLiteral("127.0.0.1"); }
    QString PeerHost() const override { return QStringLiteral("127.0.0.1"); }
    // The delay only spaces out password guesses; the order of check and finish is what counts.
    // No check means nothing to verify (an unknown member), as on the message port.
    void Defer(std::chrono::milliseconds, std::function<void()> check,
               std::function<void()> finish) override
    {
        if (check)
            check();
        finish();
    }
};

struct TServerSide {
    TServerSide()
        : Store(FuzzScratchDir()), Publisher(FuzzScratchDir(), [] { return TPublishSource(); }),
          Wire(false), Handler(Store, Publisher, Wire, [](const TSessionLink &) {
              return QStringLiteral("http://127.0.0.1/data/x");
          })
    {
        DemoSeed::Seed(Store);
        Member = *Store.FindMember(QStringLiteral("demo"));
    }
    TStore Store;
    TPublisher Publisher;
    TWireText Wire;
    TMessageHandler Handler;
    TMember Member;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInitQt();
    static const auto server = [] {
        ServerLog::SetFile(FuzzScratchDir() + QStringLiteral("/server.log"));
        return std::make_unique<TServerSide>();
    }();
    if (size == 0)
        return 0;
    TFuzzLink link;
    if (data[0] & 1) { // half the inputs speak as the logged-in demo member
        link.MemberId = server->Member.Id;
        link.UserName = server->Member.UserName;
        link.NickName = server->Member.NickName;
        link.IsManage = data[0] & 2;
    }
    const QByteArray stream = FuzzBytes(data + 1, size - 1);
    for (const QByteArray &frame : stream.split('\0'))
        if (!frame.isEmpty())
            server->Handler.HandleFrame(link, frame);
    server->Handler.Closed(link);
    return 0;
}
