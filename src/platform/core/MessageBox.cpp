/*
 * Routes message boxes and the shell's open verb through replaceable handlers held in
 * function-local statics; without a handler, each call is only written to the debugger output.
 */
#include "platform/core/MessageBox.h"

#include "platform/core/DebugOutput.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace {
MessageBox::THandler &BoxHandler()
{
    // Built on first use, so setting a handler never depends on the order in which static objects
    // are initialised.
    static MessageBox::THandler handler;
    return handler;
}

Shell::THandler &OpenHandler()
{
    static Shell::THandler handler;
    return handler;
}
} // namespace

TMsgResult MessageBox::Show(const QString &Text, const QString &Caption, TMsgIcon Icon,
                            TMsgButtons Buttons, QObject *Owner)
{
    const TMessageBoxCall call{Text, Caption, Icon, Buttons, Owner};
    if (BoxHandler())
        return BoxHandler()(call);
    DebugOutput(u"message box ["_s + Caption + u"]: "_s + Text);
    // Yes/No boxes answer Yes, every other kind OK.
    return Buttons == TMsgButtons::YesNo ? TMsgResult::Yes : TMsgResult::OK;
}

void MessageBox::SetHandler(THandler handler)
{
    BoxHandler() = std::move(handler);
}

MessageBox::THandler MessageBox::ExchangeHandler(THandler handler)
{
    // Returns the old handler, which TScopedExchange puts back later.
    return std::exchange(BoxHandler(), std::move(handler));
}

void Shell::Open(const QString &Address)
{
    if (OpenHandler())
        OpenHandler()(Address);
    else
        DebugOutput(u"open: "_s + Address);
}

void Shell::SetHandler(THandler handler)
{
    OpenHandler() = std::move(handler);
}

Shell::THandler Shell::ExchangeHandler(THandler handler)
{
    return std::exchange(OpenHandler(), std::move(handler));
}
