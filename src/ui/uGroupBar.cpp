#include "ui/uGroupBar.h"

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
    inner->setStyleSheet(u"background: white;"_s);
    FLayout = new QVBoxLayout(inner);
    FLayout->setContentsMargins(6, 6, 6, 6);
    FLayout->setSpacing(8);
    FLayout->addStretch(1);
    setWidget(inner);
}

QWidget *TGroupBar::NewGroup(const QString &Name, const QString &Caption, QWidget *Content)
{
    auto *group = new QFrame(widget());
    group->setObjectName(Name);
    group->setFrameShape(QFrame::Box);
    group->setStyleSheet(u"QFrame#%1 { border: 1px solid #9db9e0; }"_s.arg(Name));
    auto *caption = new QLabel(Caption, group);
    caption->setStyleSheet(u"font-weight: bold; color: #15428b; padding: 3px 6px;"
                           "background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                           " stop:0 #ffffff, stop:1 #c7d8f2);"_s);
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(caption);
    layout->addWidget(Content);
    FLayout->insertWidget(FLayout->count() - 1, group);
    return group;
}

QWidget *TGroupBar::AddGroup(const QString &Name, const QString &Caption, QWidget *Content)
{
    return NewGroup(Name, Caption, Content);
}

QListWidget *
TGroupBar::AddItemGroup(const QString &Name, const QString &Caption,
                        const std::vector<std::pair<QString, std::function<void()>>> &Items)
{
    auto *list = new QListWidget;
    list->setObjectName(Name + u"Items"_s);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setCursor(Qt::PointingHandCursor);
    list->setStyleSheet(u"QListWidget::item { padding: 3px 10px; color: #1e3d7b; }"
                        "QListWidget::item:selected { background: #c1d2ee; color: black; }"_s);
    std::vector<std::function<void()>> actions;
    for (const auto &[text, action] : Items) {
        list->addItem(text);
        actions.push_back(action);
    }
    list->setFixedHeight(list->sizeHintForRow(0) * list->count() + 4);
    connect(list, &QListWidget::itemClicked, this, [this, list, actions](QListWidgetItem *item) {
        SelectItem(list, list->row(item));
        actions[static_cast<size_t>(list->row(item))]();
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
