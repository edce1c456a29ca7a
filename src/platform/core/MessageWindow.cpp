#include "platform/core/MessageWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <mutex>
#include <unordered_map>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace {

const QEvent::Type PostedMessageType = static_cast<QEvent::Type>(QEvent::registerEventType());

class TPostedMessageEvent : public QEvent {
public:
    explicit TPostedMessageEvent(const TMessage &message)
        : QEvent(PostedMessageType), Message(message)
    {}
    TMessage Message;
};

// Handles are never reused, so a handle kept by a worker can never reach a later window.
struct TWindowRegistry {
    std::mutex Lock;
    THandle NextHandle = 1;
    std::unordered_map<THandle, MessageWindow *> Windows;
};

TWindowRegistry &Registry()
{
    static TWindowRegistry registry;
    return registry;
}

} // namespace

MessageWindow::MessageWindow(TWndProc wndProc) : FWndProc(std::move(wndProc))
{
    TWindowRegistry &registry = Registry();
    const std::lock_guard<std::mutex> locker(registry.Lock);
    FHandle = registry.NextHandle++;
    registry.Windows.emplace(FHandle, this);
}

MessageWindow::~MessageWindow()
{
    // Once unregistered no new post can reach this object; Qt drops the ones still pending.
    TWindowRegistry &registry = Registry();
    const std::lock_guard<std::mutex> locker(registry.Lock);
    registry.Windows.erase(FHandle);
}

namespace {
// Qt hands a posted event over under a lock of its own that ThreadSanitizer cannot see (QtCore is
// not built with it): these name that hand-over, from the posting thread to the receiving one.
void HandedOver([[maybe_unused]] void *event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(event);
#endif
}

void TakenOver([[maybe_unused]] void *event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(event);
#endif
}
} // namespace

bool MessageWindow::event(QEvent *e)
{
    TakenOver(e);
    if (e->type() != PostedMessageType)
        return QObject::event(e);
    TMessage message = static_cast<TPostedMessageEvent *>(e)->Message;
    try {
        if (FWndProc)
            FWndProc(message);
    } catch (...) {
        // An error must never unwind through the event loop: the window procedure swallows it.
    }
    return true;
}

bool PostMessage(THandle handle, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    TWindowRegistry &registry = Registry();
    const std::lock_guard<std::mutex> locker(registry.Lock);
    const auto it = registry.Windows.find(handle);
    if (it == registry.Windows.end())
        return false;
    auto *event = new TPostedMessageEvent(TMessage{msg, wParam, lParam});
    HandedOver(event);
    QCoreApplication::postEvent(it->second, event);
    return true;
}
