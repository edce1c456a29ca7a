// The shared-file task list of the real main window: rows drawn by the task manager, checked by
// their pixels, and every task freed with the window.
#include "UiFixture.h"

#include "ui/uFileTaskManage.h"

#include <QHeaderView>
#include <QImage>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TaskProgressBar, FilledWidthRoundsHalvesToEven)
{
    const struct {
        int Width, Progress, Filled;
    } cases[] = {
        {141, 50, 71}, // 70.5 pixels left empty: 70
        {143, 50, 71}, // 71.5: 72
        {3, 50, 1},    // 1.5: 2
        {100, 150, 100}, {100, -5, 0}, {100, 0, 0}, {100, 100, 100},
        {100, 33, 33},   {0, 50, 0},   {-4, 50, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TTaskItemDelegate::FilledWidth(c.Width, c.Progress), c.Filled)
            << c.Width << " " << c.Progress;
}

class TCountedTask : public TTaskItem {
public:
    explicit TCountedTask(int *freed) : FFreed(freed) {}
    ~TCountedTask() override { ++*FFreed; }

private:
    int *FFreed;
};

class TaskList : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        CopyPublishedDatabase();
        LoginTyped(u"demo"_s, u"demo123"_s);
        ASSERT_FALSE(FMain->Terminated());
        FMain->resize(1200, 800);
        FMain->show();
        // No command of this version shows the page; a test may.
        auto *tabs = Find<QTabWidget>(FMain.get(), u"CenterPageControl"_s);
        auto *page = Find<QWidget>(FMain.get(), u"TsShareFileList"_s);
        tabs->setTabVisible(tabs->indexOf(page), true);
        tabs->setCurrentWidget(page);
        Table = Find<QTableWidget>(FMain.get(), u"ListViewShareFileTask"_s);
        ASSERT_TRUE(Table);
        ASSERT_EQ(FileTaskManage->ListView(), Table);
    }

    TTaskItem *Add(int progress, TTaskType type = Ty_Down, int useTime = 0)
    {
        auto task = std::make_unique<TCountedTask>(&Freed);
        task->SetCaption(u"资源%1.zip"_s.arg(Table->rowCount() + 1));
        task->SetFileSize(1024);
        task->SetTaskType(type);
        task->SetProgress(progress);
        task->SetStartTime(u"2024-05-01 10:00:00"_s);
        task->SetUseTime(useTime);
        return FileTaskManage->AddTask(std::move(task));
    }

    // The bar of a row as drawn: the frame's left pixel colour and the filled pixels from the
    // inside's left edge, on the bar's middle line.
    struct TBar {
        QColor FrameColour;
        int InsideLeft = 0;
        int InsideWidth = 0;
        int Filled = 0;
    };
    TBar BarOf(int row) const
    {
        const QImage image = Table->viewport()->grab().toImage();
        const QRect cell = Table->visualRect(Table->model()->index(row, 3));
        const QRect inside = cell.adjusted(3, 3, -3, -3);
        const int y = inside.center().y();
        TBar bar;
        bar.FrameColour = image.pixelColor(cell.left() + 2, y);
        bar.InsideLeft = inside.left();
        bar.InsideWidth = inside.width();
        while (bar.Filled < inside.width()
               && image.pixelColor(inside.left() + bar.Filled, y) == TTaskItemDelegate::Bar)
            ++bar.Filled;
        // Nothing of the bar's colour after the filled part.
        for (int x = inside.left() + bar.Filled; x <= inside.right(); ++x)
            if (image.pixelColor(x, y) == TTaskItemDelegate::Bar)
                bar.Filled = -1;
        return bar;
    }

    QTableWidget *Table = nullptr;
    int Freed = 0;
};

TEST_F(TaskList, RowsShowTheirTasksAndDrawTheirProgress)
{
    // Inside of the bar 141 pixels: the column less the grid line, the gaps and the frame.
    Table->setColumnWidth(3, 148);
    Add(150, Ty_Up, 3725);
    Add(-5);
    Add(50);
    ASSERT_EQ(Table->rowCount(), 3);
    EXPECT_EQ(Table->item(0, 0)->text(), u"资源1.zip"_s);
    EXPECT_EQ(Table->item(0, 1)->text(), u"1024 KB"_s);
    EXPECT_EQ(Table->item(0, 2)->text(), u"上传"_s);
    EXPECT_EQ(Table->item(1, 2)->text(), u"下载"_s);
    EXPECT_EQ(Table->item(0, 3)->text(), QString());
    EXPECT_EQ(Table->item(0, 4)->text(), u"2024-05-01 10:00:00"_s);
    EXPECT_EQ(Table->item(0, 5)->text(), u"01:02:05"_s);
    EXPECT_EQ(FileTaskManage->TaskOfRow(Table, 2)->Progress(), 50);

    Table->clearSelection();
    const TBar full = BarOf(0), empty = BarOf(1), half = BarOf(2);
    ASSERT_EQ(half.InsideWidth, 141);
    EXPECT_EQ(full.FrameColour, TTaskItemDelegate::BarFrame);
    EXPECT_EQ(full.Filled, 141);
    EXPECT_EQ(empty.Filled, 0);
    EXPECT_EQ(half.Filled, 71);

    // The progress is read when the row is painted; the bar follows the columns before it.
    FileTaskManage->TaskOfRow(Table, 1)->SetProgress(100);
    Table->setColumnWidth(0, 200);
    const TBar moved = BarOf(1);
    EXPECT_EQ(moved.InsideLeft, half.InsideLeft - 50);
    EXPECT_EQ(moved.Filled, 141);
}

TEST_F(TaskList, SelectedRowsTakeTheirColoursAndFrame)
{
    Add(0);
    Add(0);
    Table->setFocus();
    Table->selectRow(1);
    ASSERT_TRUE(PumpUntil([&] { return Table->hasFocus(); }));
    const QImage image = Table->viewport()->grab().toImage();
    const QRect name = Table->visualRect(Table->model()->index(1, 0));
    const QRect size = Table->visualRect(Table->model()->index(1, 1));
    EXPECT_EQ(image.pixelColor(size.center().x(), size.top() + 3),
              TTaskItemDelegate::SelectedFocused);
    EXPECT_EQ(image.pixelColor(size.center().x(), size.top()), TTaskItemDelegate::FrameFocused);
    EXPECT_EQ(image.pixelColor(name.left() + 1, name.center().y()),
              TTaskItemDelegate::FrameFocused);
    const QRect other = Table->visualRect(Table->model()->index(0, 1));
    EXPECT_EQ(image.pixelColor(other.center().x(), other.top() + 3),
              Table->palette().color(QPalette::Base));
}

TEST_F(TaskList, EveryTaskIsFreedWithTheWindow)
{
    for (int i = 0; i < 4; ++i)
        Add(i * 30);
    FileTaskManage->RemoveTask(FileTaskManage->TaskOfRow(Table, 0)); // does nothing
    EXPECT_EQ(Table->rowCount(), 4);
    EXPECT_EQ(Freed, 0);
    FMain.reset();
    EXPECT_EQ(Freed, 4);
    EXPECT_EQ(FileTaskManage, nullptr);
}

} // namespace
