/*
 * Dialog that changes the account password: the new one is typed into two starred boxes, both are
 * checked, and the password's digest from Md5Text goes to the client object before the dialog
 * closes. The lambda in the constructor builds each captioned box, and BtnOkClick does the checks
 * in order, stopping at the first one that fails.
 */
#include "ui/ufrmChagePwd.h"

#include "client/ClientAppUnit.h"
#include "platform/core/Trim.h"
#include "protocol/md5.h"
#include "ui/uDialogKit.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <tuple>

using namespace Qt::StringLiterals;

TfrmChagePwd::TfrmChagePwd(QWidget *Parent) : QDialog(Parent, FixedDialogFlags)
{
    setObjectName(u"frmChagePwd"_s);
    setWindowTitle(u"更改密码"_s);
    setFixedSize(258, 133);

    auto *RzGroupBox = new QGroupBox(this);
    RzGroupBox->setObjectName(u"RzGroupBox"_s);
    RzGroupBox->setGeometry(8, 4, 242, 86);
    // A captioned password box at Top.
    const auto entry = [RzGroupBox](const QString &labelName, const QString &caption,
                                    const QString &editName, int top) {
        auto *label = new QLabel(caption, RzGroupBox);
        label->setObjectName(labelName);
        label->move(12, top + 3);
        auto *edit = new QLineEdit(RzGroupBox);
        edit->setObjectName(editName);
        edit->setGeometry(84, top, 144, 22);
        SetStarEcho(edit);
        return edit;
    };
    EdtNewPwd = entry(u"RzLabel1"_s, u"新的密码："_s, u"EdtNewPwd"_s, 17);
    EdtNewPwd1 = entry(u"RzLabel2"_s, u"重复输入："_s, u"EdtNewPwd1"_s, 49);
    std::tie(BtnOk, BtnCancle) =
        AddSubmitButtons(this, {u"BtnOk"_s, u"确定"_s}, {u"BtnCancle"_s, u"取消"_s});
    BtnOk->setGeometry(94, 100, 75, 25);
    BtnCancle->setGeometry(175, 100, 75, 25);
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
}

void TfrmChagePwd::BtnOkClick()
{
    const QString first = Trim(EdtNewPwd->text());
    if (first.isEmpty())
        return Refuse(this, u"密码不能为空！"_s, EdtNewPwd, TMsgIcon::Error);
    // Both entries are trimmed before they are compared, so leading or trailing spaces are not
    // part of the new password.
    if (!SameTextAsciiCase(Trim(EdtNewPwd1->text()), first))
        return Refuse(this, u"两次输入的密码不一致！请重新输入！"_s, EdtNewPwd1, TMsgIcon::Error);
    if (!CheckServerConnection(this))
        return; // the entries stay for another try
    // Only the digest of the trimmed password is sent; the verdict comes later through the client
    // object's password change event.
    ClientApp->ChagePwd(Md5Text(first, 16));
    close();
}

void ShowChagePwdForm()
{
    // Modal and on the stack: exec returns once the dialog closes, and the dialog is freed when
    // the function returns.
    TfrmChagePwd dialog;
    dialog.exec();
}
