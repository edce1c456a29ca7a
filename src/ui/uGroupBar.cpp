/*
 * Builds a scrolling side bar of captioned groups stacked top to bottom in one inner widget whose
 * vertical layout ends in a stretch. AddGroup and AddItemGroup both go through NewGroup, which
 * puts the content in a framed box under a caption label and inserts it just above that stretch,
 * so groups keep their order and stay packed at the top. AddItemGroup also records each item list
 * in FItemGroups, which SelectItem walks so that a click in one list clears every other list's
 * selection.
 */
#include "ui/uGroupBar.h"

#include "ui/UiStyle.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TGroupBar::TGroupBar(QWidget *Parent) : QScrollArea(Parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget(this);
    inner->setStyleSheet(UiStyle::SideBar);
    FLayout = new QVBoxLayout(inner);
    FLayout->setContentsMargins(6, 6, 6, 6);
    FLayout->setSpacing(8);
    // The stretch must stay the last layout item, because NewGroup inserts at count() - 1.
    FLayout->addStretch(1);
    setWidget(inner);
}

QWidget *TGroupBar::NewGroup(const QString &Name, const QString &Caption, QWidget *Content)
{
    auto *group = new QFrame(widget());
    group->setObjectName(Name);
    group->setFrameShape(QFrame::Box);
    group->setStyleSheet(UiStyle::SideBarGroup(Name));
    auto *caption = new QLabel(Caption, group);
    caption->setStyleSheet(UiStyle::SideBarCaption);
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(caption);
    layout->addWidget(Content);
    // With two groups already added, count() is 3 and the new group goes to index 2, ahead of the
    // stretch.
    FLayout->insertWidget(FLayout->count() - 1, group);
    return group;
}

QWidget *TGroupBar::AddGroup(const QString &Name, const QString &Caption, QWidget *Content)
{
    return NewGroup(Name, Caption, Content);
}

QListWidget *TGroupBar::AddItemGroup(const QString &Name, const QString &Caption,
                                     const QList<QAction *> &Items)
{
    auto *list = new QListWidget;
    list->setObjectName(Name + u"Items"_s);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setCursor(Qt::PointingHandCursor);
    list->setStyleSheet(UiStyle::SideBarItems);
    for (const QAction *action : Items)
        list->addItem(action->text());
    // Sized to show every row with no scroll bar: 3 rows of 20 pixels give 64, the extra 4
    // covering the frame.
    list->setFixedHeight(list->sizeHintForRow(0) * list->count() + 4);
    // Items is captured by value, so a row number maps to the action added at that position.
    connect(list, &QListWidget::itemClicked, this, [this, list, Items](QListWidgetItem *item) {
        SelectItem(list, list->row(item));
        Items.at(list->row(item))->trigger();
    });
    FItemGroups.push_back(list);
    NewGroup(Name, Caption, list);
    return list;
}

void TGroupBar::SelectItem(QListWidget *Group, int Row)
{
    for (QListWidget *list : FItemGroups)
        if (list != Group)
            list->clearSelection();
    Group->setCurrentRow(Row, QItemSelectionModel::ClearAndSelect);
}
