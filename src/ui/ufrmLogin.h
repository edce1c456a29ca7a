#pragma once

#include "data/uLoginSetup.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TLinkLabel;
class TQivPanelWebBrowser;

// The login dialog: account and password, remembered on request in "Config.dat" (section
// [Login]), an automatic login at creation, a wait panel while the client object connects and
// logs in, the progress of the question database download, and the login errors as messages.
// Closing it in any way but a successful login ends the program.
class TfrmLogin : public QDialog {
    Q_OBJECT

public:
    explicit TfrmLogin(QWidget *AOwner = nullptr);
    ~TfrmLogin() override;

    bool IsUserExit() const { return FIsUserExit; }
    void SetIsUserExit(bool Value) { FIsUserExit = Value; }

    void EnabledControl(bool AEnable);
    // [Login] of Config.dat: the remembered password itself stays in the credential store.
    TLoginSettings LoadLoginSetup();
    void SaveLoginSetup();
    QString WaitCaption() const; // the wait panel's caption
    void ShowDownDataProgress(int Percent);

    // Whether the dialog was closed, also when that happened before its modal loop started.
    bool IsClosed() const { return FClosed; }

protected:
    void done(int r) override; // every way of closing ends here

private:
    void btnLoginClick();
    void ApplyLoginSetup(const TLoginSettings &settings);
    void TakeStoredPassword(const TLoginSettings &settings);

    TLoginSetup FSetup; // outlives every store answer it asks for: they come through this dialog
    // The remembered digest while the password edit shows its placeholder; empty once edited.
    QString FStoredDigest;

    QFrame *plBackGround = nullptr;
    TQivPanelWebBrowser *WebLogin = nullptr;
    QLabel *lbUser = nullptr;
    QLineEdit *edtUser = nullptr;
    QLabel *lbPwd = nullptr;
    QLineEdit *edtPwd = nullptr;
    QCheckBox *CbSavePwd = nullptr;
    QCheckBox *CbAutoLogin = nullptr;
    QFrame *Bevel1 = nullptr;
    QPushButton *btnLogin = nullptr;
    QPushButton *btnCancle = nullptr;
    TLinkLabel *LbReg = nullptr;
    TLinkLabel *LbGetPwd = nullptr;
    QFrame *PlWait = nullptr;
    QLabel *PlWaitCaption = nullptr;
    QLabel *LbWaitData = nullptr;
    QProgressBar *PBarDownData = nullptr;

    bool FIsUserExit = true;
    bool FClosed = false;
};

// The dialog that is open, or none. Every routine below does nothing without one (the error box
// of ShowLoginError aside).
extern TfrmLogin *frmLogin;

// Runs the dialog modally and frees it; returns false when the member closed it without logging
// in, which ends the program.
bool ShowLoginForm();
void CloseLoginForm();
void ShowLoginError(int LoginErrorid);
void ResetLoginForm();
void ShowDownDataProgress(int Percent);
