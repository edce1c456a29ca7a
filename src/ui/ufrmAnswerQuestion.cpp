/*
 * Runs the answer dialogs, each showing a question's page above an edit for the answer, sending
 * the answer through the client object and showing the verdict. Every dialog adds itself to
 * OpenForms when constructed and removes itself when destroyed; FindAnswerQuestionForm uses that
 * list to route a verdict, by the question's URL, to the first matching dialog. BtnPostClick
 * disables the entries while the request is out, and ShowAnswerResult enables them again whether
 * the answer succeeded or failed.
 */
#include "ui/ufrmAnswerQuestion.h"

#include "client/ClientAppUnit.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Trim.h"
#include "protocol/MeInfoUnit.h"
#include "protocol/ProtocolAnswerQuestionUnit.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/uDialogKit.h"
#include "ui/uMemo.h"
#include "ui/ufrmPostQuestion.h"
#include "web/WebURLUnit.h"
#include "web/uQivPanelWebBrowser.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Minimum length of the answer after trimming: an answer of 9 characters is refused, one of 10 is
// sent.
constexpr int MinAnswer = 10;
constexpr int AnswerPaneHeight = 121;

// The open answer dialogs in the order they were opened: Qt keeps no creation order of its
// top-level windows.
std::vector<TfrmAnswerQuestion *> &OpenForms()
{
    // Created on first use; holds plain pointers, so each dialog has to leave it in its destructor
    // before it is freed.
    static std::vector<TfrmAnswerQuestion *> forms;
    return forms;
}

} // namespace

TfrmAnswerQuestion::TfrmAnswerQuestion(QWidget *Parent) : QWidget(Parent, Qt::Window)
{
    setObjectName(u"frmAnswerQuestion"_s);
    // Closing frees the dialog, which runs the destructor and so takes it out of OpenForms.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"回答问题"_s);
    resize(562, 386);
    OpenForms().push_back(this);

    auto *RzPanel1 = new QFrame(this);
    RzPanel1->setObjectName(u"RzPanel1"_s);
    RzPanel1->setFrameShape(QFrame::Panel);
    RzPanel1->setFrameShadow(QFrame::Sunken);
    auto *RzSplitter1 = new QSplitter(Qt::Vertical, RzPanel1);
    RzSplitter1->setObjectName(u"RzSplitter1"_s);
    RzSplitter1->setChildrenCollapsible(false);

    WebQuestion = new TQivPanelWebBrowser(RzSplitter1);
    WebQuestion->setObjectName(u"WebQuestion"_s);
    WebQuestion->SetIs3D(false);
    auto *RzGroupBox1 = new QGroupBox(u"我来回答"_s, RzSplitter1);
    RzGroupBox1->setObjectName(u"RzGroupBox1"_s);
    UiStyle::SetBoldCaption(RzGroupBox1);
    MmoContent = new TMemo(RzGroupBox1);
    MmoContent->setObjectName(u"MmoContent"_s);
    MmoContent->setFont(DesignFont(u"宋体"_s, 13));
    MmoContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *groupLayout = new QVBoxLayout(RzGroupBox1);
    groupLayout->setContentsMargins(4, 4, 4, 4);
    groupLayout->addWidget(MmoContent);
    RzSplitter1->addWidget(WebQuestion);
    RzSplitter1->addWidget(RzGroupBox1);
    // The answer pane keeps its height; the page takes whatever the window gains or loses.
    RzSplitter1->setStretchFactor(0, 1);
    RzSplitter1->setStretchFactor(1, 0);
    // The window's height is already 386 from resize above, so the page starts with 265 pixels and
    // the answer pane with 121.
    RzSplitter1->setSizes({height() - AnswerPaneHeight, AnswerPaneHeight});
    auto *panelLayout = new QVBoxLayout(RzPanel1);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(RzSplitter1);

    std::tie(BtnPost, BtnClose) =
        AddSubmitButtons(this, {u"BtnPost"_s, u"提交"_s}, {u"BtnClose"_s, u"退出"_s});
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *button : {BtnPost, BtnClose}) {
        button->setFixedWidth(70);
        buttons->addWidget(button);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(RzPanel1, 1);
    layout->addLayout(buttons);

    connect(BtnPost, &QPushButton::clicked, this, [this] { BtnPostClick(); });
}

TfrmAnswerQuestion::~TfrmAnswerQuestion()
{
    // Removes every entry equal to this dialog; the constructor adds exactly one.
    std::erase(OpenForms(), this);
}

void TfrmAnswerQuestion::SetURL(const QString &Value)
{
    FURL = Value;
    // FURL is stored before the page is asked for, so FindAnswerQuestionForm matches the dialog
    // from here on.
    WebQuestion->Navigate(ClientApp->WebURL->QuestionHtml(Value));
}

void TfrmAnswerQuestion::BtnPostClick()
{
    if (Trim(MmoContent->toPlainText()).size() < MinAnswer)
        return Refuse(this, u"请输入回答的内容,内容不少于10个字符！"_s, MmoContent);
    if (!CheckServerConnection(this))
        return;
    // The entries come back only through ShowAnswerResult, which the client object's answer
    // verdict reaches by way of FindAnswerQuestionForm and this dialog's URL.
    EnabledControl(false);
    TProtocolAnswerQuestion request;
    request.SetNickName(ClientApp->MeInfo->NickName());
    request.SetURL(FURL);
    request.SetContent(MemoToHtml(MmoContent));
    // The question id set by ShowAnswerQuestionForm goes with the request together with the URL.
    request.Setquestionid(Fquestionid);
    ClientApp->AnswerQuestion(&request);
}

void TfrmAnswerQuestion::ShowAnswerResult(bool AResult)
{
    if (AResult) {
        MessageBox::Show(u"恭喜你！回答成功！"_s, u"提示"_s, TMsgIcon::Information);
        // Only a success clears the text and reloads the page so the new answer shows; a failure
        // keeps the text for another try.
        MmoContent->clear();
        EnabledControl(true);
        WebQuestion->RefreshWeb();
    } else {
        MessageBox::Show(u"郁闷啦！回答失败了，请重试！多次失败的话！请联系管理员，谢谢！"_s,
                         u"提示"_s, TMsgIcon::Warning);
        EnabledControl(true);
    }
}

void TfrmAnswerQuestion::EnabledControl(bool ABool)
{
    SetControlsEnabled({MmoContent, BtnPost, BtnClose}, ABool);
}

void ShowAnswerQuestionForm(const QString &Caption, const QString &URL, int questionid)
{
    // Created without a parent; WA_DeleteOnClose frees it when it closes.
    auto *form = new TfrmAnswerQuestion;
    form->Setquestionid(questionid);
    form->setWindowTitle(Caption);
    ShowMaximized(form);
    // The page is asked for after the window is shown maximised.
    form->SetURL(URL);
}

TfrmAnswerQuestion *FindAnswerQuestionForm(const QString &URL)
{
    const auto &forms = OpenForms();
    // A linear search in opening order; letter case is ignored, so URLs differing only in case
    // select the same dialog.
    const auto found = std::find_if(forms.begin(), forms.end(), [&](TfrmAnswerQuestion *form) {
        return form->URL().compare(URL, Qt::CaseInsensitive) == 0;
    });
    return found == forms.end() ? nullptr : *found;
}
