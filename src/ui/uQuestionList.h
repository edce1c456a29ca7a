#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

class TQuestionDataItem;

// The rows of the question list; each row owns the question record it shows. Rows handed in
// while a listing runs are taken into the view together, once the event loop comes round (or on
// Flush), so that a listing of a hundred thousand rows costs a few dozen insertions, not one per
// row.
class TQuestionListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn { ColTitle, ColQTypeName, ColUser, ColDate, ColURL, ColumnCount };

    explicit TQuestionListModel(QObject *Parent);
    ~TQuestionListModel() override;

    void Append(std::unique_ptr<TQuestionDataItem> Item);
    void Flush();
    void Clear(); // frees every record, also those not yet shown
    const TQuestionDataItem *Item(int Row) const;

    int rowCount(const QModelIndex &Parent = {}) const override;
    int columnCount(const QModelIndex &Parent = {}) const override;
    QVariant data(const QModelIndex &Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    std::vector<std::unique_ptr<TQuestionDataItem>> FRows;
    std::vector<std::unique_ptr<TQuestionDataItem>> FPending;
    bool FFlushPosted = false;
};

// The list itself: a read-only report with grid lines, whole rows selected one at a time. A
// right-button press is reported after the press has moved the selection, and a double-click
// anywhere in it is reported as such.
class TQuestionListView : public QTableView {
    Q_OBJECT

public:
    explicit TQuestionListView(QWidget *Parent);

    std::function<void()> OnRightButtonDown;
    std::function<void()> OnDblClick;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
