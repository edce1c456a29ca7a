/*
 * Parses the server's command line into TServerOptions and splits HOST:PORT texts. Each valued
 * option takes the next argument. ParseServerOptions stops at the first unknown option, missing
 * value or bad value and reports it in error; --data is required.
 */
#include "ServerOptions.h"

using namespace Qt::StringLiterals;

QString ServerUsage()
{
    return u"usage: talvik-server --data DIR [--listen HOST:PORT] [--http HOST:PORT] [--seed demo] [--ascii]\n"
           "                     [--codepage NAME] [--idle-timeout SECONDS] [--takeover-after SECONDS]\n"
           "                     [--busy-timeout MS] [--http-timeout SECONDS] [--log FILE]\n"
           "       talvik-server admin --data DIR COMMAND ...   (talvik-server admin --help)\n"_s;
}

bool SplitHostPort(const QString &text, QString &host, quint16 &port)
{
    // The last colon splits host from port, so "[::1]:0" gives host "::1" and port 0. Text with no
    // colon, or with the colon first, fails.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (host == u"localhost"_s)
        host = u"127.0.0.1"_s;
    bool ok = false;
    // toUInt fails on an empty or non-numeric port; 65536 passes toUInt but fails the range check.
    const uint value = text.mid(colon + 1).toUInt(&ok);
    if (!ok || value > 65535 || host.isEmpty())
        return false;
    port = quint16(value);
    return true;
}

std::optional<TServerOptions> ParseServerOptions(const QStringList &arguments, QString &error)
{
    TServerOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &name = arguments.at(i);
        if (name == u"--ascii"_s) {
            options.Ascii = true;
            continue;
        }
        static const QStringList valued = {
            u"--data"_s,         u"--listen"_s,       u"--http"_s,           u"--seed"_s,
            u"--codepage"_s,     u"--idle-timeout"_s, u"--takeover-after"_s, u"--busy-timeout"_s,
            u"--http-timeout"_s, u"--log"_s};
        if (!valued.contains(name)) {
            error = u"unknown option %1"_s.arg(name);
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            error = u"%1 needs a value"_s.arg(name);
            return std::nullopt;
        }
        const QString value = arguments.at(++i);
        bool ok = true;
        // An option given twice keeps its last value. The timeout counts use toInt without a
        // check, so a non-number becomes 0 and fails the > 0 test. --busy-timeout checks the
        // conversion itself because 0 is allowed there.
        if (name == u"--data"_s)
            options.DataDir = value;
        else if (name == u"--listen"_s)
            ok = SplitHostPort(value, options.ListenHost, options.ListenPort);
        else if (name == u"--http"_s)
            ok = SplitHostPort(value, options.HttpHost, options.HttpPort);
        else if (name == u"--seed"_s)
            ok = (options.Seed = value) == u"demo"_s;
        else if (name == u"--codepage"_s)
            options.CodePage = value;
        else if (name == u"--idle-timeout"_s)
            ok = (options.IdleSeconds = value.toInt()) > 0;
        else if (name == u"--takeover-after"_s)
            ok = (options.TakeoverSeconds = value.toInt()) > 0;
        else if (name == u"--http-timeout"_s)
            ok = (options.HttpSeconds = value.toInt()) > 0;
        else if (name == u"--busy-timeout"_s)
            ok = (options.BusyMs = value.toInt(&ok)) >= 0 && ok;
        else
            options.LogFile = value;
        if (!ok) {
            error = u"bad value for %1: %2"_s.arg(name, value);
            return std::nullopt;
        }
    }
    // --data is checked only after every argument has been read, so a bad option earlier on the
    // line is reported first.
    if (options.DataDir.isEmpty()) {
        error = u"--data DIR is required"_s;
        return std::nullopt;
    }
    return options;
}
