#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// talvik-server --data DIR [--listen HOST:PORT] [--http HOST:PORT] [--seed demo] [--ascii]
//               [--codepage NAME] [--idle-timeout SECONDS] [--takeover-after SECONDS]
//               [--busy-timeout MS] [--http-timeout SECONDS] [--log FILE]
struct TServerOptions {
    QString DataDir;
    QString ListenHost = QStringLiteral("127.0.0.1");
    quint16 ListenPort = 24680;
    QString HttpHost = QStringLiteral("127.0.0.1");
    quint16 HttpPort = 24681;
    QString Seed;
    bool Ascii = false;
    QString CodePage;
    int IdleSeconds = 60;
    // Silence after which a member's connection gives way to a new login of the member: a live
    // client sends a heartbeat every 10 s and gives the connection up after 20 s without an
    // answer, so no live client is silent for 25 s, and one that gave up is soon let back in.
    int TakeoverSeconds = 25;
    int BusyMs = 5000;    // how long a request waits for a store another process holds locked
    int HttpSeconds = 10; // for the whole of an HTTP request: its headers and its body
    QString LogFile;
};

QString ServerUsage();
// The options, or nothing with `error` saying what is wrong.
std::optional<TServerOptions> ParseServerOptions(const QStringList &arguments, QString &error);
// "127.0.0.1:24680", "[::1]:0", "localhost:80" (a name only for loopback).
bool SplitHostPort(const QString &text, QString &host, quint16 &port);
