#pragma once

#include "platform/core/TObject.h"
#include "ui/UiStyle.h"

#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <memory>
#include <vector>

enum TTaskType { Ty_Down, Ty_Up };
enum TTaskState { TS_Ready, TS_Work, TS_Success, TS_Fail };

// One transfer task as the task list shows it.
class TTaskItem : public TObject {
    TALVIK_PROPERTY(QString, Caption)
    TALVIK_PROPERTY(int, FileSize) // shown with " KB" after it
    TALVIK_PROPERTY(TTaskType, TaskType)
    TALVIK_PROPERTY(int, Progress) // percent; drawn limited to 0..100
    TALVIK_PROPERTY(QString, StartTime)
    TALVIK_PROPERTY(int, UseTime) // seconds, shown as "hh:mm:ss"
    TALVIK_PROPERTY(TTaskState, TaskState)
    TALVIK_PROPERTY(QString, Guid)
};

// Draws every cell of a task row itself: the row's colours and frame, the texts on one line with
// an ellipsis, aligned as their column is, and the progress bar in the progress column, taken from
// the task whenever the row is painted.
class TTaskItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int ProgressColumn = 3;
    static constexpr QColor SelectedFocused = UiStyle::TaskSelectedFocused;
    static constexpr QColor Selected = UiStyle::TaskSelected;
    static constexpr QColor FrameFocused = UiStyle::TaskFrameFocused;
    static constexpr QColor Frame = UiStyle::TaskFrame;
    static constexpr QColor BarFrame = UiStyle::TaskBarFrame;
    static constexpr QColor Bar = UiStyle::TaskBar;

    // Width of the filled part of a bar whose inside is Width pixels wide.
    static int FilledWidth(int Width, int Progress);

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override;
};

// The shared-file task list: shows the tasks added to it, one row each, and owns them.
class TFileTaskManage : public TObject {
public:
    explicit TFileTaskManage(QTableWidget *AListView);
    ~TFileTaskManage() override; // frees every task

    TTaskItem *AddTask(std::unique_ptr<TTaskItem> ATaskItem);
    void RemoveTask(TTaskItem *ATaskItem); // does nothing: a task stays until the end

    QTableWidget *ListView() const { return FListView; }
    static TTaskItem *TaskOfRow(const QTableWidget *AListView, int Row);

private:
    QPointer<QTableWidget> FListView;
    TTaskItemDelegate *FDelegate = nullptr;
    std::vector<std::unique_ptr<TTaskItem>> FTasks;
};

// The program's task manager, created and freed by the main window.
extern TFileTaskManage *FileTaskManage;
