#pragma once

#include "data/QuestionDataStatements.h"
#include "platform/core/MessageWindow.h"
#include "platform/core/SqlStatement.h"
#include "platform/core/TObject.h"

#include <QElapsedTimer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QSqlDatabase;
class TProtocolPostQuestion;

// One listed question.
class TQuestionDataItem {
public:
    QString Title;
    QString User;
    int QTypeId = 0;
    QString QTypeName;
    QString URL;
    QString Date;
    bool IsPost = false; // not filled
    int QuestionID = 0;
};

// The handler owns the row from then on.
using TOnAddDataItem =
    std::function<void(TObject *Sender, std::unique_ptr<TQuestionDataItem> QuestionDataItem)>;
using TOnAddQTypeList = std::function<void(TObject *Sender, int TypeID, const QString &TypeName)>;
using TOnViewBegin = std::function<void(TObject *Sender)>;
using TOnViewEnd = std::function<void(TObject *Sender)>;

// The local question database, reached through the link file "QuestionData.udl".
// The file is open only inside one operation, but for the connection that added questions keep:
// once ReleaseDataFile has closed that, the file can be replaced. Failures are written to the
// activity log and end in the operation's failure value; nothing escapes.
//
// Questions added in one turn of the event loop go into one transaction, committed at the loop's
// next turn or by the next operation that opens the file: a burst of announcements then costs a
// commit per turn, not an opening and a commit each.
//
// A listing raises OnViewBegin, reads its rows and closes the file, then hands the rows out one
// by one, and raises OnViewEnd, also after a failure. While it reads and while it hands out it
// lets the user interface process its pending messages now and then. A listing started meanwhile
// (from a handler or a message processed in between) takes over: the older one stops reading and
// hands out no further rows. Other operations may run meanwhile too: a listing reads on a
// connection of its own, and one that writes first lets the listings still reading finish.
class TQuestionData : public TObject {
public:
    TQuestionData();
    ~TQuestionData() override;

    void ShowData(int APageIndex);
    void ShowMyQuestion(const QString &AUserName, int APageIndex);
    void ShowTypeQuestion(const QString &ATypeName, int APageIndex);
    void FindData(const QString &AKeyWord);
    void LoadQType();
    QString QTypeIdToName(int QTypeId);
    int QTypeNameToId(const QString &QTypeName);
    bool AddQuestion(const TProtocolPostQuestion &AProtocolPostQuestion, int &QUestionID,
                     bool IsRecId);
    bool UpdateQuestionState(int ALocalID, int AQuestionID, const QString &URL);
    // Commits the questions added so far and closes the file, which may then be replaced; the
    // next operation opens it again.
    void ReleaseDataFile();

    QString DataFileName() const { return FDataFileName; }
    void SetDataFileName(const QString &Value) { FDataFileName = Value; }
    int DataCount() const { return FDataCount; }
    int PageCount() const { return GetPageCount(); }
    int SearchDataCount() const { return FSearchDataCount; }
    // How often pending messages run while a listing hands out its rows, in milliseconds; 0 runs
    // them after every row.
    void SetMessageIntervalMs(int Value) { FMessageIntervalMs = Value; }
    // From how many rows before a page on it is read from the nearest page anchor, on a file that
    // has them.
    void SetPageAnchorFrom(qint64 Value) { FPageAnchorFrom = Value; }

    TALVIK_EVENT(TOnAddDataItem, AddDataItem)
    TALVIK_EVENT(TOnAddQTypeList, AddQTypeList)
    TALVIK_EVENT(TOnViewBegin, ViewBegin)
    TALVIK_EVENT(TOnViewEnd, ViewEnd)

private:
    class TSession;
    struct TReading;
    // A statement, and a faster one that runs instead on a file that carries the table it reads.
    struct TStatement {
        QString Text;
        QVariantMap Values;
        QString FastTable = {};
        QString FastText = {};
        QVariantMap FastValues = {};
    };

    TSession &Adding(); // the connection of the added questions, in this turn's transaction
    void CommitAddedQuestions(); // a failure is logged as AddQuestion's
    QSqlDatabase GetConnectAdo();
    QSqlDatabase GetConnectAdo(const QString &Connection);
    void CloseConnectAdo();
    void CloseConnectAdo(const QString &Connection);
    int GetPageCount() const;
    int GetNowDataCount(QuestionDataStatements::TFilter Filter, const QVariantMap &Values);
    QVariant
    ReadValue(const TStatement &Statement); // first column of the first row, null without one
    void ShowPage(int Listing, QuestionDataStatements::TFilter Filter,
                  const QVariantMap &FilterValues, QVariantMap PageValues, int APageIndex);
    std::vector<std::unique_ptr<TQuestionDataItem>> ReadRows(int Listing,
                                                             const TStatement &Statement);
    void FinishReadings(); // before a write: a reading statement would hold the file's lock
    void ViewData(int Listing, const TStatement &Statement, bool SetSearchCount);
    void ProcessMessages(bool Always);

    QString FAdoCon; // the connection's name; QtSql holds it only while an operation runs
    QString FDataFileName;
    int FSearchDataCount = 0;
    int FDataCount = 0;
    int FListing = 0;            // the newest listing; an older one still handing out rows stops
    QElapsedTimer FLastMessages; // when pending messages were last processed
    std::vector<TReading *> FReadings; // listings reading their rows, the newest last
    // Processing pending messages after every row would repaint a shown list once per row.
    int FMessageIntervalMs = 16;
    qint64 FPageAnchorFrom = QuestionDataStatements::PageAnchorFrom;
    std::unique_ptr<TSession> FAddingSession;
    std::unique_ptr<SqlStatement::TTransaction> FAdding; // of the questions added in this turn
    std::unique_ptr<MessageWindow> FWindow; // its commit waits here for the loop's next turn
};

// Why the file cannot serve as the question database (it is no SQLite database, or lacks a table
// or column read here), or an empty text when it can. The file is only read.
QString CheckQuestionDataFile(const QString &FileName);

// The program's question database, created and freed by the main window.
extern TQuestionData *QuestionData;
