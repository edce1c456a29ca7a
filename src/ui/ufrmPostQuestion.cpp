/*
 * Builds the modeless question window, checks the title, content and classification, sends a
 * post-question request through ClientApp, and disables the input until the verdict comes back
 * through ShowPostQuestionResult. frmPostQuestion holds the single open window.
 * ShowPostQuestionForm reuses it, and the destructor clears it, because WA_DeleteOnClose deletes
 * the window when it is closed. On success the member may open the new question's page, and the
 * window then either closes or clears itself for another question. On failure the input is enabled
 * again with the text kept for a retry.
 */
#include "ui/ufrmPostQuestion.h"

#include "client/ClientAppUnit.h"
#include "data/uQuestionData.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Trim.h"
#include "protocol/MeInfoUnit.h"
#include "protocol/ProtocolPostQuestionUnit.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/uDialogKit.h"
#include "ui/uMemo.h"
#include "web/PubFuns.h"
#include "web/WebURLUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <tuple>

using namespace Qt::StringLiterals;

// The one open question window, or null. ShowPostQuestionForm sets it and the destructor resets
// it.
TfrmPostQuestion *frmPostQuestion = nullptr;

namespace {
// Length limits in characters, enforced by the input boxes themselves, so the request never
// carries more.
constexpr int MaxTitle = 50;
constexpr int MaxContent = 2000;
} // namespace

TfrmPostQuestion::TfrmPostQuestion(const QStringList &QuestionTypes, QWidget *Parent)
    : QWidget(Parent, Qt::Window)
{
    setObjectName(u"frmPostQuestion"_s);
    // Closing deletes the window, so the destructor runs and clears frmPostQuestion, and the next
    // ShowPostQuestionForm builds a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"提交问题"_s);
    resize(553, 372);

    const QFont labelFont = DesignFont(u"宋体"_s, 12);
    const auto label = [&](const QString &name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->setFont(labelFont);
        return l;
    };
    lbtitle = label(u"lbtitle"_s, u"标题："_s);
    edtTitle = new QLineEdit(this);
    edtTitle->setObjectName(u"edtTitle"_s);
    edtTitle->setMaxLength(MaxTitle);
    lbcontent = label(u"lbcontent"_s, u"内容："_s);
    mmoContent = new TMemo(this);
    mmoContent->setObjectName(u"mmoContent"_s);
    mmoContent->SetMaxLength(MaxContent);
    lbtype = label(u"lbtype"_s, u"类型："_s);
    cbbQuestionType = new QComboBox(this);
    cbbQuestionType->setObjectName(u"cbbQuestionType"_s);
    cbbQuestionType->setFixedWidth(164);
    cbbQuestionType->setMaxVisibleItems(15);
    lbhint = label(u"lbhint"_s, u"请选择该问题的所属分类"_s);
    lbhint->setStyleSheet(UiStyle::HintText);
    cbCloseThis = new QCheckBox(u"提交成功之后关闭此窗口"_s, this);
    cbCloseThis->setObjectName(u"cbCloseThis"_s);
    cbCloseThis->setFont(labelFont);
    std::tie(btnPost, btnCancle) =
        AddSubmitButtons(this, {u"btnPost"_s, u"提交"_s}, {u"btnCancle"_s, u"退出"_s});
    for (QPushButton *button : {btnPost, btnCancle})
        button->setFixedWidth(70);

    auto *RzPanel1 = new QGridLayout;
    RzPanel1->addWidget(lbtitle, 0, 0);
    RzPanel1->addWidget(edtTitle, 0, 1, 1, 3);
    RzPanel1->addWidget(lbcontent, 1, 0, Qt::AlignTop);
    RzPanel1->addWidget(mmoContent, 1, 1, 1, 3);
    RzPanel1->addWidget(lbtype, 2, 0);
    RzPanel1->addWidget(cbbQuestionType, 2, 1);
    RzPanel1->addWidget(lbhint, 2, 2);
    RzPanel1->setColumnStretch(3, 1);
    RzPanel1->setRowStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cbCloseThis);
    buttons->addStretch(1);
    buttons->addWidget(btnPost);
    buttons->addWidget(btnCancle);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(RzPanel1, 1);
    layout->addLayout(buttons);

    // The entry at index 0 becomes the prompt and replaces the first given name. For example,
    // {"A","B","C"} shows the prompt, "B" and "C". An empty list first gets a blank item so that
    // there is an index 0 to rename.
    cbbQuestionType->addItems(QuestionTypes);
    if (cbbQuestionType->count() == 0)
        cbbQuestionType->addItem({});
    cbbQuestionType->setItemText(0, u"请选择分类"_s);
    cbbQuestionType->setCurrentIndex(0);

    connect(btnPost, &QPushButton::clicked, this, [this] { btnPostClick(); });

    // Centres the window on the primary screen's available area, and leaves it where it is when
    // there is no screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmPostQuestion::~TfrmPostQuestion()
{
    // The global is cleared only when it still points at this window.
    if (frmPostQuestion == this)
        frmPostQuestion = nullptr;
}

void TfrmPostQuestion::btnPostClick()
{
    // The checks run in order: title, then content, then type. The first one that fails calls
    // Refuse with the box to return to, and nothing is sent.
    if (Trim(edtTitle->text()).isEmpty())
        return Refuse(this, u"请输入问题的标题！"_s, edtTitle);
    if (Trim(mmoContent->toPlainText()).isEmpty())
        return Refuse(this, u"请输入问题的描述内容！"_s, mmoContent);
    // Index 0 is the prompt, so leaving it selected counts as no choice.
    if (cbbQuestionType->currentIndex() == 0)
        return Refuse(this, u"请选择问题的类型！"_s, cbbQuestionType);
    // When there is no server connection nothing is sent and the input stays enabled.
    if (!CheckServerConnection(this))
        return;
    TProtocolPostQuestion request;
    request.SetTitle(TextToHtml(Trim(edtTitle->text()), false));
    request.SetContent(MemoToHtml(mmoContent));
    // The chosen name maps to a classification id through QuestionData, or to 0 when no question
    // data is loaded.
    request.SetClassification(
        QuestionData ? QuestionData->QTypeNameToId(cbbQuestionType->currentText()) : 0);
    request.SetMarks(30);
    request.SetNickName(ClientApp->MeInfo->NickName());
    ClientApp->PostQuestion(&request);
    // The input stays disabled until showResult either enables it again or closes the window.
    EnabledControl(false);
}

void TfrmPostQuestion::showResult(bool PostQuestionResult, const QString &URL)
{
    // On failure the text is kept so the member can press the post button again.
    if (!PostQuestionResult) {
        MessageBox::Show(u"郁闷！提交失败啦！请重试！多次失败请通知管理员！谢谢！"_s, u"提示"_s,
                         TMsgIcon::Error, TMsgButtons::OK, this);
        EnabledControl(true);
        return;
    }
    if (MessageBox::Show(u"恭喜！提交成功啦！是否查看刚才提交的问题？"_s, u"提示"_s,
                         TMsgIcon::Question, TMsgButtons::YesNo, this)
        == TMsgResult::Yes)
        ShellOpen(ClientApp->WebURL->QuestionHtml(URL));
    // Closing takes precedence over clearing. After close() the window is deleted, so nothing may
    // touch it afterwards.
    if (cbCloseThis->isChecked()) {
        close();
        return;
    }
    EnabledControl(true);
    ClearInput();
}

void TfrmPostQuestion::EnabledControl(bool ABool)
{
    // The labels are disabled too, so the whole form greys out while it waits.
    SetControlsEnabled({edtTitle, mmoContent, btnPost, btnCancle, cbbQuestionType, lbtitle,
                        lbcontent, lbtype, lbhint, cbCloseThis},
                       ABool);
}

void TfrmPostQuestion::ClearInput()
{
    edtTitle->clear();
    mmoContent->clear();
    cbbQuestionType->setCurrentIndex(0);
}

void ShowPostQuestionForm(const QStringList &QuestionTypes)
{
    // QuestionTypes is used only when a window is created, so a reused window keeps the list it
    // was built with.
    if (!frmPostQuestion)
        frmPostQuestion = new TfrmPostQuestion(QuestionTypes);
    frmPostQuestion->show();
    BringFormToFront(frmPostQuestion);
}

void ShowPostQuestionResult(bool PostQuestionResult, const QString &URL, const TLogSink &Log)
{
    // The text handed over with the verdict carries the question's URL on success and a fixed
    // failure notice otherwise.
    SendVerdict(
        frmPostQuestion, [&](TfrmPostQuestion &form) { form.showResult(PostQuestionResult, URL); },
        Log, PostQuestionResult ? u"提交成功！URL:"_s + URL : u"提交问题失败！"_s);
}

QString MemoToHtml(QPlainTextEdit *Memo)
{
    // The trimmed text is written back into the box before encoding, so the box shows exactly what
    // was sent.
    Memo->setPlainText(Trim(Memo->toPlainText()));
    return HtmlEncode(MemoText(Memo));
}

void BringFormToFront(QWidget *Form)
{
    // Only the minimised flag is removed. A window that was maximised before being minimised comes
    // back maximised.
    if (Form->isMinimized())
        Form->setWindowState(Form->windowState() & ~Qt::WindowMinimized);
    Form->show();
    Form->raise();
    Form->activateWindow();
}
