#include "ui/uQuestionList.h"

#include "data/uQuestionData.h"

#include <QHeaderView>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

TQuestionListModel::TQuestionListModel(QObject *Parent) : QAbstractTableModel(Parent) {}

TQuestionListModel::~TQuestionListModel() = default;

void TQuestionListModel::Append(std::unique_ptr<TQuestionDataItem> Item)
{
    FPending.push_back(std::move(Item));
    if (FFlushPosted)
        return;
    FFlushPosted = true;
    QMetaObject::invokeMethod(this, &TQuestionListModel::Flush, Qt::QueuedConnection);
}

void TQuestionListModel::Flush()
{
    FFlushPosted = false;
    if (FPending.empty())
        return;
    const int first = int(FRows.size());
    beginInsertRows({}, first, first + int(FPending.size()) - 1);
    FRows.insert(FRows.end(), std::make_move_iterator(FPending.begin()),
                 std::make_move_iterator(FPending.end()));
    FPending.clear();
    endInsertRows();
}

void TQuestionListModel::Clear()
{
    beginResetModel();
    FRows.clear();
    FPending.clear();
    endResetModel();
}

const TQuestionDataItem *TQuestionListModel::Item(int Row) const
{
    return Row >= 0 && Row < int(FRows.size()) ? FRows[size_t(Row)].get() : nullptr;
}

int TQuestionListModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(FRows.size());
}

int TQuestionListModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : ColumnCount;
}

QVariant TQuestionListModel::data(const QModelIndex &Index, int Role) const
{
    if (Role != Qt::DisplayRole && Role != Qt::ToolTipRole)
        return {};
    const TQuestionDataItem *item = Item(Index.row());
    if (!item)
        return {};
    switch (Index.column()) {
    case ColTitle:
        return item->Title;
    case ColQTypeName:
        return item->QTypeName;
    case ColUser:
        return item->User;
    case ColDate:
        return item->Date;
    case ColURL:
        return item->URL;
    default:
        return {};
    }
}

QVariant TQuestionListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return {};
    static const QString captions[ColumnCount] = {u"标题"_s, u"所属分类"_s, u"提问者"_s, u"日期"_s,
                                                  u"URL"_s};
    return Section >= 0 && Section < ColumnCount ? captions[Section] : QVariant();
}

TQuestionListView::TQuestionListView(QWidget *Parent) : QTableView(Parent)
{
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    // One height for every row: the view never measures a row's content.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TQuestionListView::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::RightButton && OnRightButtonDown)
        OnRightButtonDown();
}

void TQuestionListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick();
}
