#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Changes the account password: the new one typed twice. Closes as soon as the request is sent;
// the main window shows the verdict.
class TfrmChagePwd : public QDialog {
    Q_OBJECT

public:
    explicit TfrmChagePwd(QWidget *Parent = nullptr);

private:
    void BtnOkClick();

    QLineEdit *EdtNewPwd = nullptr;
    QLineEdit *EdtNewPwd1 = nullptr;
    QPushButton *BtnOk = nullptr;
    QPushButton *BtnCancle = nullptr;
};

void ShowChagePwdForm();
