/*
 * Builds the fixed-size share-address dialog. It sends a post-URL request with the name, address,
 * the member's nickname and the current time, then waits with its input disabled for
 * ShowPostURLResult to route the verdict back through frmPostURL. On success it emits Shared,
 * which ShowPostURLForm connects to the share list's RefreshWeb. The verdict box then decides
 * whether the dialog closes or its input is enabled again.
 */
#include "ui/ufrmPostURL.h"

#include "client/ClientAppUnit.h"
#include "platform/core/Clock.h"
#include "platform/core/Trim.h"
#include "protocol/MeInfoUnit.h"
#include "protocol/ProtocolPostURLUnit.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/uDialogKit.h"
#include "ui/uMemo.h"
#include "web/PubFuns.h"
#include "web/uQivPanelWebBrowser.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <tuple>

using namespace Qt::StringLiterals;

// The dialog that ShowPostURLResult sends its verdict to, or null.
TfrmPostURL *frmPostURL = nullptr;

namespace {
constexpr int MaxName = 60;
constexpr int MaxAddress = 500;
} // namespace

TfrmPostURL::TfrmPostURL(QWidget *Parent) : QDialog(Parent, FixedDialogFlags)
{
    setObjectName(u"frmPostURL"_s);
    setWindowTitle(u"分享URL"_s);
    setFixedSize(379, 156);

    lbtitle = new QLabel(u"URL名称："_s, this);
    lbtitle->setObjectName(u"lbtitle"_s);
    lbtitle->setGeometry(12, 15, 66, 20);
    EdtTitle = new QLineEdit(this);
    EdtTitle->setObjectName(u"EdtTitle"_s);
    EdtTitle->setMaxLength(MaxName);
    EdtTitle->setFont(DesignFont(u"微软雅黑"_s, 12));
    EdtTitle->setGeometry(80, 12, 287, 24);
    lburl = new QLabel(u"URL地址："_s, this);
    lburl->setObjectName(u"lburl"_s);
    lburl->setGeometry(12, 47, 66, 20);
    // The address box starts with the scheme text, so a box left holding only that text still
    // passes the empty check.
    MmoURL = new TMemo(u"http://"_s, this);
    MmoURL->setObjectName(u"MmoURL"_s);
    MmoURL->setFont(DesignFont(u"微软雅黑"_s, 14));
    MmoURL->setGeometry(80, 44, 287, 66);
    MmoURL->SetMaxLength(MaxAddress);
    // The selection stays visible when the box loses the focus.
    MmoURL->setStyleSheet(UiStyle::KeptSelection);
    std::tie(btnPost, btnExit) =
        AddSubmitButtons(this, {u"btnPost"_s, u"提交"_s}, {u"btnExit"_s, u"取消"_s});
    btnPost->setGeometry(212, 121, 75, 25);
    btnExit->setGeometry(292, 121, 75, 25);
    connect(btnPost, &QPushButton::clicked, this, [this] { btnPostClick(); });
}

void TfrmPostURL::btnPostClick()
{
    if (Trim(EdtTitle->text()).isEmpty())
        return Refuse(this, u"请输入URL名称！"_s, EdtTitle);
    if (Trim(MmoURL->toPlainText()).isEmpty())
        return Refuse(this, u"请输入URL地址！"_s, MmoURL);
    if (!CheckServerConnection(this))
        return;
    TProtocolPostURL request;
    request.SetTitle(TextToHtml(Trim(EdtTitle->text()), false));
    // The address is read with MemoText, trimmed, and escaped like the name, with link making off.
    request.SetURL(TextToHtml(Trim(MemoText(MmoURL)), false));
    request.SetUser(ClientApp->MeInfo->NickName());
    // The classification is always 0, and the time goes out as text in yyyy-MM-dd hh:mm:ss form
    // with a 24-hour clock.
    request.SetClassification(0);
    request.Setdate(Clock::Now().toString(u"yyyy-MM-dd hh:mm:ss"_s));
    ClientApp->PostURL(&request);
    EnabledControl(false);
}

void TfrmPostURL::ShowResult(bool AResult)
{
    // Shared is emitted before the verdict box opens, so the share list reloads while the member
    // reads it.
    if (AResult)
        Q_EMIT Shared();
    // The value ShowVerdictBox returns decides whether the dialog closes or its input is enabled
    // again for a retry.
    if (ShowVerdictBox(this, AResult, u"谢谢您的合作,分享URL成功！"_s,
                       u"郁闷！分享URL失败啦！请重试！多次失败请通知管理员！谢谢！"_s))
        close();
    else
        EnabledControl(true);
}

void TfrmPostURL::EnabledControl(bool ABool)
{
    SetControlsEnabled({EdtTitle, MmoURL, btnPost, btnExit, lbtitle, lburl}, ABool);
}

void ShowPostURLForm(TQivPanelWebBrowser *ShareList)
{
    // The dialog lives on the stack, so the Shared connection ends when this call returns.
    TfrmPostURL dialog;
    QObject::connect(&dialog, &TfrmPostURL::Shared, ShareList, &TQivPanelWebBrowser::RefreshWeb);
    ExecBehind(frmPostURL, dialog);
}

void ShowPostURLResult(bool AResult, const TLogSink &Log)
{
    SendVerdict(
        frmPostURL, [=](TfrmPostURL &form) { form.ShowResult(AResult); }, Log,
        AResult ? u"谢谢您的合作,分享URL成功！"_s
                : u"非常抱歉的通知您:您刚才分享URL失败！请重试！"_s);
}
