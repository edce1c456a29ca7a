/*
 * Checks where the program finds and puts its files in each directory layout. TInstalledLayout
 * builds an installed tree in a temporary folder: usr/bin, the shipped files in usr/share/talvik,
 * and per-member XDG folders under home/. It points ProgramDir at usr/bin and the environment at
 * home/, and only then creates the program objects, so they resolve paths against that tree. Two
 * more cases cover a writable build folder, which keeps everything beside the program, and a
 * read-only program folder, which sends the member's files to the XDG folders. TEnvironment undoes
 * each environment change when a case ends.
 */
#include "base/LogUnit.h"
#include "data/FileInfoUnit.h"
#include "data/ProgramObjects.h"
#include "data/uPathInfo.h"
#include "platform/core/DataLink.h"
#include "platform/core/FileLocations.h"
#include "platform/core/ProgramDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The shipped default settings. A first start copies them to the member's config folder, and later
// starts must keep the member's own copy.
const QByteArray DefaultConfig = "[Server]\r\nhost=127.0.0.1\r\nPort=24680\r\n";

// The environment variables a case changes, given back as they were.
class TEnvironment {
public:
    // Puts each changed variable back to its value from before its first change, or unsets it if
    // it was not set then.
    ~TEnvironment()
    {
        for (const auto &[name, value] : FSaved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }
    void Set(const char *name, const QString &value)
    {
        Save(name);
        qputenv(name, QFile::encodeName(value));
    }
    void Unset(const char *name)
    {
        Save(name);
        qunsetenv(name);
    }

private:
    void Save(const char *name)
    {
        // Only the first change of a name is saved, so setting it twice still restores the value
        // from before the case.
        if (!FSaved.contains(name))
            FSaved[name] = qEnvironmentVariableIsSet(name)
                               ? std::optional<QByteArray>(qgetenv(name))
                               : std::nullopt;
    }
    std::map<QByteArray, std::optional<QByteArray>> FSaved;
};

// PREFIX/bin with the executable's folder, PREFIX/share/talvik as the package ships it, and the
// member's XDG folders under home/, all in a temporary folder.
class TInstalledLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(Root()).mkpath(u"usr/bin"_s));
        // QuestionData.udl has a relative data source and Uses.udl an absolute one; the data-link
        // case checks how each one is resolved.
        Write(u"usr/share/talvik/Config.dat"_s, DefaultConfig);
        Write(u"usr/share/talvik/QuestionData.udl"_s,
              "[oledb]\r\nProvider=SQLite;Data Source=Data/DataFile.dat\r\n");
        Write(u"usr/share/talvik/Uses.udl"_s,
              "[oledb]\r\nProvider=SQLite;Data Source=/var/lib/talvik-client/Uses.dat\r\n");
        // HOME and all three XDG variables point inside the temporary folder, so no case touches
        // the real home folder.
        FEnvironment.Set("HOME", Root() + u"home"_s);
        FEnvironment.Set("XDG_CONFIG_HOME", Root() + u"home/config"_s);
        FEnvironment.Set("XDG_DATA_HOME", Root() + u"home/data"_s);
        FEnvironment.Set("XDG_STATE_HOME", Root() + u"home/state"_s);
        ProgramDir::SetOverride(Root() + u"usr/bin"_s);
        // Created after the environment and the override because the program objects resolve paths
        // and copy the default settings when they are built.
        FObjects = std::make_unique<TProgramObjects>();
    }
    void TearDown() override
    {
        // The program objects go before the override is cleared. The environment is restored
        // afterwards, when FEnvironment is destroyed, and the temporary folder is removed after
        // that.
        FObjects.reset();
        ProgramDir::SetOverride({});
    }

    // Ends with a slash so that relative paths can be appended directly.
    QString Root() const { return FDir.path() + u'/'; }
    void Write(const QString &relative, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(Root() + relative).path());
        QFile file(Root() + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray Read(const QString &relative) const
    {
        QFile file(Root() + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir FDir;
    TEnvironment FEnvironment;
    std::unique_ptr<TProgramObjects> FObjects;
};

// One expected path: a name for the failure message, the call that returns the path, and the
// expected path relative to Root().
struct TPathCase {
    const char *Name;
    std::function<QString()> Get;
    QString Relative;
};

TEST_F(TInstalledLayout, EveryFileOfTheMemberLiesInTheMembersFolders)
{
    EXPECT_TRUE(FileLocations::Installed());
    const TPathCase cases[] = {
        {"BinPath", [] { return PathInfo->BinPath(); }, u"usr/bin/"_s},
        {"ConfigFile", [] { return PathInfo->ConfigFile(); }, u"home/config/Talvik/Config.dat"_s},
        {"SetupConfig", [] { return FileInfo->SetupConfig(); },
         u"home/config/Talvik/Config.dat"_s},
        {"DataPath", [] { return PathInfo->DataPath(); }, u"home/data/Talvik/Data/"_s},
        {"QuestionDataFile", [] { return PathInfo->QuestionDataFile(); },
         u"home/data/Talvik/Data/DataFile.dat"_s},
        {"DownLoadDataFile", [] { return PathInfo->DownLoadDataFile(); },
         u"home/data/Talvik/Data/TempDataFile.dat"_s},
        {"ImagePath", [] { return PathInfo->ImagePath(); }, u"home/data/Talvik/Images/"_s},
        {"CollectURLData", [] { return FileInfo->CollectURLData(); },
         u"home/data/Talvik/Data/CollectURL.dat"_s},
        {"HtmlPath", [] { return FileInfo->HtmlPath(); }, u"home/data/Talvik/Html/"_s},
        {"Log", [] { return FileInfo->Log(); }, u"home/state/Talvik/Log.Txt"_s},
        {"LogFileName", [] { return LogFileName(); }, u"home/state/Talvik/Log.txt"_s},
        {"LibraryPath", [] { return FileLocations::LibraryPath(); }, u"usr/lib/talvik/"_s},
        {"QuestionData.udl", [] { return FileLocations::LinkFile(u"QuestionData.udl"_s); },
         u"usr/share/talvik/QuestionData.udl"_s},
    };
    // Folders are expected with a trailing slash and files without one; the library path is
    // expected under usr/lib/talvik even though SetUp never creates that folder.
    for (const TPathCase &c : cases)
        EXPECT_EQ(c.Get(), Root() + c.Relative) << c.Name;
}

TEST_F(TInstalledLayout, AFirstStartCopiesTheDefaultSettingsOwnerOnlyAndLaterOnesKeepTheMembers)
{
    const QString config = u"home/config/Talvik/Config.dat"_s;
    EXPECT_EQ(Read(config), DefaultConfig);
    // The copied settings are readable and writable by their owner only; for the current user's
    // own files, Qt reports the same bits as both Owner and User.
    EXPECT_EQ(QFile::permissions(Root() + config),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // The config folder above Talvik did not exist before the first start, and it must be
    // owner-only too.
    for (const QString &folder : {u"home/config/Talvik"_s, u"home/config"_s}) {
        EXPECT_EQ(QFile::permissions(Root() + folder),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                      | QFile::WriteUser | QFile::ExeUser)
            << folder.toStdString();
    }

    // An upgrade ships another default; the member's edited settings stay.
    Write(config, "[Server]\r\nhost=192.0.2.1\r\n");
    Write(u"usr/share/talvik/Config.dat"_s, DefaultConfig + "[Web]\r\n");
    // Rebuilding the program objects runs the start-up copy again, which must find the member's
    // file and leave it as it is.
    FObjects = std::make_unique<TProgramObjects>();
    EXPECT_EQ(Read(config), "[Server]\r\nhost=192.0.2.1\r\n");
}

TEST_F(TInstalledLayout, ARelativeDataSourceLiesInTheMembersDataFolderAnAbsoluteOneStays)
{
    // The relative source Data/DataFile.dat resolves inside the member's data folder, to the same
    // path that QuestionDataFile returns.
    EXPECT_EQ(DataLink::Read(FileLocations::LinkFile(u"QuestionData.udl"_s)).DataSource,
              PathInfo->QuestionDataFile());
    EXPECT_EQ(DataLink::Read(FileLocations::LinkFile(u"Uses.udl"_s)).DataSource,
              u"/var/lib/talvik-client/Uses.dat"_s);
}

TEST_F(TInstalledLayout, TheLogIsWrittenInTheStateFolderAndNothingBesideTheProgram)
{
    WriteLog(u"test"_s, u"an entry"_s);
    EXPECT_TRUE(Read(u"home/state/Talvik/Log.txt"_s).contains("[test]:an entry"));
    // The bin folder must stay empty: neither the log nor any other file is written beside the
    // program.
    EXPECT_EQ(QDir(Root() + u"usr/bin"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
}

TEST_F(TInstalledLayout, WithoutUsableXdgVariablesTheFoldersLieUnderHome)
{
    FEnvironment.Unset("XDG_CONFIG_HOME");
    FEnvironment.Set("XDG_DATA_HOME", u"relative/data"_s); // ignored, as the XDG rules say
    // An empty value counts as unset, so the state folder also falls back under HOME.
    FEnvironment.Set("XDG_STATE_HOME", u""_s);
    EXPECT_EQ(FileLocations::ConfigFile(), Root() + u"home/.config/Talvik/Config.dat"_s);
    EXPECT_EQ(FileLocations::DataRoot(), Root() + u"home/.local/share/Talvik/"_s);
    EXPECT_EQ(FileLocations::StatePath(), Root() + u"home/.local/state/Talvik/"_s);
    EXPECT_EQ(Read(u"home/.config/Talvik/Config.dat"_s), DefaultConfig);
}

// A build tree's bin/ is writable and has no share/talvik beside it: everything stays in it.
TEST(PortableLayout, AWritableBinFolderWithoutTheSharedFilesKeepsEverythingBesideTheProgram)
{
    QTemporaryDir dir;
    // No share/talvik is created beside bin, so a writable bin gives the portable layout.
    const QString bin = dir.path() + u"/build/bin/"_s;
    ASSERT_TRUE(QDir().mkpath(bin));
    ProgramDir::SetOverride(bin);
    EXPECT_FALSE(FileLocations::Installed());
    EXPECT_EQ(FileLocations::Layout(), FileLocations::TLayout::Portable);
    for (const QString &path : {FileLocations::SharedPath(), FileLocations::LibraryPath(),
                                FileLocations::ConfigPath(), FileLocations::DataRoot(),
                                FileLocations::StatePath()})
        EXPECT_EQ(path, bin);
    // Cleared by hand, so that later cases see the real program folder again.
    ProgramDir::SetOverride({});
}

// A copy unpacked where its user may not write keeps the member's files in the XDG folders and
// reads the shipped ones beside the program. (Root may write anywhere: nothing to see then.)
TEST(PortableLayout, AProgramFolderThisUserMayNotWriteSendsTheMembersFilesToTheXdgFolders)
{
    // geteuid() is 0 for root, and root's writes ignore folder permissions, so the case would
    // check nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write every folder";
    QTemporaryDir dir;
    const QString program = dir.path() + u"/talvik/"_s;
    ASSERT_TRUE(QDir().mkpath(program));
    {
        QFile file(program + u"Config.dat"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(DefaultConfig);
    }
    // The owner may read and enter the folder but not write to it, which is what makes the layout
    // per-member.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    TEnvironment environment;
    environment.Set("XDG_CONFIG_HOME", dir.path() + u"/config"_s);
    ProgramDir::SetOverride(program);
    EXPECT_EQ(FileLocations::Layout(), FileLocations::TLayout::PerMember);
    EXPECT_EQ(FileLocations::SharedPath(), program);
    EXPECT_EQ(FileLocations::ConfigFile(), dir.path() + u"/config/Talvik/Config.dat"_s);
    // The settings file now exists in the XDG folder, although before the lookup only the program
    // folder had one.
    EXPECT_TRUE(QFileInfo::exists(FileLocations::ConfigFile()));
    ProgramDir::SetOverride({});
    // Write permission is given back so that QTemporaryDir can remove the folder.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
