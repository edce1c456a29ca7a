/*
 * Turns a client's login, reconnection and profile callbacks into short text lines, so a test can
 * check which events were raised and in what order.
 */
#pragma once

#include "client/ClientAppUnit.h"
#include "protocol/MeInfoUnit.h"

#include <QStringList>

// Records the client's login, reconnection and profile events as lines of `Events`.
inline void RecordLoginEvents(TClientApp &Client, QStringList &Events)
{
    using namespace Qt::StringLiterals;
    // Each handler keeps a reference to Events, so the list must outlive the client's use of these
    // handlers.
    Client.SetOnLoginEvent([&Events](TObject *, int id) { Events.append(u"login %1"_s.arg(id)); });
    Client.SetOnConnectErrorEvent([&Events](TObject *) { Events.append(u"connect error"_s); });
    Client.SetOnReConnectingEvent([&Events](TObject *) { Events.append(u"reconnecting"_s); });
    Client.SetOnReLoginEvent(
        [&Events](TObject *, int id) { Events.append(u"relogin %1"_s.arg(id)); });
    Client.SetOnDownUserInfoEvent(
        [&Events](TObject *, TMeInfo *info) { Events.append(u"profile "_s + info->NickName()); });
}
