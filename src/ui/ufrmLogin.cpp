/*
 * Runs the login dialog and the free functions through which the client object's events reach it
 * via the global frmLogin. The constructor builds a fixed layout, registers the dialog in frmLogin
 * and applies the remembered settings, which may fill the password from the credential store and
 * start an automatic login. A press on the login button puts the wait panel over the entries and
 * hands the account and either the remembered digest or the typed password to the client object.
 * ShowLoginError and ResetLoginForm give the entries back, CloseLoginForm saves the settings and
 * accepts the dialog, and done clears frmLogin on every close.
 */
#include "ui/ufrmLogin.h"

#include "client/ClientAppUnit.h"
#include "data/uLoginSetup.h"
#include "data/uPathInfo.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Trim.h"
#include "protocol/ProtocolDataUnit.h"
#include "protocol/md5.h"
#include "ui/UiFonts.h"
#include "ui/uDialogKit.h"
#include "ui/uLinkLabel.h"
#include "web/WebURLUnit.h"
#include "web/uQivPanelWebBrowser.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

using namespace Qt::StringLiterals;

TfrmLogin *frmLogin = nullptr;

namespace {

// Shown for a remembered digest; never sent, since the digest is.
const QString DigestPlaceholder = u"********"_s;

// Limit on the length of both the account and the password box.
constexpr int MaxInput = 36;

// Codes not listed here, LOGIN_OK among them, give an empty text, for which ShowLoginError enables
// the entries but shows no box.
QString LoginErrorMessage(int LoginErrorid)
{
    switch (LoginErrorid) {
    case LOGIN_WRONG_NAME:
        return u"账号或密码错误！"_s;
    case LOGIN_WRONG_PASSWORD:
        return u"您输入的密码有误！"_s;
    case LOGIN_ALREADY_IN:
        return u"该账号已经登录！若不是您本人在使用,请联系管理员！"_s;
    case LOGIN_LOCKED:
        return u"该账号已经被锁定！请联系管理员！"_s;
    case LOGIN_MAINTENANCE:
        return u"服务器在维护中！请稍候登录！"_s;
    case LOGIN_VERSION_TOO_OLD:
        return u"当前程序版本太旧了！请您下载最新版本！"_s;
    default:
        return {};
    }
}

// Names and positions a widget in one call and returns it with its own type, so it can be assigned
// to a typed member directly.
template <typename Widget>
Widget *Place(Widget *widget, const QString &name, int left, int top)
{
    widget->setObjectName(name);
    widget->move(left, top);
    return widget;
}

} // namespace

TfrmLogin::TfrmLogin(QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      FSetup(PathInfo->ConfigFile())
{
    // Known to the module routines from the start: an automatic login below that cannot connect
    // reports back through ResetLoginForm, which must find this dialog to let it take input again.
    frmLogin = this;

    setObjectName(u"frmLogin"_s);
    setWindowTitle(u"登陆窗口"_s);
    setFixedSize(343, 228);
    // Centred on the available area of the primary screen; without one the position is left to Qt.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    plBackGround = new QFrame(this);
    plBackGround->setObjectName(u"plBackGround"_s);
    plBackGround->setFrameShape(QFrame::NoFrame);
    // The background frame covers the whole fixed 343 by 228 area.
    plBackGround->setGeometry(rect());

    WebLogin = Place(new TQivPanelWebBrowser(plBackGround), u"WebLogin"_s, 0, 0);
    WebLogin->resize(width(), 75);
    WebLogin->SetIs3D(false);
    WebLogin->SetIsScroll(false);

    lbUser = Place(new QLabel(u"账号："_s, plBackGround), u"lbUser"_s, 37, 94);
    edtUser = Place(new QLineEdit(plBackGround), u"edtUser"_s, 77, 91);
    edtUser->resize(226, 21);
    edtUser->setMaxLength(MaxInput);
    lbPwd = Place(new QLabel(u"密码："_s, plBackGround), u"lbPwd"_s, 37, 126);
    edtPwd = Place(new QLineEdit(plBackGround), u"edtPwd"_s, 77, 123);
    edtPwd->resize(226, 21);
    edtPwd->setMaxLength(MaxInput);
    SetStarEcho(edtPwd);
    CbSavePwd = Place(new QCheckBox(u"记住密码"_s, plBackGround), u"CbSavePwd"_s, 77, 152);
    CbAutoLogin = Place(new QCheckBox(u"自动登录"_s, plBackGround), u"CbAutoLogin"_s, 195, 152);
    for (QCheckBox *box : {CbSavePwd, CbAutoLogin})
        box->resize(box->sizeHint().width(), 17); // within the wait panel that covers them

    Bevel1 = Place(new QFrame(plBackGround), u"Bevel1"_s, 16, 177);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->resize(312, 2);

    btnLogin = Place(new QPushButton(u"登陆"_s, plBackGround), u"btnLogin"_s, 164, 195);
    btnCancle = Place(new QPushButton(u"取消"_s, plBackGround), u"btnCancle"_s, 252, 195);
    for (QPushButton *button : {btnLogin, btnCancle}) {
        button->resize(75, 25);
        // Enter belongs to the edits (next field, log in), never to a default button.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    LbReg = Place(new TLinkLabel(u"注册账号"_s, plBackGround), u"LbReg"_s, 3, 206);
    LbGetPwd = Place(new TLinkLabel(u"找回密码"_s, plBackGround), u"LbGetPwd"_s, 64, 206);
    for (TLinkLabel *link : {LbReg, LbGetPwd}) {
        link->resize(59, 17);
        link->setFont(DesignFont(u"微软雅黑"_s, 12));
    }

    // The wait panel's area, from 88 to 168 pixels down, covers the account, password and check
    // box rows while it is shown.
    PlWait = Place(new QFrame(plBackGround), u"PlWait"_s, 16, 88);
    PlWait->setFrameShape(QFrame::Panel);
    PlWait->setFrameShadow(QFrame::Sunken);
    PlWait->setLineWidth(2);
    PlWait->setAutoFillBackground(true);
    PlWait->resize(312, 80);
    PlWaitCaption = new QLabel(PlWait);
    PlWaitCaption->setAlignment(Qt::AlignCenter);
    // The caption fills the panel and is centred; ShowDownDataProgress clears it when the progress
    // bar takes the panel.
    PlWaitCaption->setGeometry(PlWait->rect());
    LbWaitData = Place(new QLabel(u"正在更新数据......"_s, PlWait), u"LbWaitData"_s, 18, 20);
    PBarDownData = Place(new QProgressBar(PlWait), u"PBarDownData"_s, 17, 44);
    PBarDownData->resize(277, 17);
    PBarDownData->setRange(0, 100);
    PBarDownData->setValue(0);
    PBarDownData->setTextVisible(false);
    PlWait->hide();
    LbWaitData->hide();
    PBarDownData->hide();

    // Tab runs account, password, the two boxes, then the buttons; the link labels are left out.
    setTabOrder(edtUser, edtPwd);
    setTabOrder(edtPwd, CbSavePwd);
    setTabOrder(CbSavePwd, CbAutoLogin);
    setTabOrder(CbAutoLogin, btnLogin);
    setTabOrder(btnLogin, btnCancle);

    connect(btnLogin, &QPushButton::clicked, this, [this] { btnLoginClick(); });
    connect(btnCancle, &QPushButton::clicked, this, [this] { close(); });
    connect(edtUser, &QLineEdit::returnPressed, this, [this] { edtPwd->setFocus(); });
    connect(edtPwd, &QLineEdit::returnPressed, this, [this] { btnLogin->click(); });
    connect(LbReg, &TLinkLabel::Clicked, this, [] { ClientApp->RegUser(); });
    connect(LbGetPwd, &TLinkLabel::Clicked, this, [] { ClientApp->FindPassword(); });

    WebLogin->Navigate(ClientApp->WebURL->LoginBannerURL());
    // Stays true until CloseLoginForm clears it, so any other way of closing reads as the member
    // leaving.
    FIsUserExit = true;
    // Only edits by the member fire this, not setText, so a placeholder put in by ApplyLoginSetup
    // keeps the digest; typing drops it and the typed text is sent and saved instead.
    connect(edtPwd, &QLineEdit::textEdited, this, [this] { FStoredDigest.clear(); });
    edtUser->setFocus();
    // Runs last, since it may click btnLogin, which needs every control, the focus and the
    // connections in place.
    ApplyLoginSetup(LoadLoginSetup());
}

void TfrmLogin::ApplyLoginSetup(const TLoginSettings &settings)
{
    // A plain password of an older version counts only when it is there; a remembered one is in
    // the credential store or, where none took it, its digest is in the file.
    const bool remembered =
        settings.SavePwd && !Trim(settings.UserName).isEmpty()
        && (settings.HasPlainPassWord ? !Trim(settings.PassWord).isEmpty() : true);
    // Without a usable remembered account every entry and both boxes are cleared, so no automatic
    // login starts.
    if (!remembered) {
        edtUser->clear();
        edtPwd->clear();
        CbSavePwd->setChecked(false);
        CbAutoLogin->setChecked(false);
        return;
    }
    edtUser->setText(settings.UserName);
    // Example: with HasPlainPassWord false and a non-empty Digest, FStoredDigest takes the digest
    // and the box shows the eight stars; with an empty Digest the box stays empty until the
    // credential store answers.
    FStoredDigest = settings.HasPlainPassWord ? QString() : settings.Digest;
    edtPwd->setText(settings.HasPlainPassWord ? settings.PassWord
                    : FStoredDigest.isEmpty() ? QString()
                                              : DigestPlaceholder);
    CbSavePwd->setChecked(true);
    CbAutoLogin->setChecked(settings.AutoLogin);
    // When the password is in the store, the automatic login waits for the store's answer;
    // otherwise it starts at once with the plain password or the digest.
    if (TLoginSetup::PasswordInStore(settings))
        TakeStoredPassword(settings);
    else if (settings.AutoLogin)
        btnLogin->click();
}

// The dialog does not wait for the store: it may take as long as a keyring's unlock prompt
// stays open. What the member has typed or started meanwhile wins.
void TfrmLogin::TakeStoredPassword(const TLoginSettings &settings)
{
    FSetup.ReadPassword(settings, this, [this, settings](std::optional<QString> secret) {
        // The stored secret is dropped when the store gives none or an empty one, when a password
        // has been typed, when a login is already under way (box disabled), or when the account
        // has been changed meanwhile.
        if (!secret || secret->isEmpty() || !edtPwd->text().isEmpty() || !edtPwd->isEnabled()
            || edtUser->text() != settings.UserName)
            return;
        edtPwd->setText(*secret);
        // The automatic login box is read again, as the member may have cleared it while the store
        // was being asked.
        if (settings.AutoLogin && CbAutoLogin->isChecked())
            btnLogin->click();
    });
}

TfrmLogin::~TfrmLogin()
{
    // Cleared only while it still names this dialog, so a newer dialog's registration stays.
    if (frmLogin == this)
        frmLogin = nullptr;
}

void TfrmLogin::EnabledControl(bool AEnable)
{
    // The same place as in ShowDownDataProgress, over the entry rows.
    PlWait->move(16, 88);
    for (QWidget *control : std::initializer_list<QWidget *>{lbUser, lbPwd, edtUser, edtPwd,
                                                             btnLogin, CbSavePwd, CbAutoLogin})
        control->setEnabled(AEnable);
    PlWait->setVisible(!AEnable);
    PlWait->raise();
    // Set on both paths; when enabling, the panel is hidden anyway.
    PlWaitCaption->setText(u"正在连接服务器......"_s);
    if (AEnable) { // input again after a refusal or a failed connect: the password is retyped
        edtPwd->setFocus();
        edtPwd->selectAll();
    }
    // Painted now: a blocking connect follows.
    QCoreApplication::processEvents();
}

TLoginSettings TfrmLogin::LoadLoginSetup()
{
    return FSetup.Load();
}

void TfrmLogin::SaveLoginSetup()
{
    // The password box's text is saved only while no remembered digest is in use, so the
    // placeholder stars are never stored as a password.
    TLoginSettings now;
    now.SavePwd = CbSavePwd->isChecked();
    now.AutoLogin = CbAutoLogin->isChecked();
    now.UserName = edtUser->text();
    now.Digest = FStoredDigest;
    if (FStoredDigest.isEmpty())
        now.PassWord = edtPwd->text();
    FSetup.Save(now);
}

QString TfrmLogin::WaitCaption() const
{
    return PlWaitCaption->text();
}

void TfrmLogin::btnLoginClick()
{
    if (Trim(edtUser->text()).isEmpty())
        return Refuse(this, u"用户名不允许为空！"_s, edtUser);
    if (Trim(edtPwd->text()).isEmpty())
        return Refuse(this, u"密码不允许为空！"_s, edtPwd);
    EnabledControl(false);
    // The checks above ran on trimmed text, so a password of only spaces is refused; the digest
    // goes as stored, a typed password goes trimmed.
    if (!FStoredDigest.isEmpty())
        ClientApp->LoginWithDigest(Trim(edtUser->text()), FStoredDigest);
    else
        ClientApp->Login(Trim(edtUser->text()), Trim(edtPwd->text()));
}

void TfrmLogin::ShowDownDataProgress(int Percent)
{
    // Percent 0 starts the download display: the panel comes over the entries and its caption is
    // cleared so it does not overlap the label and bar.
    if (Percent == 0) {
        PlWait->move(16, 88);
        PlWait->show();
        PlWait->raise();
        LbWaitData->show();
        PBarDownData->show();
        PlWaitCaption->clear();
    }
    // The bar's range is 0 to 100; QProgressBar leaves its value unchanged for a value outside it.
    PBarDownData->setValue(Percent);
}

void TfrmLogin::done(int r)
{
    // Set even when done runs before exec, which IsClosed reports to ShowLoginForm.
    FClosed = true;
    if (frmLogin == this)
        frmLogin = nullptr;
    QDialog::done(r);
}

bool ShowLoginForm()
{
    std::unique_ptr<TfrmLogin> dialog = std::make_unique<TfrmLogin>();
    // The constructor may already have closed the dialog, for example through ExitApp's reject;
    // exec is then skipped.
    if (!dialog->IsClosed())
        dialog->exec();
    // Only CloseLoginForm clears the exit flag, so false comes back only after a successful login.
    return !dialog->IsUserExit();
}

void CloseLoginForm()
{
    if (!frmLogin)
        return;
    TfrmLogin *dialog = frmLogin;
    // Settings are saved only on a successful login, before the exit flag is cleared and the
    // dialog closes.
    dialog->SaveLoginSetup();
    dialog->SetIsUserExit(false);
    dialog->accept();
}

void ShowLoginError(int LoginErrorid)
{
    // The entries come back for every code; the message box gets frmLogin as its parent, or none
    // when no dialog is open.
    if (frmLogin)
        frmLogin->EnabledControl(true);
    const QString message = LoginErrorMessage(LoginErrorid);
    if (!message.isEmpty())
        MessageBox::Show(message, u"登陆失败"_s, TMsgIcon::Error, TMsgButtons::OK, frmLogin);
}

void ResetLoginForm()
{
    // Used when the connection fails: the member can correct the entries and try again.
    if (frmLogin)
        frmLogin->EnabledControl(true);
}

void ShowDownDataProgress(int Percent)
{
    // Progress reports that arrive with no dialog open are dropped.
    if (frmLogin)
        frmLogin->ShowDownDataProgress(Percent);
}
