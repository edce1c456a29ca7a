#pragma once

#include "ui/uDialogKit.h"

#include <QDialog>

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class TMemo;
class QPushButton;

// Reports a member of the community's QQ chat groups for the blacklist. Modal; only moderators
// can submit, everybody else sees why not.
class TfrmPostQQUser : public QDialog {
    Q_OBJECT

public:
    explicit TfrmPostQQUser(QWidget *Parent = nullptr);

    void ShowResult(bool AResult);
    void EnabledControl(bool ABool);
    void SetCanPost(bool IsManage); // "提交" for moderators, the red notice for the others

private:
    void btnPostClick();

    QLabel *lbqqnum = nullptr;
    QLineEdit *edtQQNum = nullptr;
    QLabel *lbnickname = nullptr;
    QLineEdit *edtNickName = nullptr;
    QLabel *lbtime = nullptr;
    QDateTimeEdit *dtpDate = nullptr;
    QPushButton *dtpDateToday = nullptr;
    QLabel *lbreseason = nullptr;
    TMemo *mmoReason = nullptr;
    QPushButton *btnPost = nullptr;
    QPushButton *btnExit = nullptr;
    QLabel *LbPostQQuserInfo = nullptr;
};

extern TfrmPostQQUser *frmPostQQUser;

// Runs the dialog, with "提交" for a moderator (IsManage).
void ShowPostQQUserForm(bool IsManage);
// The verdict to the open dialog; without one, a line to Log.
void ShowPostQQUserResult(bool AResult, const TLogSink &Log);
