// The question data download of a large file from a loopback HTTP server, beside `curl -o` of the
// same file from the same server, with the peak memory the download added to the process.
#include "data/HttpDownThreadUnit.h"
#include "platform/core/MessageWindow.h"
#include "support/BenchMain.h"
#include "support/LoopbackHttp.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// One GiB, 2^30 bytes.
const qint64 FileSize = qint64(1) << 30;
const char *SourceFile = "/tmp/talvik-download-bench.src";
const char *TargetFile = "/tmp/talvik-download-bench.dst";

void MakeSourceFile()
{
    QFile file(QString::fromLatin1(SourceFile));
    // A missing file has size 0, so it is written. A file of any size other than FileSize is
    // rewritten from the start.
    if (file.size() == FileSize)
        return;
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // A 4 MiB block written 256 times makes exactly 2^30 bytes.
    QByteArray block(4 << 20, '\0');
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char(i * 131 % 251);
    for (qint64 written = 0; written < FileSize; written += block.size())
        file.write(block);
}

// Serves the source file from disk in pieces, announcing its length.
class TFileServer {
public:
    TFileServer()
    {
        // The length is declared in advance. Each provider call seeks to the requested offset,
        // reads at most 1 MiB, and passes on what was actually read, so a short read at the end is
        // not padded.
        FServer.Handle("/data", [](const httplib::Request &, httplib::Response &res) {
            auto file = std::make_shared<std::ifstream>(SourceFile, std::ios::binary);
            res.set_content_provider(size_t(FileSize), "application/octet-stream",
                                     [file](size_t offset, size_t length, httplib::DataSink &sink) {
                                         // Allocated once per server thread and reused across
                                         // calls.
                                         static thread_local std::string buffer(1 << 20, '\0');
                                         const size_t n = std::min(length, buffer.size());
                                         file->seekg(std::streamoff(offset));
                                         file->read(buffer.data(), std::streamsize(n));
                                         return sink.write(buffer.data(), size_t(file->gcount()));
                                     });
        });
    }
    std::string Url() const { return FServer.Url("/data").toStdString(); }

private:
    TLoopbackHttp FServer;
};

// Finds the line that starts with the field and parses the kB value after it. Returns 0 when no
// line matches.
long ProcStatusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak resident size starts again from now
}

void BM_QuestionDataDownload(benchmark::State &state)
{
    MakeSourceFile();
    TFileServer server;
    for (auto _ : state) {
        ResetPeakMemory();
        const long before = ProcStatusKb("VmRSS:");
        bool ended = false;
        bool finished = false;
        MessageWindow window([&](TMessage &m) {
            // Both finishing and error end the wait; finished is true only for the finish message.
            if (m.Msg == WM_DOWNDATA_FINISH || m.Msg == WM_DOWNDATA_ERROR) {
                ended = true;
                finished = m.Msg == WM_DOWNDATA_FINISH;
            }
        });
        auto *thread = new THttpDownThread;
        thread->SetURL(QString::fromStdString(server.Url()));
        thread->SetSaveFileName(QString::fromLatin1(TargetFile));
        thread->SetReceiveHandle(window.Handle());
        thread->Start();
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Peak minus the resident size before the download. For example, a peak of 180,000 kB
        // against 20,000 kB before gives 160,000 / 1024 = 156.25 MiB.
        state.counters["peak_added_MiB"] = double(ProcStatusKb("VmHWM:") - before) / 1024.0;
        // A finish message alone is not enough; the target must also have the full size.
        if (!finished || QFile(QString::fromLatin1(TargetFile)).size() != FileSize)
            state.SkipWithError("the download did not complete");
    }
    state.SetBytesProcessed(state.iterations() * FileSize);
    std::remove(TargetFile);
}

void BM_CurlCommandLine(benchmark::State &state)
{
    MakeSourceFile();
    TFileServer server;
    // --noproxy '*' keeps proxy settings in the environment from routing the loopback request
    // elsewhere.
    const std::string command =
        "curl -s --noproxy '*' -o " + std::string(TargetFile) + " " + server.Url();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl failed");
    state.SetBytesProcessed(state.iterations() * FileSize);
    std::remove(TargetFile);
}

BENCHMARK(BM_QuestionDataDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

// The 1 GiB source file is removed once all benchmarks have run.
const TBenchHooks Hooks{nullptr, [] { std::remove(SourceFile); }};
