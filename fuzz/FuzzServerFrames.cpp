// The server's handling of message frames, as a member logged in or not may send them: the input
// is cut into frames at its zero bytes, as the message port cuts the stream.
#include "FuzzSupport.h"

#include "DemoSeed.h"
#include "MessageHandler.h"
#include "Publisher.h"
#include "ServerLog.h"
#include "Store.h"
#include "StoreWorker.h"
#include "WireText.h"

#include <memory>
#include <semaphore>

namespace {
class TFuzzLink : public TSessionLink {
public:
    void SendFrame(const QByteArray &) override {}
    QString Peer() const override { return QStringLiteral("127.0.0.1:1"); }
    QString LocalHost() const override { return QStringLiteral("127.0.0.1"); }
    QString PeerHost() const override { return QStringLiteral("127.0.0.1"); }
    // The delay only spaces out password guesses; what counts is that `finish` runs on this
    // thread after the work handed to another one, before the next frame.
    void Defer(std::chrono::milliseconds, std::function<void(TResume)> start,
               std::function<void()> finish) override
    {
        if (start) {
            std::binary_semaphore done(0);
            start([&done] { done.release(); });
            done.acquire();
        }
        finish();
    }
    // One link per input: it never holds a member another link logs in as.
    std::chrono::steady_clock::duration Silence() const override { return {}; }
    void Close(const QString &) override {}
};

struct TServerSide {
    TServerSide()
        : Writer(FuzzScratchDir(), TStore::DefaultBusyWait, TStore::TAccess::ReadWrite),
          Reader(FuzzScratchDir(), TStore::DefaultBusyWait, TStore::TAccess::ReadOnly),
          Publisher(FuzzScratchDir(), [] { return TPublishSource(); }), Wire(false),
          Handler(
              Reader, Writer, Publisher, Wire,
              [](const TSessionLink &) { return QStringLiteral("http://127.0.0.1/data/x"); }, 0,
              std::chrono::seconds(25))
    {
        Writer.Run([](TStore &store) { DemoSeed::Seed(store); });
        Reader.Run([this](TStore &store) { Member = *store.FindMember(QStringLiteral("demo")); });
    }
    // The workers finish what an input left them (a login's record), so that no input's memory
    // is still held when the next begins.
    void Settle()
    {
        Writer.Run([](TStore &) {});
        Reader.Run([](TStore &) {});
    }
    TStoreWorker Writer;
    TStoreWorker Reader;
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
    server->Settle();
    return 0;
}
