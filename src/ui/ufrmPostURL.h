#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class TMemo;
class QPushButton;

// Shares a web address with the community: a name and the address. Modal; waits for the verdict
// with its input disabled and shows it itself.
class TfrmPostURL : public QDialog {
    Q_OBJECT

public:
    explicit TfrmPostURL(QWidget *Parent = nullptr);
    ~TfrmPostURL() override;

    void ShowResult(bool AResult);
    void EnabledControl(bool ABool);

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

void ShowPostURLForm();
void ShowPostURLResult(bool AResult);
