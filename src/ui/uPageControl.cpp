#include "ui/uPageControl.h"

#include "ui/UiStyle.h"

#include <QTabBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

TPageControl::TPageControl(QWidget *Parent) : QTabWidget(Parent)
{
    setTabPosition(QTabWidget::North);
    setDocumentMode(true);
    tabBar()->setStyleSheet(UiStyle::CompactTabs);

    FCloseButton = new QToolButton(this);
    FCloseButton->setObjectName(u"CloseButton"_s);
    FCloseButton->setText(u"×"_s);
    FCloseButton->setAutoRaise(true);
    FCloseButton->setFixedSize(15, 15);
    FCloseButton->setCursor(Qt::PointingHandCursor);
    FCloseButton->setFocusPolicy(Qt::NoFocus);
    connect(FCloseButton, &QToolButton::clicked, this, &TPageControl::CloseClick);
    connect(this, &QTabWidget::currentChanged, this, [this](int index) { MoveCloseButton(index); });
}

// One button serves every tab: it follows the active one. A tab that gives its button up only
// hides it, so the same button is handed on.
void TPageControl::MoveCloseButton(int Index)
{
    if (FButtonTab >= 0 && FButtonTab < count())
        tabBar()->setTabButton(FButtonTab, QTabBar::RightSide, nullptr);
    FButtonTab = Index;
    if (Index >= 0) {
        tabBar()->setTabButton(Index, QTabBar::RightSide, FCloseButton);
        FCloseButton->show();
    }
}
