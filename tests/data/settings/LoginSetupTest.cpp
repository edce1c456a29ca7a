// The login settings and the remembered password's policy, against a credential store that
// answers, one that is absent, and one that keeps its callers waiting.
#include "data/uLoginSetup.h"
#include "platform/core/IniFile.h"
#include "protocol/md5.h"
#include "support/HookRecorders.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TMode = TCredentialStoreRecorder::TMode;

namespace {

// Section name that Value looks keys up in.
const QString Login = u"Login"_s;
// What PassWordMd5 is expected to hold when the settings keep a digest of demo123 instead of
// handing the password to the store.
const QString Digest = Md5Text(u"demo123"_s, 16);
// Marker that Value returns for an absent key, so an absent key and a key with an empty value
// compare differently: the first case expects UserName to be empty but PassWordMd5 to be absent.
const QString Missing = u"<missing>"_s;
// Group and other read bits, which must be cleared whenever a digest is expected in the file.
constexpr QFile::Permissions OthersMayRead = QFile::ReadGroup | QFile::ReadOther;

// One program start: the file before it, how the store behaves, an optional save, and then the
// expected file values, the store's secret and the number of store calls.
struct TCase {
    const char *Name;
    const char *Config;      // [Login] as the previous start left it
    TMode Store;             // the store during this start
    QString Secret;          // what the store holds for "demo" at the start, if anything
    bool MemberSaves;        // the member logs in with "记住密码" ticked as `Save*` below
    QString SaveName;        // with SaveName/SavePassword; unticked when SaveName is empty
    QString SavePassword;
    bool StoreAnswersLater;  // the waiting store answers after the save
    // Afterwards:
    QString UserName, SavePwd, PassWordMd5, SecretAfter;
    // Total calls the recorder counted across load, read, save and any late answer.
    int StoreCalls;
};

// Returns Missing rather than a default, so a key that is absent never passes for one whose value
// is empty.
QString Value(const IniFile &ini, const QString &key)
{
    return ini.ValueExists(Login, key) ? ini.ReadString(Login, key) : Missing;
}

TEST(LoginSetupTest, WhatIsRememberedWhereAndWhenTheStoreIsAsked)
{
    // Trace of the no-store case: the file starts with SavePwd=0, the store is Absent, and the
    // member saves demo/demo123. The file must then hold UserName demo, SavePwd 1 and the digest,
    // the store holds nothing, and exactly one call was made.
    const TCase cases[] = {
        {"a member who never asked: the store is never called", "SavePwd=0\r\nUserName=\r\n",
         TMode::Answers, {}, true, {}, u"demo123"_s, false, u""_s, u"0"_s, Missing, {}, 0},
        {"remembered in the store: read, and not written again", "SavePwd=1\r\nUserName=demo\r\n",
         TMode::Answers, u"demo123"_s, true, u"demo"_s, u"demo123"_s, false, u"demo"_s, u"1"_s,
         Missing, u"demo123"_s, 1},
        {"a new password goes to the store, not the file", "SavePwd=1\r\nUserName=demo\r\n",
         TMode::Answers, u"old"_s, true, u"demo"_s, u"demo123"_s, false, u"demo"_s, u"1"_s,
         Missing, u"demo123"_s, 2},
        {"no store: only the digest is kept", "SavePwd=0\r\n", TMode::Absent, {}, true,
         u"demo"_s, u"demo123"_s, false, u"demo"_s, u"1"_s, Digest, {}, 1},
        {"a waiting store: the digest keeps the login until the store has the password",
         "SavePwd=1\r\nUserName=demo\r\n", TMode::Silent, u"demo123"_s, true, u"demo"_s,
         u"demo123"_s, false, u"demo"_s, u"1"_s, Digest, u"demo123"_s, 2},
        {"…and leaves the file once the store took it", "SavePwd=1\r\nUserName=demo\r\n",
         TMode::Silent, u"demo123"_s, true, u"demo"_s, u"demo123"_s, true, u"demo"_s, u"1"_s,
         Missing, u"demo123"_s, 2},
        {"unticking forgets the remembered entry", "SavePwd=1\r\nUserName=demo\r\n",
         TMode::Answers, u"demo123"_s, true, {}, u"demo123"_s, false, u""_s, u"0"_s, Missing, {},
         2},
        {"a store that does not answer at the start changes nothing",
         "SavePwd=1\r\nAutoLogin=1\r\nUserName=demo\r\n", TMode::Silent, u"demo123"_s, false, {},
         {}, false, u"demo"_s, u"1"_s, Missing, u"demo123"_s, 1},
        {"an older version's plain password moves to the store",
         "SavePwd=1\r\nUserName=demo\r\nPassWord=demo123\r\n", TMode::Answers, {}, false, {}, {},
         false, u"demo"_s, u"1"_s, Missing, u"demo123"_s, 1},
        {"…or, without a store, becomes the digest",
         "SavePwd=1\r\nUserName=demo\r\nPassWord=demo123\r\n", TMode::Absent, {}, false, {}, {},
         false, u"demo"_s, u"1"_s, Digest, {}, 1},
    };
    // Each case gets its own temporary directory and a fresh recorder, so no file or secret
    // carries over from one case to the next.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTempProgramDir dir;
        dir.Write(u"Config.dat"_s, QByteArray("[Login]\r\n") + c.Config);
        // The file starts readable by group and others, so the later permission check shows the
        // setup narrowed it rather than finding it narrow already.
        QFile::setPermissions(dir.File(u"Config.dat"_s), QFile::ReadOwner | QFile::WriteOwner
                                                             | QFile::ReadGroup | QFile::ReadOther);
        // The recorder exists before the settings are loaded, so every store call made during this
        // start is counted.
        TCredentialStoreRecorder store(c.Store);
        if (!c.Secret.isEmpty())
            store.SetSecret(u"demo"_s, c.Secret);

        TLoginSetup setup(dir.File(u"Config.dat"_s));
        const TLoginSettings loaded = setup.Load();
        std::optional<QString> read;
        // The callback receives the secret or an empty optional. With a Silent store it may not
        // have run by the time the next lines execute.
        setup.ReadPassword(loaded, QCoreApplication::instance(),
                           [&](std::optional<QString> secret) { read = std::move(secret); });
        // Compared only when the loaded settings say the password lives in the store and the store
        // answers. Otherwise the callback may not have run, or there is nothing to compare.
        if (TLoginSetup::PasswordInStore(loaded) && c.Store == TMode::Answers) {
            EXPECT_EQ(read, c.Secret);
        }
        if (c.MemberSaves) {
            TLoginSettings now;
            // An empty SaveName means the box was unticked. The unticking case therefore expects
            // SavePwd 0, an empty UserName and no secret left in the store.
            now.SavePwd = !c.SaveName.isEmpty();
            now.UserName = c.SaveName;
            now.PassWord = c.SavePassword;
            setup.Save(now);
        }
        // Lets the silent store finish after the save. In the next-to-compare pair, the digest is
        // still in the file without this step, and is gone with it.
        if (c.StoreAnswersLater)
            store.AnswerPending();

        const IniFile ini(dir.File(u"Config.dat"_s));
        EXPECT_EQ(Value(ini, u"UserName"_s), c.UserName);
        EXPECT_EQ(Value(ini, u"SavePwd"_s), c.SavePwd);
        EXPECT_EQ(Value(ini, u"PassWordMd5"_s), c.PassWordMd5);
        // No case may leave a plain password, including the legacy cases whose file started with
        // one.
        EXPECT_EQ(Value(ini, u"PassWord"_s), Missing);
        if (!c.MemberSaves) { // nothing the member did not change is lost
            // The expectation follows what was loaded, so the case whose file had AutoLogin=1 must
            // still have it after the start.
            EXPECT_EQ(Value(ini, u"AutoLogin"_s), loaded.AutoLogin ? u"1"_s : Missing);
        }
        // A name the store does not hold yields an empty string, which matches the cases whose
        // SecretAfter is left empty.
        EXPECT_EQ(store.Secrets().value(u"demo"_s), c.SecretAfter);
        EXPECT_EQ(store.Calls(), c.StoreCalls);
        // The digest logs in as well as the password: nobody else may read a file that holds it.
        if (c.PassWordMd5 != Missing) {
            EXPECT_FALSE(QFile::permissions(dir.File(u"Config.dat"_s)) & OthersMayRead);
        }
    }
}

// A file that already holds a digest and is readable by others must be narrowed by Load alone,
// without asking the store.
TEST(LoginSetupTest, AFileHoldingADigestIsNarrowedToItsOwnerWhenRead)
{
    TTempProgramDir dir;
    dir.Write(u"Config.dat"_s,
              "[Login]\r\nSavePwd=1\r\nUserName=demo\r\nPassWordMd5=" + Digest.toUtf8() + "\r\n");
    QFile::setPermissions(dir.File(u"Config.dat"_s),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // The recorder's default mode; it serves only to prove that no call was made.
    const TCredentialStoreRecorder store;
    TLoginSetup setup(dir.File(u"Config.dat"_s));
    EXPECT_EQ(setup.Load().Digest, Digest);
    // Settings carrying a digest do not count as having the password in the store.
    EXPECT_FALSE(TLoginSetup::PasswordInStore(setup.Load()));
    const QFile::Permissions now = QFile::permissions(dir.File(u"Config.dat"_s));
    // Narrowing clears only the others' bits and keeps the owner's read and write.
    EXPECT_TRUE(now.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_FALSE(now & OthersMayRead);
    EXPECT_EQ(store.Calls(), 0);
}

} // namespace
