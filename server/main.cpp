/*
 * Entry point of the server. A first argument of "admin" hands the remaining arguments to
 * RunAdmin. Otherwise the options are parsed, the code page is checked, the log file is set, and
 * the server starts and prints its two listening addresses. It then blocks until a signal and
 * stops. The exit code is 2 for bad options or an unavailable code page, 1 when starting throws,
 * and 0 after a normal stop.
 */
#include "Admin.h"
#include "platform/core/AnsiCodePage.h"
#include "ServerLog.h"
#include "ServerOptions.h"
#include "TalvikServer.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
int Serve(const TServerOptions &options)
{
    // Without a code page option, AnsiCodePage keeps whatever name it already has.
    if (!options.CodePage.isEmpty())
        AnsiCodePage::SetName(options.CodePage.toLatin1());
    if (!AnsiCodePage::IsAvailable()) {
        std::fprintf(stderr, "talvik-server: code page %s is not available\n",
                     AnsiCodePage::Name().constData());
        return 2;
    }
    // The log file is set before the server is built and started.
    ServerLog::SetFile(options.LogFile);
    TTalvikServer server(options);
    try {
        server.Start();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "talvik-server: %s\n", error.what());
        return 1;
    }
    // Tests and scripts read these two lines to find the ports.
    std::printf("listening messages %s\nlistening http %s\n", qPrintable(server.MessageAddress()),
                qPrintable(server.HttpAddress()));
    // Without the flush, a reader on a pipe could miss the port lines while the process waits for
    // a signal.
    std::fflush(stdout);
    ServerLog::Line(u"messages on %1, http on %2, code page %3%4"_s.arg(
        server.MessageAddress(), server.HttpAddress(), QString::fromLatin1(AnsiCodePage::Name()),
        options.Ascii ? u" (ASCII escapes)"_s : QString()));
    server.WaitForSignal();
    server.Stop();
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Drops the program's own name.
    QStringList arguments = app.arguments().mid(1);
    if (!arguments.isEmpty() && arguments.first() == u"admin"_s)
        return RunAdmin(arguments.mid(1));
    QString error;
    const std::optional<TServerOptions> options = ParseServerOptions(arguments, error);
    if (!options) {
        // The error comes first, followed by the full usage text.
        std::fprintf(stderr, "talvik-server: %s\n%s", qPrintable(error), qPrintable(ServerUsage()));
        return 2;
    }
    return Serve(*options);
}
