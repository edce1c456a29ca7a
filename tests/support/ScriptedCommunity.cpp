/*
 * Plays the community server: each connection's Serve registers it under a new id, then reads
 * zero-terminated frames and splits each into protocol and JSON body. It records the frame and a
 * timeline line under FLock, asks the script for replies and writes them after the lock is
 * released. Push and Write reach a connection from the test thread through the same map and lock.
 */
#include "support/ScriptedCommunity.h"

#include "platform/core/AnsiCodePage.h"
#include "protocol/JsonDataUnit.h"

using namespace Qt::StringLiterals;

QString Envelope(int code, const TJsonObject &body)
{
    return PackProtocol(code, body.ToText());
}

QString Envelope(int code, const QString &bodyText)
{
    return PackProtocol(code, bodyText);
}

// FServer is declared last, so the fields Serve uses exist before its first connection.
TCommunity::TCommunity() : FServer([this](TLoopbackConnection &c) { Serve(c); }) {}

void TCommunity::SetScript(TScript script)
{
    std::lock_guard<std::mutex> locker(FLock);
    FScript = std::move(script);
}

std::vector<TCommunity::TFrame> TCommunity::Frames() const
{
    std::lock_guard<std::mutex> locker(FLock);
    return FFrames;
}

// Copies under the lock through Frames, then filters without it.
std::vector<TCommunity::TFrame> TCommunity::FramesOf(int protocol) const
{
    std::vector<TFrame> result;
    for (const TFrame &f : Frames())
        if (f.Protocol == protocol)
            result.push_back(f);
    return result;
}

QStringList TCommunity::Timeline() const
{
    std::lock_guard<std::mutex> locker(FLock);
    return FTimeline;
}

void TCommunity::CutNextReplyAt(qsizetype bytes)
{
    std::lock_guard<std::mutex> locker(FLock);
    FCutAt = bytes;
}

void TCommunity::Push(int connection, const QString &text)
{
    Write(connection, AnsiCodePage::FromUnicode(text) + '\0');
}

bool TCommunity::Write(int connection, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> locker(FLock);
    const auto it = FConnections.find(connection);
    // An id whose Serve has ended was erased, so writing to it gives false; the lock keeps the
    // connection from going during the write.
    return it != FConnections.end() && it->second->Write(bytes);
}

void TCommunity::Serve(TLoopbackConnection &c)
{
    int id = 0;
    {
        std::lock_guard<std::mutex> locker(FLock);
        // Ids start at 1, in the order connections reach Serve.
        id = ++FAccepted;
        FConnections[id] = &c;
    }
    while (const auto frame = c.ReadUntil('\0')) {
        int protocol = 0;
        QString data;
        UnpackProtocol(QString::fromUtf8(*frame), protocol, data);
        TJsonObject body;
        // A body that does not parse stays empty; the frame is still recorded.
        TJsonObject::TryParse(data, body);
        QStringList replies;
        qsizetype cutAt = -1;
        {
            std::lock_guard<std::mutex> locker(FLock);
            FFrames.push_back({id, protocol, body});
            FTimeline.append(u"frame %1 %2"_s.arg(id).arg(protocol));
            // The older connections' ends, as they stand when this frame arrives: loopback
            // delivers a close sent before this connection's frame before that frame.
            for (const auto &[other, connection] : FConnections)
                if (other < id && connection->PeerClosed())
                    FTimeline.append(u"ended before frame %1: %2"_s.arg(id).arg(other));
            if (FScript)
                replies = FScript(protocol, body);
            // Only a frame that gets replies uses up the cut; the swap puts -1 back. With a cut at
            // 5 and a reply "abcdefg", "abcde" goes out without its zero byte and the connection
            // closes.
            if (!replies.isEmpty())
                std::swap(cutAt, FCutAt);
        }
        if (cutAt >= 0) {
            // Only the first reply is sent, cut; any others are dropped.
            c.Write(AnsiCodePage::FromUnicode(replies.value(0)).left(cutAt));
            c.Close();
            continue;
        }
        for (const QString &reply : replies)
            c.Write(AnsiCodePage::FromUnicode(reply) + '\0');
    }
    std::lock_guard<std::mutex> locker(FLock);
    FTimeline.append(u"closed %1"_s.arg(id));
    // Erased before Serve returns, because the connection it points to belongs to the server and
    // goes with the handler.
    FConnections.erase(id);
}
