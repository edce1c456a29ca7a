/*
 * Checks where the two path providers, PathInfo and FileInfo, place the program's files and
 * folders inside a temporary program directory, and which of their getters create folders along
 * the way. Each table row pairs a getter with the exact suffix expected after the program
 * directory, so the letter case of names such as "Log.Txt" or "Center.Html" is checked too. The
 * last test moves the working directory elsewhere to show that paths follow the executable's
 * folder instead.
 */
#include "data/FileInfoUnit.h"
#include "data/uPathInfo.h"
#include "platform/core/ProgramDir.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// One table row: a label for failure messages, the getter to call, and the expected suffix. An
// empty suffix means the directory itself.
struct TPathCase {
    const char *Name;
    std::function<QString()> Get;
    QString Relative;
};

TEST(FileLayout, EveryPathLiesInTheProgramDirectoryWithItsExactName)
{
    TTempProgramDir dir;
    const TPathCase cases[] = {
        {"BinPath", [] { return PathInfo->BinPath(); }, u""_s},
        {"ImagePath", [] { return PathInfo->ImagePath(); }, u"Images/"_s},
        {"DataPath", [] { return PathInfo->DataPath(); }, u"Data/"_s},
        {"DownLoadDataFile", [] { return PathInfo->DownLoadDataFile(); },
         u"Data/TempDataFile.dat"_s},
        {"QuestionDataFile", [] { return PathInfo->QuestionDataFile(); }, u"Data/DataFile.dat"_s},
        {"ConfigFile", [] { return PathInfo->ConfigFile(); }, u"Config.dat"_s},
        {"MessageDataFile", [] { return PathInfo->MessageDataFile(); }, u"Data/Message.dat"_s},
        {"AppPath", [] { return FileInfo->AppPath(); }, u""_s},
        {"Log", [] { return FileInfo->Log(); }, u"Log.Txt"_s},
        {"HtmlPath", [] { return FileInfo->HtmlPath(); }, u"Html/"_s},
        {"NoticeHtml", [] { return FileInfo->NoticeHtml(); }, u"Html/Notice.html"_s},
        {"LeftFootHtml", [] { return FileInfo->LeftFootHtml(); }, u"Html/LeftFoot.html"_s},
        {"CenterHtml", [] { return FileInfo->CenterHtml(); }, u"Html/Center.Html"_s},
        {"SetupConfig", [] { return FileInfo->SetupConfig(); }, u"Config.dat"_s},
        {"CollectURLData", [] { return FileInfo->CollectURLData(); }, u"Data/CollectURL.dat"_s},
        {"ImgAskQquestion", [] { return FileInfo->ImgAskQquestion(); },
         u"Images/AskQquestion.bmp"_s},
        {"ImgFileShare", [] { return FileInfo->ImgFileShare(); }, u"Images/ImgFileShare.bmp"_s},
        {"ImgQuestionYes", [] { return FileInfo->ImgQuestionYes(); }, u"Images/QuestionYes.gif"_s},
        {"ImgQuestionNo", [] { return FileInfo->ImgQuestionNo(); }, u"Images/QuestionNo.bmp"_s},
    };
    // Every path must equal the temporary directory that dir.Path() reports, followed by the row's
    // suffix.
    for (const TPathCase &c : cases)
        EXPECT_EQ(c.Get(), dir.Path() + c.Relative) << c.Name;
}

TEST(FileLayout, OnlyThePathProviderCreatesTheDataDirectory)
{
    TTempProgramDir dir;
    const QString data = dir.File(u"Data"_s);
    // Neither FileInfo getter creates the Data folder, so it must still be absent after both
    // calls.
    FileInfo->DataPath();
    FileInfo->CollectURLData();
    EXPECT_FALSE(QFileInfo::exists(data));

    // Asking PathInfo for the question data file is what creates Data. ImagePath likewise creates
    // Images, which stays absent until it is called.
    EXPECT_EQ(PathInfo->QuestionDataFile(), data + u"/DataFile.dat"_s);
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_FALSE(QFileInfo::exists(dir.File(u"Images"_s)));
    PathInfo->ImagePath();
    EXPECT_TRUE(QFileInfo(dir.File(u"Images"_s)).isDir());
}

TEST(FileLayout, TheProgramDirectoryIsTheExecutablesWhateverTheWorkingDirectory)
{
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    // The working directory moves to an unrelated temporary folder, so any path built from it
    // would differ from the expected one.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const QString expected = QCoreApplication::applicationDirPath() + u'/';
    EXPECT_EQ(ProgramDir::Path(), expected);
    TProgramObjects objects;
    EXPECT_EQ(PathInfo->ConfigFile(), expected + u"Config.dat"_s);
    EXPECT_EQ(FileInfo->SetupConfig(), PathInfo->ConfigFile());
    // This restores the directory for later tests. EXPECT failures don't return early, so this
    // runs whenever the directory change succeeded.
    QDir::setCurrent(previous);
}

} // namespace
