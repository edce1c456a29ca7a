/*
 * Shows the question index as a paged table filled by callbacks from a TQuestionData object.
 * TQuestionTab builds a search bar and the list view, then gives the data object callbacks that
 * pass each record to TQuestionListModel. The model batches records and inserts them together on a
 * queued Flush or when the listing ends. Each listing command (a page, a filter, a search) clears
 * the rows, increments FListingCommand and calls into the data object. Only if no newer command
 * started meanwhile does it update the count label and the page list.
 */
#include "ui/uQuestionList.h"

#include "data/QuestionDataStatements.h"
#include "data/uQuestionData.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Trim.h"
#include "ui/ufrmWaitForm.h"

#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TQuestionListModel::TQuestionListModel(QObject *Parent) : QAbstractTableModel(Parent) {}

TQuestionListModel::~TQuestionListModel() = default;

// Only the first Append after a flush posts a queued Flush, and FFlushPosted blocks further posts,
// so a burst of rows handed in before the event loop runs costs one insertion.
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
    // The flag is reset first so that rows appended afterwards post a new Flush. A queued Flush
    // that finds nothing pending, because the listing's end already flushed, does nothing.
    FFlushPosted = false;
    if (FPending.empty())
        return;
    const int first = int(FRows.size());
    // Pending rows are announced after the existing ones: with 40 rows shown and 25 pending, rows
    // 40 to 64 are inserted.
    beginInsertRows({}, first, first + int(FPending.size()) - 1);
    FRows.insert(FRows.end(), std::make_move_iterator(FPending.begin()),
                 std::make_move_iterator(FPending.end()));
    FPending.clear();
    endInsertRows();
}

void TQuestionListModel::Clear()
{
    // A reset drops both vectors at once. FFlushPosted is left as it is, so an already queued
    // Flush still takes whatever is appended later.
    beginResetModel();
    FRows.clear();
    FPending.clear();
    endResetModel();
}

const TQuestionDataItem *TQuestionListModel::Item(int Row) const
{
    // An out-of-range row gives nullptr, which data and GetSelectedQuestion treat as no record;
    // pending records are not reachable by row.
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
    // The tooltip repeats the displayed text, so an elided cell can be read in full.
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
    // The captions are ordered as TColumn, so Section indexes them directly.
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
    // The last column, URL, takes whatever width the fixed widths set in CreateList leave.
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TQuestionListView::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::RightButton)
        Q_EMIT RightButtonDown();
}

void TQuestionListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT DblClick();
}

TQuestionTab::TQuestionTab(TQuestionData &Data, std::function<QString()> NickName, QWidget *Parent)
    : QWidget(Parent), FQuestionData(Data), FNickName(std::move(NickName))
{
    setObjectName(u"TsAllQuestion"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateSearchBar());
    CreateList();
    layout->addWidget(ListViewQuestion);
    // Subscribing comes last because the callbacks use FQuestionRows and CbbQTypeList, which exist
    // only by now.
    SubscribeQuestionDataEvents();
}

QFrame *TQuestionTab::CreateSearchBar()
{
    auto *PlSearch = new QFrame(this);
    PlSearch->setObjectName(u"PlSearch"_s);
    PlSearch->setFrameStyle(QFrame::Box | QFrame::Sunken); // grooved
    PlSearch->setFixedHeight(38);
    auto *bar = new QHBoxLayout(PlSearch);
    bar->setContentsMargins(8, 0, 8, 0);
    bar->setSpacing(6);

    const auto label = [&](const QString &name, const QString &text) {
        auto *l = new QLabel(text, PlSearch);
        l->setObjectName(name);
        return l;
    };
    const auto button = [&](const QString &name, const QString &text, auto handler) {
        auto *b = new QPushButton(text, PlSearch);
        b->setObjectName(name);
        b->setFixedWidth(60);
        // With auto-default off, a focused button does not become the dialog's default. Enter in
        // the keyword box is wired to Search below.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    const auto dropDown = [&](const QString &name, int width, auto handler) {
        auto *c = new QComboBox(PlSearch);
        c->setObjectName(name);
        c->setEditable(false);
        c->setFixedWidth(width);
        // Only a member's choice is a change; the lists are also set from code. The wheel
        // changes nothing.
        connect(c, &QComboBox::activated, this, handler);
        // The tab filters each combo box's events, and eventFilter swallows wheel events so that
        // scrolling over a box changes neither the page nor the classification.
        c->installEventFilter(this);
        return c;
    };
    QLabel *LbKeyWord = label(u"LbKeyWord"_s, u"关键字："_s);
    EdtKeyWord = new QLineEdit(PlSearch);
    EdtKeyWord->setObjectName(u"EdtKeyWord"_s);
    EdtKeyWord->setFixedWidth(144);
    QPushButton *BtnSearch = button(u"BtnSearch"_s, u"搜索"_s, [this] { BtnSearchClick(); });
    QPushButton *BtnAllData = button(u"BtnAllData"_s, u"全部"_s, [this] { BtnAllDataClick(); });
    QPushButton *BtnMyQuestion =
        button(u"BtnMyQuestion"_s, u"我的提问"_s, [this] { BtnMyQuestionClick(); });
    connect(EdtKeyWord, &QLineEdit::returnPressed, BtnSearch, &QPushButton::click);
    QLabel *RzLabel2 = label(u"RzLabel2"_s, u"分类："_s);
    CbbQTypeList = dropDown(u"CbbQTypeList"_s, 145, [this] { CbbQTypeListChange(); });
    CbbQTypeList->setMaxVisibleItems(15);
    // Index 0 is the catch-all entry. CbbQTypeListChange treats any index above 0 as a
    // classification filter, and the data object's classifications are appended after it.
    CbbQTypeList->addItem(u"所有类型"_s);
    CbbQTypeList->setCurrentIndex(0);
    LbDataCount = label(u"LbDataCount"_s, u"共0条数据"_s);
    LbDataCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LbPage = label(u"LbPage"_s, u"页码："_s);
    CbbPageList = dropDown(u"CbbPageList"_s, 50, [this] { CbbPageListChange(); });
    // A million questions make ten thousand pages: one model reset fills the list, and neither the
    // box nor its drop-down measures every entry.
    FPageList = new QStringListModel(CbbPageList);
    CbbPageList->setModel(FPageList);
    CbbPageList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto *pages = qobject_cast<QListView *>(CbbPageList->view()))
        pages->setUniformItemSizes(true);
    CbbPageList->view()->setMinimumWidth(70);

    for (QWidget *control : std::initializer_list<QWidget *>{LbKeyWord, EdtKeyWord, BtnSearch,
                                                             BtnAllData, BtnMyQuestion})
        bar->addWidget(control);
    bar->addSpacing(6);
    bar->addWidget(RzLabel2);
    bar->addWidget(CbbQTypeList);
    bar->addStretch(1);
    bar->addWidget(LbDataCount);
    bar->addSpacing(10);
    bar->addWidget(LbPage);
    bar->addWidget(CbbPageList);
    return PlSearch;
}

void TQuestionTab::CreateList()
{
    ListViewQuestion = new TQuestionListView(this);
    ListViewQuestion->setObjectName(u"ListViewQuestion"_s);
    FQuestionRows = new TQuestionListModel(ListViewQuestion);
    FQuestionRows->setObjectName(u"QuestionRows"_s);
    ListViewQuestion->setModel(FQuestionRows);
    const int widths[] = {320, 120, 100, 120}; // the URL column takes the rest
    for (int column = 0; column < 4; ++column)
        ListViewQuestion->setColumnWidth(column, widths[column]);
    connect(ListViewQuestion, &TQuestionListView::DblClick, this,
            [this] { ViewSelectedQuestion(); });
    connect(ListViewQuestion, &TQuestionListView::RightButtonDown, this,
            [this] { ListViewQuestionMouseDown(); });

    PpMenuQuestion = new QMenu(ListViewQuestion);
    PpMenuQuestion->setObjectName(u"PpMenuQuestion"_s);
    NViewQuestion =
        PpMenuQuestion->addAction(u"查看问题"_s, this, [this] { ViewSelectedQuestion(); });
    NViewQuestion->setObjectName(u"NViewQuestion"_s);
    NIAnswer = PpMenuQuestion->addAction(u"我来回答"_s, this, [this] { NIAnswerClick(); });
    NIAnswer->setObjectName(u"NIAnswer"_s);
    PpMenuQuestion->addSeparator();
    QAction *NPostQuestion =
        PpMenuQuestion->addAction(u"提交问题"_s, this, &TQuestionTab::PostQuestion);
    NPostQuestion->setObjectName(u"NPostQuestion"_s);
}

// A listing covers the window that holds the tab until its rows are in.
void TQuestionTab::SubscribeQuestionDataEvents()
{
    // Null records are ignored; every other record's ownership moves into the model.
    FQuestionData.SetOnAddDataItem(
        [this](TObject *, std::unique_ptr<TQuestionDataItem> QuestionDataItem) {
            if (QuestionDataItem)
                FQuestionRows->Append(std::move(QuestionDataItem));
        });
    FQuestionData.SetOnAddQTypeList(
        [this](TObject *, int, const QString &TypeName) { CbbQTypeList->addItem(TypeName); });
    FQuestionData.SetOnViewBegin([this](TObject *) { ShowWaitForm(window()); });
    FQuestionData.SetOnViewEnd([this](TObject *) {
        FQuestionRows->Flush(); // the rows show as the cover goes
        CloseWaitForm();
    });
}

void TQuestionTab::SetDataCount(int Value)
{
    FDataCount = Value;
    // The label gives the fixed page size from QuestionDataStatements, not the page count.
    LbDataCount->setText(u"共"_s + QString::number(Value) + u"条数据,每页"_s
                         + QString::number(QuestionDataStatements::PageSize) + u"条"_s);
}

void TQuestionTab::SetPageCount(int Value)
{
    FPageCount = Value;
    const QSignalBlocker detached(CbbPageList); // refilling the list loads no page
    QStringList pages;
    // A negative count gives an empty list, and max keeps reserve from getting a negative size.
    pages.reserve(std::max(Value, 0));
    for (int page = 1; page <= Value; ++page)
        pages.append(QString::number(page));
    FPageList->setStringList(pages);
    // With no pages there is no current entry; otherwise page 1 is shown as chosen, matching the
    // page RefreshQuestionList has just listed.
    CbbPageList->setCurrentIndex(pages.isEmpty() ? -1 : 0);
}

void TQuestionTab::ClearQuestionList()
{
    FQuestionRows->Clear();
}

bool TQuestionTab::GetSelectedQuestion(QString &Title, QString &URL, int &QuestionID) const
{
    // With single selection of whole rows there is at most one selected row, and since the view
    // does not sort, its row is the model's row.
    const QModelIndexList selected = ListViewQuestion->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return false;
    const TQuestionDataItem *item = FQuestionRows->Item(selected.first().row());
    if (!item)
        return false;
    Title = item->Title;
    URL = item->URL;
    QuestionID = item->QuestionID;
    return true;
}

void TQuestionTab::ShowQuestionPage(int APageIndex)
{
    switch (FQuestionShowType) {
    case QS_All:
        FQuestionData.ShowData(APageIndex);
        break;
    case QS_My:
        // "My" questions are those under the member's nickname, not the login name.
        FQuestionData.ShowMyQuestion(FNickName(), APageIndex);
        break;
    case QS_Type:
        // The classification is passed by its text in the filter box, not by its index.
        FQuestionData.ShowTypeQuestion(CbbQTypeList->currentText(), APageIndex);
        break;
    }
}

// A listing yields to the event loop while it hands out rows, so another command may start and
// take over the list; the older one then leaves the count and the page list to the newer one.
void TQuestionTab::RefreshQuestionList()
{
    // Re-enables the paging controls that a keyword search disables.
    LbPage->setEnabled(true);
    CbbPageList->setEnabled(true);
    ClearQuestionList();
    // The number is taken before the listing starts. If ShowQuestionPage yields and another
    // command increments FListingCommand, the numbers differ and this older command returns
    // without touching the count or the page list.
    const int command = ++FListingCommand;
    ShowQuestionPage(1);
    if (command != FListingCommand)
        return;
    SetDataCount(FQuestionData.DataCount());
    SetPageCount(FQuestionData.PageCount());
}

void TQuestionTab::CbbPageListChange()
{
    bool isNumber = false;
    // A text that does not parse as a number lists nothing.
    const int page = CbbPageList->currentText().toInt(&isNumber);
    if (!isNumber)
        return;
    ClearQuestionList();
    // A page change only invalidates any older command still running; it updates neither the count
    // nor the page list.
    ++FListingCommand;
    ShowQuestionPage(page);
}

void TQuestionTab::BtnSearchClick()
{
    // A keyword of blanks counts as empty and shows a notice instead of searching.
    const QString keyword = Trim(EdtKeyWord->text());
    if (keyword.isEmpty()) {
        MessageBox::Show(u"请输入关键词！"_s, u"提示"_s, TMsgIcon::Information);
        return;
    }
    ClearQuestionList();
    const int command = ++FListingCommand;
    FQuestionData.FindData(keyword);
    if (command != FListingCommand)
        return;
    // Search results are not paged: the label shows the search count with no page size, and the
    // paging controls stay disabled until RefreshQuestionList runs.
    LbDataCount->setText(u"共"_s + QString::number(FQuestionData.SearchDataCount()) + u"条数据."_s);
    LbPage->setEnabled(false);
    CbbPageList->setEnabled(false);
}

void TQuestionTab::BtnAllDataClick()
{
    SetQuestionShowType(QS_All);
    // setCurrentIndex does not emit activated, so resetting the filter starts no second listing.
    CbbQTypeList->setCurrentIndex(0);
    RefreshQuestionList();
}

void TQuestionTab::BtnMyQuestionClick()
{
    SetQuestionShowType(QS_My);
    RefreshQuestionList();
}

void TQuestionTab::CbbQTypeListChange()
{
    // Index 0 is the catch-all entry and lists everything rather than a classification with that
    // text.
    SetQuestionShowType(CbbQTypeList->currentIndex() > 0 ? QS_Type : QS_All);
    RefreshQuestionList();
}

void TQuestionTab::ListViewQuestionMouseDown()
{
    // Entries that act on a row are enabled only when a row is selected; posting a question is
    // always offered.
    const bool selected = ListViewQuestion->selectionModel()->hasSelection();
    NViewQuestion->setEnabled(selected);
    NIAnswer->setEnabled(selected);
    PpMenuQuestion->popup(QCursor::pos());
}

void TQuestionTab::ViewSelectedQuestion()
{
    QString title, url;
    int questionId = 0;
    if (GetSelectedQuestion(title, url, questionId))
        Q_EMIT ViewQuestion(url);
}

void TQuestionTab::NIAnswerClick()
{
    QString title, url;
    int questionId = 0;
    if (GetSelectedQuestion(title, url, questionId))
        Q_EMIT AnswerQuestion(title, url, questionId);
}

QStringList TQuestionTab::QuestionTypes() const
{
    QStringList types;
    for (int i = 0; i < CbbQTypeList->count(); ++i)
        types.append(CbbQTypeList->itemText(i));
    return types;
}

bool TQuestionTab::eventFilter(QObject *Watched, QEvent *event)
{
    // Only wheel events on the two combo boxes are swallowed; everything else goes to the base
    // filter.
    if (event->type() == QEvent::Wheel && (Watched == CbbQTypeList || Watched == CbbPageList))
        return true;
    return QWidget::eventFilter(Watched, event);
}
