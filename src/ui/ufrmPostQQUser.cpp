/*
 * Builds a fixed-size dialog for reporting a QQ user: the user's number, nickname, time of the
 * violation and the reason. A submit trims and checks the fields and the server connection, then
 * fills a TProtocolPostQQUser and passes it to ClientApp->PostQQUser. After that the controls stay
 * disabled until the answer arrives. ShowPostQQUserResult carries that answer to the running
 * dialog through frmPostQQUser, and ShowResult then either closes the dialog or enables it again
 * for another try.
 */
#include "ui/ufrmPostQQUser.h"

#include "client/ClientAppUnit.h"
#include "platform/core/Clock.h"
#include "platform/core/Trim.h"
#include "protocol/MeInfoUnit.h"
#include "protocol/ProtocolPostQQUserUnit.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/uDialogKit.h"
#include "ui/uMemo.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <tuple>

using namespace Qt::StringLiterals;

TfrmPostQQUser *frmPostQQUser = nullptr;

TfrmPostQQUser::TfrmPostQQUser(QWidget *Parent) : QDialog(Parent, FixedDialogFlags)
{
    setObjectName(u"frmPostQQUser"_s);
    setWindowTitle(u"提交QQ群黑名单用户"_s);
    setFixedSize(292, 208);

    const QFont labelFont = DesignFont(u"宋体"_s, 12);
    const auto label = [&](const QString &name, const QString &text, int top) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->setFont(labelFont);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setGeometry(8, top, 68, 22);
        return l;
    };
    lbqqnum = label(u"lbqqnum"_s, u"QQ号码："_s, 10);
    edtQQNum = new QLineEdit(this);
    edtQQNum->setObjectName(u"edtQQNum"_s);
    edtQQNum->setGeometry(80, 10, 200, 22);
    lbnickname = label(u"lbnickname"_s, u"QQ昵称："_s, 38);
    edtNickName = new QLineEdit(this);
    edtNickName->setObjectName(u"edtNickName"_s);
    edtNickName->setGeometry(80, 38, 200, 22);
    lbtime = label(u"lbtime"_s, u"违规时间："_s, 66);
    dtpDate = new QDateTimeEdit(Clock::Now(), this);
    dtpDate->setObjectName(u"dtpDate"_s);
    dtpDate->setDisplayFormat(u"yyyy-MM-dd hh:mm:ss"_s);
    dtpDate->setCalendarPopup(true);
    dtpDate->setGeometry(80, 66, 152, 22);
    dtpDateToday = new QPushButton(u"今天"_s, this);
    dtpDateToday->setObjectName(u"dtpDateToday"_s);
    dtpDateToday->setGeometry(236, 66, 44, 22);
    // Keeps the button, once it has the focus, from taking Enter away from the dialog's default
    // button.
    dtpDateToday->setAutoDefault(false);
    lbreseason = label(u"lbreseason"_s, u"违规原因："_s, 94);
    mmoReason = new TMemo(this);
    mmoReason->setObjectName(u"mmoReason"_s);
    mmoReason->setGeometry(80, 94, 200, 70);
    std::tie(btnPost, btnExit) =
        AddSubmitButtons(this, {u"btnPost"_s, u"提交"_s}, {u"btnExit"_s, u"退出"_s});
    btnPost->setGeometry(126, 174, 75, 25);
    btnExit->setGeometry(206, 174, 75, 25);
    // Shares its area with btnPost, since the label runs from x 8 to 148 and the button starts at
    // 126; SetCanPost never shows both.
    LbPostQQuserInfo = new QLabel(u"此功能仅限管理员使用！"_s, this);
    LbPostQQuserInfo->setObjectName(u"LbPostQQuserInfo"_s);
    LbPostQQuserInfo->setStyleSheet(UiStyle::WarningText);
    LbPostQQuserInfo->setGeometry(8, 176, 140, 22);

    // The "今天" button is left out of the chain.
    setTabOrder(edtQQNum, edtNickName);
    setTabOrder(edtNickName, dtpDate);
    setTabOrder(dtpDate, mmoReason);
    setTabOrder(mmoReason, btnPost);
    setTabOrder(btnPost, btnExit);

    // Today's date; the time of day stays as picked.
    connect(dtpDateToday, &QPushButton::clicked, this,
            [this] { dtpDate->setDate(Clock::Now().date()); });
    connect(btnPost, &QPushButton::clicked, this, [this] { btnPostClick(); });
}

void TfrmPostQQUser::SetCanPost(bool IsManage)
{
    // Hidden as well as disabled, so the notice can take its place.
    btnPost->setEnabled(IsManage);
    btnPost->setVisible(IsManage);
    LbPostQQuserInfo->setVisible(!IsManage);
}

void TfrmPostQQUser::btnPostClick()
{
    // Fields are checked in screen order. A field holding only spaces counts as empty, and the
    // first empty one stops the submit and is passed to Refuse.
    if (Trim(edtQQNum->text()).isEmpty())
        return Refuse(this, u"请输入QQ号码！"_s, edtQQNum);
    if (Trim(edtNickName->text()).isEmpty())
        return Refuse(this, u"请输入昵称！"_s, edtNickName);
    if (Trim(mmoReason->toPlainText()).isEmpty())
        return Refuse(this, u"请输入原因！"_s, mmoReason);
    // When the server can't be reached, nothing is sent and the controls stay enabled.
    if (!CheckServerConnection(this))
        return;
    TProtocolPostQQUser request;
    request.SetQQNum(Trim(edtQQNum->text()));
    request.SetNickname(Trim(edtNickName->text()));
    // Uses the same pattern the editor displays, so the server gets exactly the shown time.
    request.SetDate(dtpDate->dateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s));
    request.SetReason(Trim(mmoReason->toPlainText()));
    ClientApp->PostQQUser(&request);
    // "退出" is disabled too, so while the request is pending only ShowResult can make the dialog
    // usable again.
    EnabledControl(false);
}

void TfrmPostQQUser::ShowResult(bool AResult)
{
    // A true return closes the dialog. Otherwise the controls come back with their contents kept,
    // so the user can submit again.
    if (ShowVerdictBox(this, AResult, u"举报成功！谢谢您的配合！"_s,
                       u"郁闷！提交失败啦！请重试！多次失败请通知管理员！谢谢！"_s))
        close();
    else
        EnabledControl(true);
}

void TfrmPostQQUser::EnabledControl(bool ABool)
{
    SetControlsEnabled({edtQQNum, edtNickName, dtpDate, mmoReason, btnPost, btnExit, lbqqnum,
                        lbnickname, lbtime, lbreseason},
                       ABool);
}

void ShowPostQQUserForm(bool IsManage)
{
    // The dialog lives on the stack only for the ExecBehind call. SetCanPost must run first so
    // that the buttons are right before it shows.
    TfrmPostQQUser dialog;
    dialog.SetCanPost(IsManage);
    ExecBehind(frmPostQQUser, dialog);
}

void ShowPostQQUserResult(bool AResult, const TLogSink &Log)
{
    SendVerdict(
        frmPostQQUser, [=](TfrmPostQQUser &form) { form.ShowResult(AResult); }, Log,
        AResult ? u"谢谢您的合作,举报QQ成功！"_s
                : u"非常抱歉的通知您:您刚才的举报失败！请重试！"_s);
}
