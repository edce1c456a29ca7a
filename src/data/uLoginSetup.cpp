#include "data/uLoginSetup.h"

#include "platform/core/IniFile.h"
#include "platform/core/OwnerOnly.h"
#include "platform/core/Trim.h"
#include "protocol/md5.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

const QString LoginSection = u"Login"_s;
const QString SavePwdKey = u"SavePwd"_s;
const QString AutoLoginKey = u"AutoLogin"_s;
const QString UserNameKey = u"UserName"_s;
const QString PlainKey = u"PassWord"_s; // older versions kept the password itself here
const QString DigestKey = u"PassWordMd5"_s;

// The store's entry is the member's; the name as typed may carry blanks.
QString StoreKey(const QString &userName)
{
    return Trim(userName);
}

bool RemembersFor(const IniFile &ini, const QString &userName)
{
    return ini.ReadBool(LoginSection, SavePwdKey)
           && StoreKey(ini.ReadString(LoginSection, UserNameKey)) == StoreKey(userName);
}

void WriteDigest(IniFile &ini, const QString &digest)
{
    // Narrowed before the digest is written: the settings file keeps the permissions it has.
    RestrictToOwner(ini.FileName());
    ini.WriteString(LoginSection, DigestKey, digest);
}

// The digest goes to the file first, so that whatever the store does, the login stays
// remembered; once the store holds the password, the digest leaves the file again.
void RememberPassword(IniFile &ini, const QString &userName, const QString &passWord)
{
    const QString digest = Md5Text(Trim(passWord), 16);
    WriteDigest(ini, digest);
    ini.DeleteKey(LoginSection, PlainKey);
    CredentialStore::Write(
        StoreKey(userName), passWord, QCoreApplication::instance(),
        [file = ini.FileName(), userName, digest](bool kept) {
            IniFile now(file);
            if (kept && RemembersFor(now, userName)
                && now.ReadString(LoginSection, DigestKey) == digest)
                now.DeleteKey(LoginSection, DigestKey);
        });
}

} // namespace

TLoginSetup::TLoginSetup(QString configFile) : FConfigFile(std::move(configFile)) {}

TLoginSettings TLoginSetup::Load()
{
    IniFile ini(FConfigFile);
    TLoginSettings settings;
    settings.SavePwd = ini.ReadBool(LoginSection, SavePwdKey, false);
    settings.AutoLogin = ini.ReadBool(LoginSection, AutoLoginKey, false);
    settings.UserName = ini.ReadString(LoginSection, UserNameKey);
    settings.HasPlainPassWord = ini.ValueExists(LoginSection, PlainKey);
    if (settings.HasPlainPassWord) {
        settings.PassWord = ini.ReadString(LoginSection, PlainKey);
        if (settings.SavePwd && !settings.PassWord.isEmpty()) {
            RememberPassword(ini, settings.UserName, settings.PassWord);
            FStoredPassword = settings.PassWord;
        }
        ini.DeleteKey(LoginSection, PlainKey);
        return settings;
    }
    if (settings.SavePwd) {
        settings.Digest = ini.ReadString(LoginSection, DigestKey);
        if (!settings.Digest.isEmpty())
            RestrictToOwner(FConfigFile); // a file written by an older version may be wider
    }
    return settings;
}

bool TLoginSetup::PasswordInStore(const TLoginSettings &settings)
{
    return settings.SavePwd && !settings.HasPlainPassWord && settings.Digest.isEmpty()
           && !StoreKey(settings.UserName).isEmpty();
}

void TLoginSetup::ReadPassword(const TLoginSettings &settings, const QObject *context,
                               CredentialStore::TReadDone done)
{
    if (!PasswordInStore(settings))
        return;
    CredentialStore::Read(StoreKey(settings.UserName), context,
                          [this, done = std::move(done)](std::optional<QString> secret) {
                              if (secret)
                                  FStoredPassword = *secret;
                              done(std::move(secret));
                          });
}

void TLoginSetup::Save(const TLoginSettings &now)
{
    IniFile ini(FConfigFile);
    const bool wasSaved = ini.ReadBool(LoginSection, SavePwdKey);
    const QString oldName = ini.ReadString(LoginSection, UserNameKey);
    const bool sameMember = wasSaved && StoreKey(oldName) == StoreKey(now.UserName);
    ini.WriteBool(LoginSection, SavePwdKey, now.SavePwd);
    ini.WriteBool(LoginSection, AutoLoginKey, now.AutoLogin);
    ini.WriteString(LoginSection, UserNameKey, now.SavePwd ? now.UserName : QString());
    ini.DeleteKey(LoginSection, PlainKey);
    // The entry of a member no longer remembered leaves the store; nobody else's is touched.
    if (wasSaved && !StoreKey(oldName).isEmpty() && !(now.SavePwd && sameMember))
        CredentialStore::Remove(StoreKey(oldName), QCoreApplication::instance(), {});
    if (!now.SavePwd) {
        ini.DeleteKey(LoginSection, DigestKey);
        return;
    }
    if (!now.Digest.isEmpty()) {
        WriteDigest(ini, now.Digest);
        return;
    }
    if (sameMember && now.PassWord == FStoredPassword
        && !ini.ValueExists(LoginSection, DigestKey))
        return; // the store holds it already: nothing to ask of it
    RememberPassword(ini, now.UserName, now.PassWord);
    FStoredPassword = now.PassWord;
}
