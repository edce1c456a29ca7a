#include "ui/ufrmWaitForm.h"

#include "ui/UiStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

TfrmWaitForm *frmWaitForm = nullptr;

namespace {

constexpr int PanelWidth = 289;
constexpr int PanelHeight = 41;
constexpr QColor Cover = UiStyle::WaitCover;

// Every wait window still open, oldest first.
std::vector<TfrmWaitForm *> &OpenForms()
{
    static std::vector<TfrmWaitForm *> forms;
    return forms;
}

void RememberNewest()
{
    frmWaitForm = OpenForms().empty() ? nullptr : OpenForms().back();
}

} // namespace

TfrmWaitForm::TfrmWaitForm(QWidget *ACover)
    : QWidget(ACover, ACover ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(u"frmWaitForm"_s);
    setWindowTitle(u"正在加载......请稍后！"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    if (!ACover)
        setWindowOpacity(Cover.alphaF());

    PlWait = new QFrame(this);
    PlWait->setObjectName(u"PlWait"_s);
    PlWait->setFrameStyle(QFrame::Box | QFrame::Sunken); // grooved
    PlWait->resize(PanelWidth, PanelHeight);
    FCaption = new QLabel(u"正在加载数据，请稍候！......"_s, PlWait);
    FCaption->setAlignment(Qt::AlignCenter);
    FCaption->setGeometry(PlWait->rect());

    OpenForms().push_back(this);
    FormCreate(ACover);
}

TfrmWaitForm::~TfrmWaitForm()
{
    FormClose();
}

void TfrmWaitForm::FormCreate(QWidget *ACover)
{
    // A child of the window it covers: translucent without a compositor, and on top of it only.
    const int height = ACover ? ACover->height() : PanelHeight;
    const int width = ACover ? ACover->width() : PanelWidth;
    setGeometry(0, 0, width, height);
    PlWait->move((width - PanelWidth) / 2, (height - PanelHeight) / 2);
}

// The keyboard is the cover's while it shows, also in a window not active just now.
void TfrmWaitForm::TakeKeyboard()
{
    FFocusBefore = window()->focusWidget();
    setFocus(Qt::OtherFocusReason);
}

void TfrmWaitForm::FormClose()
{
    if (FClosed)
        return;
    FClosed = true;
    auto &forms = OpenForms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    RememberNewest();
    if (FFocusBefore && window()->focusWidget() == this)
        FFocusBefore->setFocus(Qt::OtherFocusReason);
}

void TfrmWaitForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), parentWidget() ? Cover : QColor(Cover.rgb()));
}

void TfrmWaitForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void ShowWaitForm(QWidget *ACover)
{
    auto *form = new TfrmWaitForm(ACover);
    RememberNewest();
    form->show();
    form->raise();
    form->TakeKeyboard();
    // Painted now: the listing that follows keeps the event loop busy.
    form->repaint();
    QCoreApplication::processEvents();
}

void CloseWaitForm()
{
    if (frmWaitForm)
        frmWaitForm->close();
}
