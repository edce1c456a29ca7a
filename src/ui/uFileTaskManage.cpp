/*
 * Keeps the shared-file transfer tasks and draws their rows. AddTask takes ownership of a task,
 * appends a table row of its texts, and stores the task's address in column 0 under Qt::UserRole;
 * TaskOf and TaskOfRow read it back from any cell of that row. TTaskItemDelegate paints each cell
 * from that address, so the progress bar follows the task's Progress at every repaint. The
 * destructor empties the table before it frees the tasks.
 */
#include "ui/uFileTaskManage.h"

#include "web/PubFuns.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTableWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

TFileTaskManage *FileTaskManage = nullptr;

namespace {

// An index in any column resolves through column 0, where AddTask stored the address. A cell
// without that data gives 0, and so a null pointer.
TTaskItem *TaskOf(const QModelIndex &Index)
{
    return reinterpret_cast<TTaskItem *>(
        Index.siblingAtColumn(0).data(Qt::UserRole).value<quintptr>());
}

// Rectangles here are as the design measures them: right and bottom edges exclusive.
QRect Narrowed(const QRect &r, int left, int top, int right, int bottom)
{
    // With QPoint corners the right and bottom edges are inclusive, so Narrowed(r, 1, 0, 1, 0)
    // turns a 100-pixel-wide r into one 98 wide.
    return QRect(QPoint(r.left() + left, r.top() + top),
                 QPoint(r.right() - right, r.bottom() - bottom));
}

} // namespace

int TTaskItemDelegate::FilledWidth(int Width, int Progress)
{
    // A zero or negative width has nothing to fill.
    if (Width <= 0)
        return 0;
    const int p = std::clamp(Progress, 0, 100);
    // Works on the unfilled part, scaled by 100 to stay in integers. Width 10 at 45 % leaves 550,
    // which is 5 empty with 50 over; 5 is odd, so 6 are empty and 4 filled. At 55 % it is 4 empty
    // with 50 over; 4 is even and stays, so 6 are filled.
    const int missing = Width * (100 - p);
    int empty = missing / 100;
    const int rest = missing % 100;
    if (rest > 50 || (rest == 50 && empty % 2 != 0)) // halves to even
        ++empty;
    return Width - empty;
}

void TTaskItemDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option,
                              const QModelIndex &Index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(Option.widget);
    const bool selected = Option.state.testFlag(QStyle::State_Selected);
    // Counts as focused only for the current row while the view itself has the focus; every other
    // selected row gets the paler colours.
    const bool focused =
        selected && view && view->hasFocus() && view->currentIndex().row() == Index.row();
    const QPalette &palette = Option.palette;
    const QColor background =
        selected ? (focused ? SelectedFocused : Selected) : palette.color(QPalette::Base);
    const QColor text =
        selected ? palette.color(QPalette::ButtonText) : palette.color(QPalette::Text);

    // This cell's part of the row's rectangle, which is narrowed by a pixel at both ends.
    const QRect cell = Option.rect;
    const bool first = Index.column() == 0;
    // Only the outer ends of the row are narrowed, so neighbouring cells join into one band with
    // one pixel of base colour at each end.
    const bool last = Index.column() == Index.model()->columnCount(Index.parent()) - 1;
    const QRect row = Narrowed(cell, first ? 1 : 0, 0, last ? 1 : 0, 0);

    Painter->save();
    // The whole cell gets the base colour first, and that colour shows in the pixel left at each
    // end of the row.
    Painter->fillRect(cell, palette.color(QPalette::Base));
    Painter->fillRect(row, background);

    // Only the first column's text is inset, by 3 pixels on each side.
    const QRect textRect = first ? Narrowed(cell, 3, 0, 3, 0) : cell;
    const QVariant columnAlignment =
        Index.model()->headerData(Index.column(), Qt::Horizontal, Qt::TextAlignmentRole);
    // The alignment comes from the header's TextAlignmentRole, with only its horizontal part kept;
    // without one, the text is left-aligned.
    const Qt::Alignment horizontal =
        columnAlignment.isValid()
            ? Qt::Alignment(columnAlignment.toInt()) & Qt::AlignHorizontal_Mask
            : Qt::AlignLeft;
    Painter->setFont(Option.font);
    Painter->setPen(text);
    Painter->drawText(
        textRect, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine),
        Option.fontMetrics.elidedText(Index.data().toString(), Qt::ElideRight, textRect.width()));

    if (Index.column() == ProgressColumn) {
        // The bar paints over the cell's text, which AddTask leaves empty for this column.
        Painter->fillRect(cell, background);
        const QRect frame = Narrowed(cell, 2, 2, 2, 2);
        Painter->setPen(BarFrame);
        Painter->setBrush(Qt::NoBrush);
        // A rectangle drawn with a one-pixel pen covers its width plus one pixel, hence the shrink
        // by one to stay inside frame.
        Painter->drawRect(frame.adjusted(0, 0, -1, -1));
        const QRect inside = Narrowed(frame, 1, 1, 1, 1);
        const TTaskItem *task = TaskOf(Index);
        // A row without a task draws an empty bar.
        const int filled = FilledWidth(inside.width(), task ? task->Progress() : 0);
        Painter->fillRect(QRect(inside.left(), inside.top(), filled, inside.height()), Bar);
    }

    // The frame lines run along the narrowed row, with side lines only at the row's two ends.
    if (selected) {
        Painter->setPen(focused ? FrameFocused : Frame);
        Painter->drawLine(row.topLeft(), row.topRight());
        Painter->drawLine(row.bottomLeft(), row.bottomRight());
        if (first)
            Painter->drawLine(row.topLeft(), row.bottomLeft());
        if (last)
            Painter->drawLine(row.topRight(), row.bottomRight());
    }
    Painter->restore();
}

TFileTaskManage::TFileTaskManage(QTableWidget *AListView) : FListView(AListView)
{
    // The delegate is parented to the table and is destroyed with it.
    FDelegate = new TTaskItemDelegate(AListView);
    AListView->setItemDelegate(FDelegate);
}

TFileTaskManage::~TFileTaskManage()
{
    // No row may keep pointing at a task about to go.
    if (FListView)
        FListView->setRowCount(0);
    FTasks.clear();
}

TTaskItem *TFileTaskManage::AddTask(std::unique_ptr<TTaskItem> ATaskItem)
{
    TTaskItem *task = ATaskItem.get();
    FTasks.push_back(std::move(ATaskItem));
    if (!FListView)
        return task;
    // Six texts, one per column; the fourth, the progress column, stays empty for the bar.
    const QString texts[] = {task->Caption(),
                             QString::number(task->FileSize()) + u" KB"_s,
                             task->TaskType() == Ty_Up ? u"上传"_s : u"下载"_s,
                             QString(),
                             task->StartTime(),
                             SecondsToTimeStr(task->UseTime())};
    const int row = FListView->rowCount();
    FListView->insertRow(row);
    // A table with fewer than six columns receives only its first texts.
    for (int column = 0; column < FListView->columnCount() && column < 6; ++column)
        FListView->setItem(row, column, new QTableWidgetItem(texts[column]));
    // The address is stored as an integer, so the table takes no ownership; FTasks holds the task
    // until this manager goes.
    FListView->item(row, 0)->setData(Qt::UserRole,
                                     QVariant::fromValue(reinterpret_cast<quintptr>(task)));
    return task;
}

void TFileTaskManage::RemoveTask(TTaskItem *) {}

TTaskItem *TFileTaskManage::TaskOfRow(const QTableWidget *AListView, int Row)
{
    // A null table gives null, and a row out of range gives an invalid index and so a null task.
    return AListView ? TaskOf(AListView->model()->index(Row, 0)) : nullptr;
}
