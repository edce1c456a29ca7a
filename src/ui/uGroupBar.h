#pragma once

#include <QList>
#include <QScrollArea>

#include <vector>

class QAction;
class QListWidget;
class QVBoxLayout;

// A task-list style side bar on white: groups one below the other, each with a caption and
// either a widget or a list of items. One item at a time is selected across all groups, and a
// click on an item triggers its action. Groups are always open.
class TGroupBar : public QScrollArea {
    Q_OBJECT

public:
    explicit TGroupBar(QWidget *Parent);

    // A group showing Content below its caption; returns the group's frame, named Name.
    QWidget *AddGroup(const QString &Name, const QString &Caption, QWidget *Content);
    // A group of items, one an action, captioned by the action's text.
    QListWidget *AddItemGroup(const QString &Name, const QString &Caption,
                              const QList<QAction *> &Items);
    void SelectItem(QListWidget *Group, int Row);

private:
    QWidget *NewGroup(const QString &Name, const QString &Caption, QWidget *Content);

    QVBoxLayout *FLayout = nullptr;
    std::vector<QListWidget *> FItemGroups;
};
