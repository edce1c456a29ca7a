// Faults from outside the program: a full disk, a download cut or stalled anywhere, a settings
// file that is garbage. Each ends in a logged failure, nothing crashes, and no file that was
// whole before is lost or left half-written.
#include "base/LogUnit.h"
#include "data/HttpDownThreadUnit.h"
#include "data/ProgramObjects.h"
#include "data/uDataManage.h"
#include "data/uPathInfo.h"
#include "platform/core/IniFile.h"
#include "support/FaultInjection.h"
#include "support/LoopbackHttp.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Written into each rig's database file; every fault case must leave exactly these bytes there.
const QByteArray OldDatabase = "old database";

// A program directory with an old database, a loopback HTTP server and one download into it.
class TDownloadRig {
public:
    // Each rig has its own temporary program directory, server and recorder, so the cases in a
    // loop share nothing.
    TDownloadRig() { FDir.Write(u"Data/DataFile.dat"_s, OldDatabase); }

    void Download(int stallSeconds = 60)
    {
        auto *thread = new THttpDownThread;
        thread->SetURL(FHttp.Url("/data"));
        thread->SetSaveFileName(PathInfo->DownLoadDataFile());
        thread->SetReceiveHandle(FRecorder.Handle());
        thread->SetStallSeconds(stallSeconds);
        thread->Start();
        // Waits for whichever of finish or error arrives first; this ASSERT returns only from
        // Download, not from the test.
        ASSERT_TRUE(PumpUntil(
            [this] {
                return FRecorder.Has(WM_DOWNDATA_FINISH) || FRecorder.Has(WM_DOWNDATA_ERROR);
            },
            20000));
    }
    // The download failed, said so in the log, and left the old database and no half file.
    void ExpectFailedCleanly(const std::string &what) const
    {
        EXPECT_FALSE(FRecorder.Has(WM_DOWNDATA_FINISH)) << what;
        EXPECT_EQ(FRecorder.Numbers().back(), WM_DOWNDATA_ERROR) << what;
        EXPECT_EQ(FDir.Read(u"Data/DataFile.dat"_s), OldDatabase) << what;
        EXPECT_FALSE(QFile::exists(PathInfo->DownLoadDataFile())) << what;
        // Exactly one tagged entry: the failure is logged, and logged only once.
        EXPECT_EQ(FDir.Read(u"Log.txt"_s).count("[THttpDownThread.DoExecute]:"), 1) << what;
    }

    TTempProgramDir FDir;
    TLoopbackHttp FHttp;
    TMessageRecorder FRecorder;
};

// 64 KiB, four times the 16 KiB limit used in the full-disk case.
constexpr size_t BodySize = 64 * 1024;

// Cut points drawn once from a fixed seed, so a failure names a point that can be replayed.
std::vector<size_t> CutPoints(int count)
{
    // The seed is fixed, so every run draws the same points.
    QRandomGenerator random(20261212);
    // The fixed points drop the connection before any byte, after one byte, and one byte short of
    // the end. bounded(BodySize) then adds points in [0, BodySize), so no point ever lets the
    // whole body through.
    std::vector<size_t> points{0, 1, BodySize - 1};
    while (int(points.size()) < count)
        points.push_back(size_t(random.bounded(quint32(BodySize))));
    return points;
}

TEST(DownloadFaults, ACutAnywhereLeavesTheOldDatabase)
{
    const QByteArray body(BodySize, 'd');
    for (const size_t cut : CutPoints(8)) {
        TDownloadRig test;
        test.FHttp.Handle("/data", [&](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(
                BodySize, "application/octet-stream",
                [&, cut](size_t offset, size_t length, httplib::DataSink &sink) {
                    // With cut = 1, the call at offset 0 writes min(length, 1) = 1 byte; the next
                    // call, at offset 1, returns false and the connection drops.
                    if (offset >= cut)
                        return false; // the connection drops with the rest still announced
                    sink.write(body.constData() + offset, std::min(length, cut - offset));
                    return true;
                });
        });
        test.Download();
        // The message names the cut point, so a failing case can be replayed from the list.
        test.ExpectFailedCleanly("cut at " + std::to_string(cut));
    }
}

TEST(DownloadFaults, AStallAnywhereIsGivenUpAndLeavesTheOldDatabase)
{
    const QByteArray body(BodySize, 'd');
    for (const size_t cut : CutPoints(4)) {
        // Declared outside the rig's block so it can be set before the rig and its server are
        // destroyed; otherwise the server would wait out the handler's silent loop.
        std::atomic<bool> released{false};
        {
            TDownloadRig test;
            test.FHttp.Handle("/data", [&](const httplib::Request &, httplib::Response &res) {
                res.set_content_provider(
                    BodySize, "application/octet-stream",
                    [&, cut](size_t offset, size_t length, httplib::DataSink &sink) {
                        if (offset >= cut) {
                            // Silent until the client has given up (bounded, should it not).
                            for (int i = 0; i < 500 && !released; ++i)
                                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                            return false;
                        }
                        sink.write(body.constData() + offset, std::min(length, cut - offset));
                        return true;
                    });
            });
            // A stall time of 1 second against up to 5 seconds of silence (500 × 10 ms) means the
            // thread gives up first.
            test.Download(1);
            // Set before the checks, so the handler stops waiting and returns false, and the
            // server can shut down when the block ends.
            released = true;
            test.ExpectFailedCleanly("stalled at " + std::to_string(cut));
        }
    }
}

TEST(DownloadFaults, AFullDiskFailsTheDownloadAndLeavesTheOldDatabase)
{
    const QByteArray body(BodySize, 'd');
    TDownloadRig test;
    test.FHttp.Handle("/data", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(body.toStdString(), "application/octet-stream");
    });
    {
        // The download runs inside the scope of a TFileSizeLimit of 16 KiB, a quarter of the body;
        // the checks below run after that scope has ended.
        const TFileSizeLimit full(16 * 1024);
        test.Download();
    }
    test.ExpectFailedCleanly("full disk");
}

TEST(FullDisk, TheLogKeepsWholeEntriesOnly)
{
    TTempProgramDir dir;
    WriteLog(u"Fault.First"_s, u"fits"_s);
    const QByteArray before = dir.Read(u"Log.txt"_s);
    ASSERT_FALSE(before.isEmpty());
    {
        // Only 40 bytes beyond the log's current size, too little for an entry holding 400
        // characters, which must then be left out whole.
        const TFileSizeLimit full(before.size() + 40);
        WriteLog(u"Fault.Second"_s, QString(400, u'x'));
    }
    EXPECT_EQ(dir.Read(u"Log.txt"_s), before) << "no half entry";
    // Once the limit has ended, entries are appended again after the untouched earlier content.
    WriteLog(u"Fault.Third"_s, u"room again"_s);
    EXPECT_TRUE(dir.Read(u"Log.txt"_s).startsWith(before));
    EXPECT_TRUE(dir.Read(u"Log.txt"_s).endsWith("[Fault.Third]:room again\r\n"));
}

TEST(FullDisk, ASettingsWriteThatDoesNotFitKeepsTheOldFile)
{
    TTempProgramDir dir;
    const QByteArray before = "[Login]\r\nUserName=demo\r\n[Server]\r\nHost=127.0.0.1\r\n";
    dir.Write(u"Config.dat"_s, before);
    const QStringList filesBefore = QDir(dir.Path()).entryList(QDir::Files);
    IniFile ini(dir.File(u"Config.dat"_s));
    {
        // 8 bytes of headroom cannot hold a 200-character value, so WriteString must report
        // failure.
        const TFileSizeLimit full(before.size() + 8);
        EXPECT_FALSE(ini.WriteString(u"Login"_s, u"UserName"_s, QString(200, u'y')));
    }
    EXPECT_EQ(dir.Read(u"Config.dat"_s), before);
    // Comparing the folder's file list shows that the failed write left no extra file behind.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), filesBefore) << "no temporary file left";
    EXPECT_EQ(IniFile(dir.File(u"Config.dat"_s)).ReadString(u"Login"_s, u"UserName"_s), u"demo"_s);
}

TEST(GarbageSettings, ABinaryConfigReadsAsMissingAndTakesAWrite)
{
    TTempProgramDir dir;
    // Seed 7 produces the same garbage on every run.
    QByteArray garbage(4096, '\0');
    QRandomGenerator random(7);
    for (char &c : garbage)
        c = char(random.bounded(256));
    garbage.replace(100, 6, "[Login"); // a header that never closes
    garbage.replace(300, 3, "\r\n=");  // an empty key
    dir.Write(u"Config.dat"_s, garbage);

    // Each setting read through Config must come back as its fallback (empty text, 0 and the
    // default classification text), as if the file were missing.
    EXPECT_EQ(Config->Host(), QString());
    EXPECT_EQ(Config->Port(), 0);
    EXPECT_EQ(Config->IDToClassification(59), u"未知"_s);
    IniFile ini(dir.File(u"Config.dat"_s));
    EXPECT_FALSE(ini.ReadBool(u"Login"_s, u"SavePwd"_s));
    EXPECT_EQ(ini.ReadString(u"Login"_s, u"PassWord"_s), QString());
    // A write over the garbage must succeed and read back, here with non-ASCII text.
    ASSERT_TRUE(ini.WriteString(u"Login"_s, u"UserName"_s, u"张三"_s));
    EXPECT_EQ(IniFile(dir.File(u"Config.dat"_s)).ReadString(u"Login"_s, u"UserName"_s), u"张三"_s);
}

} // namespace
