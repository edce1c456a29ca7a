#pragma once

#include "platform/core/CredentialStore.h"

#include <QString>

class QObject;

// What the login dialog remembers between starts, as section [Login] of Config.dat holds it.
struct TLoginSettings {
    bool SavePwd = false;
    bool AutoLogin = false;
    QString UserName; // as typed, blanks included
    // A password itself, as older versions kept it in the file (or as the member typed it, when
    // saving); HasPlainPassWord tells whether the file had that key at all.
    QString PassWord;
    bool HasPlainPassWord = false;
    // The login digest, kept in the file only where no credential store took the password (or
    // while it is taking it); it logs in as well as the password does.
    QString Digest;
};

// The login settings and the policy for the remembered password: the password goes to the
// system's credential store; the file keeps at most its login digest, and then only its owner may
// read the file. The store is asked only when "记住密码" is or was ticked, and a store that does
// not answer changes nothing that was remembered.
class TLoginSetup {
public:
    explicit TLoginSetup(QString configFile);

    // Reads [Login]; a plain password left by an older version is moved out of the file.
    TLoginSettings Load();
    // Whether the remembered password is to be asked of the credential store.
    static bool PasswordInStore(const TLoginSettings &settings);
    // Asks the store for the remembered password of `settings`; `done` runs on this thread,
    // unless `context` is gone by then, with nothing where the store has none or does not answer.
    void ReadPassword(const TLoginSettings &settings, const QObject *context,
                      CredentialStore::TReadDone done);
    // After a successful login: `now` as the dialog shows it, PassWord being the typed password
    // or, where the dialog kept a remembered digest, Digest.
    void Save(const TLoginSettings &now);

private:
    QString FConfigFile;
    QString FStoredPassword; // what the store gave or was given during this dialog, if anything
};
