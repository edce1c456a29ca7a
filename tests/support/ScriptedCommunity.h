#pragma once

#include "platform/core/Json.h"
#include "support/LoopbackServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

// The community server as a test scripts it, on loopback: it records every frame it receives, in
// order, and answers each one with whatever the script returns (message texts, sent in the ANSI
// code page, each with its zero byte).
class TCommunity {
public:
    struct TFrame {
        int Connection = 0;
        int Protocol = 0;
        TJsonObject Body;
    };
    using TScript = std::function<QStringList(int protocol, const TJsonObject &body)>;

    TCommunity();

    int Port() const { return FServer.Port(); }
    void SetScript(TScript script);
    std::vector<TFrame> Frames() const;
    std::vector<TFrame> FramesOf(int protocol) const;
    QStringList Timeline() const;
    // The next reply goes out cut after `bytes` bytes (its zero byte never), then the connection
    // closes: a server that dies mid-reply.
    void CutNextReplyAt(qsizetype bytes);
    void Push(int connection, const QString &text); // an unsolicited message
    // Raw bytes to a connection, from the calling thread; false once the client has closed it.
    bool Write(int connection, const QByteArray &bytes);

private:
    void Serve(TLoopbackConnection &c);

    mutable std::mutex FLock;
    TScript FScript;
    std::vector<TFrame> FFrames;
    QStringList FTimeline;
    std::map<int, TLoopbackConnection *> FConnections;
    int FAccepted = 0;
    qsizetype FCutAt = -1;
    TLoopbackServer FServer; // last: its threads stop before the fields above go
};

// The message text of one reply or push: the envelope around a body.
QString Envelope(int code, const TJsonObject &body);
QString Envelope(int code, const QString &bodyText);
