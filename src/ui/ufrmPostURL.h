#pragma once

#include "ui/uDialogKit.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class TMemo;
class QPushButton;
class TQivPanelWebBrowser;

// Shares a web address with the community: a name and the address. Modal; waits for the verdict
// with its input disabled and shows it itself; an address shared is reported as Shared.
class TfrmPostURL : public QDialog {
    Q_OBJECT

public:
    explicit TfrmPostURL(QWidget *Parent = nullptr);

    void ShowResult(bool AResult);
    void EnabledControl(bool ABool);

Q_SIGNALS:
    void Shared();

private:
    void btnPostClick();

    QLabel *lbtitle = nullptr;
    QLineEdit *EdtTitle = nullptr;
    QLabel *lburl = nullptr;
    TMemo *MmoURL = nullptr;
    QPushButton *btnPost = nullptr;
    QPushButton *btnExit = nullptr;
};

extern TfrmPostURL *frmPostURL;

// Runs the dialog; ShareList, the list of shared addresses, is reloaded when an address is shared.
void ShowPostURLForm(TQivPanelWebBrowser *ShareList);
// The verdict to the open dialog; without one, a line to Log.
void ShowPostURLResult(bool AResult, const TLogSink &Log);
