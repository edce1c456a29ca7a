#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStringListModel;
class TQuestionData;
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

Q_SIGNALS:
    void RightButtonDown();
    void DblClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// Which listing the question tab shows.
enum TQuestionShowType { QS_All, QS_My, QS_Type };

// The tab "问题列表": pages through the local question index, filters it by classification or by
// the member's own questions, and searches its titles. It fills itself from the question
// database's listing events, so it is the one listener the database has for rows and
// classifications; the member's nickname is asked for when "我的提问" lists. What the member
// asks of a row (view it, answer it) and "提交问题" go out as signals.
class TQuestionTab : public QWidget {
    Q_OBJECT

public:
    TQuestionTab(TQuestionData &Data, std::function<QString()> NickName, QWidget *Parent);

    TQuestionShowType QuestionShowType() const { return FQuestionShowType; }
    void SetQuestionShowType(TQuestionShowType Value) { FQuestionShowType = Value; }
    int DataCount() const { return FDataCount; }
    void SetDataCount(int Value);
    int PageCount() const { return FPageCount; }
    void SetPageCount(int Value);
    void RefreshQuestionList();
    void ClearQuestionList();
    bool GetSelectedQuestion(QString &Title, QString &URL, int &QuestionID) const;
    // The classification filter's entries, "所有类型" first.
    QStringList QuestionTypes() const;

    void BtnSearchClick();
    void BtnAllDataClick();
    void BtnMyQuestionClick();

Q_SIGNALS:
    void ViewQuestion(const QString &URL);
    void AnswerQuestion(const QString &Title, const QString &URL, int QuestionID);
    void PostQuestion();

protected:
    bool eventFilter(QObject *Watched, QEvent *event) override;

private:
    QFrame *CreateSearchBar();
    void CreateList();
    void SubscribeQuestionDataEvents();
    void ShowQuestionPage(int APageIndex);
    void CbbQTypeListChange();
    void CbbPageListChange();
    void ListViewQuestionMouseDown();
    void ViewSelectedQuestion();
    void NIAnswerClick();

    TQuestionData &FQuestionData;
    std::function<QString()> FNickName;

    QLineEdit *EdtKeyWord = nullptr;
    QComboBox *CbbQTypeList = nullptr;
    QLabel *LbDataCount = nullptr;
    QLabel *LbPage = nullptr;
    QComboBox *CbbPageList = nullptr;
    QStringListModel *FPageList = nullptr;
    TQuestionListView *ListViewQuestion = nullptr;
    TQuestionListModel *FQuestionRows = nullptr;
    QMenu *PpMenuQuestion = nullptr;
    QAction *NViewQuestion = nullptr;
    QAction *NIAnswer = nullptr;
    TQuestionShowType FQuestionShowType = QS_All;
    int FDataCount = 0;
    int FPageCount = 0;
    int FListingCommand = 0; // the newest listing command; an older one that returns late stops
};
