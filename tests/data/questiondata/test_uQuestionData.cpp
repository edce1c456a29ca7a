/*
 * Exercises TQuestionData against SQLite files built by the fixture: listing by page, by member,
 * by classification and by title search, adding and updating questions, classification lookups,
 * and failures. A TRecorder attached to the object collects the view-begin, view-end and row
 * callbacks. Each test compares them with an order computed here (ListingOrder) or with the
 * reference paging statements. Several tests rely on the object pausing for pending messages while
 * it hands out rows, so they post calls or run timers that act in the middle of a listing. Failure
 * tests check the labels written to the activity log and, for damaged files, that the file's bytes
 * stay unchanged.
 */
#include "QuestionDataFixture.h"

#include "data/QuestionDataSchema.h"
#include "data/QuestionDataStatements.h"
#include "data/uQuestionData.h"
#include "protocol/ProtocolPostQuestionUnit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace Qt::StringLiterals;

// Defined in Qt's namespace so argument-dependent lookup finds it, letting gtest print QString
// values as quoted UTF-8 in failure messages.
QT_BEGIN_NAMESPACE
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// What a listing handed out: view events and rows in the order they came.
struct TRecorder {
    QStringList Events; // "begin", "end", or the row's title
    std::vector<TQuestionDataItem> Rows;
    // Called after each row has been recorded, so a test can act in the middle of a listing while
    // TQuestionData is still handing out rows.
    std::function<void(const TQuestionDataItem &)> OnRow;

    // Replaces all three of the object's handlers. A test that later sets its own view-begin
    // handler stops "begin" from being recorded.
    void Attach(TQuestionData &data)
    {
        data.SetOnViewBegin([this](TObject *) { Events << u"begin"_s; });
        data.SetOnViewEnd([this](TObject *) { Events << u"end"_s; });
        data.SetOnAddDataItem([this](TObject *, std::unique_ptr<TQuestionDataItem> item) {
            Events << item->Title;
            Rows.push_back(*item);
            if (OnRow)
                OnRow(Rows.back());
        });
    }
    QStringList Titles() const
    {
        QStringList titles;
        for (const TQuestionDataItem &row : Rows)
            titles << row.Title;
        return titles;
    }
    void Clear()
    {
        Events.clear();
        Rows.clear();
    }
};

// Question i (from 0) of a fixture: dates that disagree with insertion order, each date twice.
TFixtureQuestion Question(int i, const QString &user = u"会员"_s, int typeId = 54)
{
    // Days are offset by (i * 37) % 125. Since 37 and 125 share no factor, the offsets cycle every
    // 125 questions, so 250 questions use each date exactly twice. Also, i = 4 gets offset 23,
    // earlier than i = 1 with 37.
    const QString date =
        QDate(2010, 1, 1).addDays((i * 37) % 125).toString(u"yyyy-MM-dd"_s) + u" 08:00:00"_s;
    // The three-character prefix "问题 " is what Title.mid(3) strips to recover i.
    return {u"问题 %1"_s.arg(i), typeId, user, date, u"q%1.html"_s.arg(i), 1000 + i};
}

std::vector<TFixtureQuestion> Questions(int count)
{
    std::vector<TFixtureQuestion> questions;
    for (int i = 0; i < count; ++i)
        questions.push_back(Question(i));
    return questions;
}

// The titles in listing order: date newest first, then the later insertion first.
QStringList ListingOrder(const std::vector<TFixtureQuestion> &questions)
{
    std::vector<int> order(questions.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Newest date comes first, and on a tie the later index wins. With 250 questions, index 125
    // lists just before index 0, which shares its date.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return questions[a].Date != questions[b].Date ? questions[a].Date > questions[b].Date
                                                      : a > b;
    });
    QStringList titles;
    for (int i : order)
        titles << questions[i].Title;
    return titles;
}

class QuestionDataTest : public ::testing::Test {
protected:
    // Declared before Data, so the program directory override exists when TQuestionData is
    // constructed and is undone only after Data is destroyed.
    TQuestionDataFixture Fixture;
    TQuestionData Data;
    TRecorder Recorder;

    void SetUp() override { Recorder.Attach(Data); }
};

// Every listing must read the same rows from the published file and from the bare tables.
class QuestionDataLayoutTest : public QuestionDataTest,
                               public ::testing::WithParamInterface<TFixtureLayout> {};

INSTANTIATE_TEST_SUITE_P(Layouts, QuestionDataLayoutTest,
                         ::testing::Values(TFixtureLayout::Published, TFixtureLayout::TablesOnly),
                         [](const auto &suiteParam) {
                             return suiteParam.param == TFixtureLayout::Published ? "Published"
                                                                                  : "TablesOnly";
                         });

TEST_P(QuestionDataLayoutTest, EmptyTableGivesNoPagesAndBothViewEvents)
{
    Fixture.Build(GetParam(), {});
    const std::vector<std::function<void()>> listings = {
        [&] { Data.ShowData(1); },
        [&] { Data.ShowMyQuestion(u"会员"_s, 1); },
        [&] { Data.ShowTypeQuestion(TQuestionDataFixture::TypeName(54), 1); },
    };
    // Each listing must still announce begin and end. An empty table is no failure, so nothing
    // reaches the log.
    for (const auto &listing : listings) {
        Recorder.Clear();
        listing();
        EXPECT_EQ(Recorder.Events, QStringList({u"begin"_s, u"end"_s}));
        EXPECT_EQ(Data.DataCount(), 0);
        EXPECT_EQ(Data.PageCount(), 0);
    }
    EXPECT_TRUE(Fixture.LogLabels().isEmpty());
}

TEST_P(QuestionDataLayoutTest, PagesTogetherHoldEveryRowOnceInDateOrder)
{
    const std::vector<TFixtureQuestion> questions = Questions(250);
    Fixture.Build(GetParam(), questions);
    const QStringList expected = ListingOrder(questions);

    QStringList all;
    // 250 rows at 100 per page give two full pages, 50 rows on the third, and none on the page
    // beyond the last.
    const std::vector<int> sizes = {100, 100, 50, 0};
    for (int page = 1; page <= 4; ++page) {
        Recorder.Clear();
        Data.ShowData(page);
        EXPECT_EQ(Recorder.Rows.size(), size_t(sizes[page - 1])) << "page " << page;
        all += Recorder.Titles();
    }
    EXPECT_EQ(all, expected);
    EXPECT_EQ(Data.DataCount(), 250);
    // PageCount counts only pages that hold rows, the ceiling of 250 / 100.
    EXPECT_EQ(Data.PageCount(), 3);

    Recorder.Clear();
    Data.ShowData(1);
    ASSERT_FALSE(Recorder.Rows.empty());
    const TQuestionDataItem &row = Recorder.Rows.front();
    const int i = row.Title.mid(3).toInt();
    EXPECT_EQ(row.User, questions[i].User);
    EXPECT_EQ(row.QTypeId, 54);
    EXPECT_EQ(row.QTypeName, TQuestionDataFixture::TypeName(54));
    EXPECT_EQ(row.URL, questions[i].URL);
    EXPECT_EQ(row.Date, questions[i].Date);
    EXPECT_EQ(row.QuestionID, questions[i].QuestionID);
    EXPECT_FALSE(row.IsPost);
}

TEST_P(QuestionDataLayoutTest, OwnQuestionsSecondPageHoldsOnlyThatMembersLast20)
{
    std::vector<TFixtureQuestion> questions;
    std::vector<TFixtureQuestion> mine;
    for (int i = 0; i < 300; ++i) {
        // i % 5 < 2 selects two of every five rows, 120 of 300, for the member whose name contains
        // an apostrophe. The other rows spread over seven other names.
        questions.push_back(Question(i, i % 5 < 2 ? u"O'Brien"_s : u"会员%1"_s.arg(i % 7)));
        if (questions.back().User == u"O'Brien"_s)
            mine.push_back(questions.back());
    }
    ASSERT_EQ(mine.size(), 120u);
    Fixture.Build(GetParam(), questions);

    Data.ShowMyQuestion(u"O'Brien"_s, 2);
    EXPECT_EQ(Data.DataCount(), 120);
    EXPECT_EQ(Data.PageCount(), 2);
    // Page 2 holds that member's entries 100 to 119 in listing order, and no one else's rows.
    EXPECT_EQ(Recorder.Titles(), ListingOrder(mine).mid(100));
    for (const TQuestionDataItem &row : Recorder.Rows)
        EXPECT_EQ(row.User, u"O'Brien"_s);
}

TEST_P(QuestionDataLayoutTest, ClassificationListingNamesItsRowsAndAnUnknownNameListsNothing)
{
    std::vector<TFixtureQuestion> questions;
    for (int i = 0; i < 40; ++i)
        questions.push_back(Question(i, u"会员"_s, i < 3 ? 0 : 54 + i % 2));
    Fixture.Build(GetParam(), questions);

    Data.ShowTypeQuestion(TQuestionDataFixture::TypeName(55), 1);
    EXPECT_EQ(Data.DataCount(), 19);
    ASSERT_EQ(Recorder.Rows.size(), 19u);
    for (const TQuestionDataItem &row : Recorder.Rows) {
        EXPECT_EQ(row.QTypeId, 55);
        EXPECT_EQ(row.QTypeName, TQuestionDataFixture::TypeName(55));
    }

    Recorder.Clear();
    // The name is unknown and ends in a quote. As asserted, the count then covers the three
    // classification-0 rows, while no view event fires and nothing is logged.
    Data.ShowTypeQuestion(u"没有这个分类'"_s, 1);
    EXPECT_EQ(Data.DataCount(), 3); // the rows of classification 0
    EXPECT_TRUE(Recorder.Events.isEmpty());
    EXPECT_TRUE(Fixture.LogLabels().isEmpty());
}

struct TSearchCase {
    const char *Keyword;
    QStringList Expected; // in identifier order
};

TEST_P(QuestionDataLayoutTest, TitleSearchFindsExactlyTheTitlesContainingTheKeyword)
{
    // The titles come in near-miss pairs, so quotes, the LIKE wildcards % and _, and backslashes
    // must match literally. For example, "100%" must not find "1000 sure", and "a_b" must not find
    // "axb in names".
    const QStringList titles = {
        u"It's a trap"_s,       u"Its a trap"_s,       u"100% sure"_s,    u"1000 sure"_s,
        u"a_b in names"_s,      u"axb in names"_s,     u"path C:\\dir"_s, u"Qt 线程同步"_s,
        u"QT 多线程同步问题"_s, u"say \"hi\" twice"_s,
    };
    std::vector<TFixtureQuestion> questions;
    for (int i = 0; i < titles.size(); ++i)
        questions.push_back({titles[i], 54, u"会员"_s, u"2020-01-01 00:00:00"_s, u"u.html"_s, i});
    Fixture.Build(GetParam(), questions);
    Data.ShowData(1);
    ASSERT_EQ(Data.DataCount(), 10);

    // ASCII case is ignored, so "qt" finds both "Qt" and "QT". The keyword "t 多线程" spans the
    // space, so only the title containing that exact run matches.
    const std::vector<TSearchCase> cases = {
        {"It's", {u"It's a trap"_s}},
        {"'", {u"It's a trap"_s}},
        {"100%", {u"100% sure"_s}},
        {"%", {u"100% sure"_s}},
        {"a_b", {u"a_b in names"_s}},
        {"C:\\dir", {u"path C:\\dir"_s}},
        {"\\", {u"path C:\\dir"_s}},
        {"\"hi\"", {u"say \"hi\" twice"_s}},
        {"qt", {u"Qt 线程同步"_s, u"QT 多线程同步问题"_s}},
        {"线程同步", {u"Qt 线程同步"_s, u"QT 多线程同步问题"_s}},
        {"t 多线程", {u"QT 多线程同步问题"_s}},
        {"没有的词", {}},
    };
    for (const TSearchCase &c : cases) {
        Recorder.Clear();
        int countAtFirstRow = -1;
        // Records SearchDataCount when the first row arrives, which shows the count is already
        // final before rows are handed out.
        Recorder.OnRow = [&](const TQuestionDataItem &) {
            if (countAtFirstRow < 0)
                countAtFirstRow = Data.SearchDataCount();
        };
        Data.FindData(QString::fromUtf8(c.Keyword));
        EXPECT_EQ(Recorder.Titles(), c.Expected) << c.Keyword;
        EXPECT_EQ(Data.SearchDataCount(), c.Expected.size()) << c.Keyword;
        EXPECT_EQ(Recorder.Events.front(), u"begin"_s);
        EXPECT_EQ(Recorder.Events.back(), u"end"_s);
        if (!c.Expected.isEmpty()) {
            EXPECT_EQ(countAtFirstRow, c.Expected.size()) << c.Keyword;
        }
    }
    EXPECT_EQ(Data.DataCount(), 10);
    EXPECT_TRUE(Fixture.LogLabels().isEmpty());
}

// Whoever changes the table, the counts and the title search follow.
TEST_P(QuestionDataLayoutTest, CountsAndSearchFollowDeletesAndUpdates)
{
    Fixture.Build(GetParam(), Questions(10));
    Fixture.Exec(u"DELETE FROM T_LocalQuestion WHERE F_Id <= 2"_s);
    Fixture.Exec(
        u"UPDATE T_LocalQuestion SET F_User = 'B', F_TypeId = 55, F_Title = 'renamed' WHERE F_Id = 3"_s);

    // After the edits, 8 rows remain: 7 for the default member and classification 54, and row 3
    // alone for member B and classification 55.
    const std::vector<std::pair<std::function<void()>, int>> counts = {
        {[&] { Data.ShowData(1); }, 8},
        {[&] { Data.ShowMyQuestion(u"会员"_s, 1); }, 7},
        {[&] { Data.ShowMyQuestion(u"B"_s, 1); }, 1},
        {[&] { Data.ShowTypeQuestion(TQuestionDataFixture::TypeName(54), 1); }, 7},
        {[&] { Data.ShowTypeQuestion(TQuestionDataFixture::TypeName(55), 1); }, 1},
    };
    for (const auto &[listing, count] : counts) {
        Recorder.Clear();
        listing();
        EXPECT_EQ(Data.DataCount(), count);
        EXPECT_EQ(Recorder.Rows.size(), size_t(count));
    }
    // Row 3 held question 2 and row 2 held question 1, so neither old title is found any more,
    // while question 4 in row 5 still is.
    const std::vector<std::pair<QString, int>> searches = {
        {u"renamed"_s, 1}, {u"问题 2"_s, 0}, {u"问题 1"_s, 0}, {u"问题 4"_s, 1}};
    for (const auto &[keyword, count] : searches) {
        Data.FindData(keyword);
        EXPECT_EQ(Data.SearchDataCount(), count) << keyword.toStdString();
    }
}

// Files with page anchors, an older published file without them, and the bare tables.
enum class TPaging { Anchored, WithoutAnchors, TablesOnly };

class QuestionDataPagingTest : public QuestionDataTest,
                               public ::testing::WithParamInterface<TPaging> {};

const char *const PagingNames[] = {"Anchored", "WithoutAnchors", "TablesOnly"};

INSTANTIATE_TEST_SUITE_P(Files, QuestionDataPagingTest,
                         ::testing::Values(TPaging::Anchored, TPaging::WithoutAnchors,
                                           TPaging::TablesOnly),
                         [](const auto &suiteParam) { return PagingNames[int(suiteParam.param)]; });

QByteArray Digest(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5)
                                       : QByteArray();
}

// Every page of each listing, up to the one beyond the last, holds the rows the plain walk over
// the listing's order gives: with dates mostly tied, some missing, and rows added, removed and
// moved across the anchors (one every 7 rows here, used from the 16th page on) after these were
// set. Paging writes nothing.
TEST_P(QuestionDataPagingTest, EveryPageHoldsTheRowsOfThePlainWalk)
{
    std::vector<TFixtureQuestion> questions;
    for (int i = 0; i < 4500; ++i) {
        questions.push_back(Question(i, i % 3 != 0 ? u"甲"_s : u"乙"_s, 54 + i % 2));
        // There are only four distinct day values, so most rows tie on date and the tie-breaking
        // order decides the pages.
        questions.back().Date = u"2020-01-0%1"_s.arg(1 + (i * 7) % 4);
    }
    Fixture.Build(GetParam() == TPaging::TablesOnly ? TFixtureLayout::TablesOnly
                                                    : TFixtureLayout::Published,
                  questions);
    if (GetParam() == TPaging::Anchored) {
        for (const QString &statement : QuestionDataSchema::PageAnchorStatements(7))
            Fixture.Exec(statement);
        // Anchored files get a page anchor every 7 rows, which makes more than 100 anchors for
        // 4500 rows.
        ASSERT_GT(Fixture.Value(u"SELECT count(*) FROM T_LocalQuestionPage"_s).toInt(), 100);
    } else if (GetParam() == TPaging::WithoutAnchors) {
        // Dropping the three triggers and the anchor table turns the published file into one
        // without anchors.
        for (const QString &trigger : {u"Insert"_s, u"Delete"_s, u"Update"_s})
            Fixture.Exec(u"DROP TRIGGER TR_LocalQuestion_Page"_s + trigger);
        Fixture.Exec(u"DROP TABLE T_LocalQuestionPage"_s);
    }
    // These edits come after the anchors were set. They clear some dates, delete every 13th row,
    // and move every 11th and 17th row to other dates, some of them also to another member and
    // classification.
    Fixture.Exec(u"UPDATE T_LocalQuestion SET F_Date = NULL WHERE F_Id % 50 = 0"_s);
    Fixture.Exec(u"DELETE FROM T_LocalQuestion WHERE F_Id % 13 = 0"_s);
    Fixture.Exec(
        u"UPDATE T_LocalQuestion SET F_Date = '2020-01-05', F_User = '乙', F_TypeId = 55 WHERE F_Id % 11 = 0"_s);
    Fixture.Exec(u"UPDATE T_LocalQuestion SET F_Date = '2020-01-02' WHERE F_Id % 17 = 0"_s);
    TProtocolPostQuestion question;
    // The added questions cover a newer date, a tied date, a day value below all the others, and
    // an empty date.
    for (const QString &date : {u"2020-01-09"_s, u"2020-01-02"_s, u"2020-01-00"_s, QString()}) {
        question.SetTitle(u"新问题 "_s + date);
        question.SetClassification(54);
        question.SetNickName(u"甲"_s);
        question.SetDate(date);
        int id = 0;
        ASSERT_TRUE(Data.AddQuestion(question, id, false));
    }
    // The file is released before hashing, so the digest is of the file as the listings will find
    // it.
    Data.ReleaseDataFile();
    // Anchors are used from row 1500 on. At 100 rows a page that skips 15 pages, so page 16 is the
    // first to use them.
    Data.SetPageAnchorFrom(1500);
    const QByteArray digest = Digest(Fixture.DataFile());

    namespace Sql = QuestionDataStatements;
    const QString typeName = TQuestionDataFixture::TypeName(55);
    const std::vector<std::tuple<Sql::TFilter, QVariantMap, std::function<void(int)>>> listings = {
        {Sql::TFilter::All, {}, [&](int page) { Data.ShowData(page); }},
        {Sql::TFilter::User,
         {{u":user"_s, u"甲"_s}},
         [&](int page) { Data.ShowMyQuestion(u"甲"_s, page); }},
        {Sql::TFilter::Type,
         {{u":typeId"_s, 55}, {u":typeName"_s, typeName}},
         [&](int page) { Data.ShowTypeQuestion(typeName, page); }},
    };
    for (const auto &[filter, values, show] : listings) {
        show(1);
        const int last = Data.PageCount();
        const int anchored = 16;
        ASSERT_GT(last, anchored + 2);
        // The set drops duplicates. With anchored = 16 it covers both sides of the switch, the
        // middle, the last two pages and the empty page beyond them.
        for (const int page : std::set<int>{1, 2, anchored - 1, anchored, anchored + 1,
                                            (anchored + last) / 2, last - 1, last, last + 1}) {
            QVariantMap reference = values;
            // The reference statement gets the same filter values plus the number of rows to skip
            // for this page.
            reference.insert(u":skip"_s, Sql::Skip(page));
            Recorder.Clear();
            show(page);
            EXPECT_EQ(Recorder.Titles(), Fixture.Column(Sql::Page(filter), reference))
                << "listing " << int(filter) << ", page " << page;
        }
    }
    // An unchanged digest shows that paging wrote nothing to the file.
    EXPECT_EQ(Digest(Fixture.DataFile()), digest);
    EXPECT_TRUE(Fixture.LogLabels().isEmpty());
}

// Emptying the title index shows which searches go through it: those of three characters or more.
TEST_F(QuestionDataTest, TitleSearchUsesTheTitleIndexForKeywordsOfThreeCharacters)
{
    Fixture.Build(TFixtureLayout::Published, {{u"Qt 线程"_s, 54, u"u"_s, u"2020"_s, u"u"_s, 1}});
    // Inserting the 'delete-all' command into an FTS5 table empties its full-text index but leaves
    // the question rows in place.
    Fixture.Exec(u"INSERT INTO T_LocalQuestionTitle(T_LocalQuestionTitle) VALUES ('delete-all')"_s);
    // A four-character keyword goes through the emptied index and finds nothing. The two-character
    // keyword below bypasses the index and still finds the row.
    Data.FindData(u"Qt 线"_s);
    EXPECT_EQ(Data.SearchDataCount(), 0);
    Data.FindData(u"线程"_s);
    EXPECT_EQ(Data.SearchDataCount(), 1);
}

TEST_P(QuestionDataLayoutTest, AddedQuestionIsListedAndFound)
{
    Fixture.Build(GetParam(), Questions(5));
    TProtocolPostQuestion question;
    question.SetTitle(u"新问题 O'Neil 100%"_s);
    question.SetClassification(60);
    question.SetURL(u"new.html"_s);
    question.SetNickName(u"提问者"_s);
    question.SetDate(u"2030-01-01 00:00:00"_s);
    question.SetQuestionID(777);

    int id = 99;
    // With true, the new row's F_Id comes back: 6 after five rows. With false, id is set to 0
    // although the row is still added, giving 7 rows.
    EXPECT_TRUE(Data.AddQuestion(question, id, true));
    EXPECT_EQ(id, 6);
    EXPECT_TRUE(Data.AddQuestion(question, id, false));
    EXPECT_EQ(id, 0);

    Data.ShowData(1);
    EXPECT_EQ(Data.DataCount(), 7);
    ASSERT_FALSE(Recorder.Rows.empty());
    const TQuestionDataItem &row = Recorder.Rows.front();
    EXPECT_EQ(row.Title, question.Title());
    EXPECT_EQ(row.QTypeId, 60);
    EXPECT_EQ(row.QTypeName, TQuestionDataFixture::TypeName(60));
    EXPECT_EQ(row.URL, u"new.html"_s);
    EXPECT_EQ(row.User, u"提问者"_s);
    EXPECT_EQ(row.QuestionID, 777);

    Data.ShowMyQuestion(u"提问者"_s, 1);
    EXPECT_EQ(Data.DataCount(), 2);
    Data.ShowTypeQuestion(TQuestionDataFixture::TypeName(60), 1);
    EXPECT_EQ(Data.DataCount(), 2);
    Recorder.Clear();
    // Both added rows match the keyword with its apostrophe and percent sign.
    Data.FindData(u"O'Neil 100%"_s);
    EXPECT_EQ(Data.SearchDataCount(), 2);

    EXPECT_TRUE(Data.UpdateQuestionState(6, 888, u"it's.html"_s));
    Recorder.Clear();
    Data.FindData(u"O'Neil"_s);
    ASSERT_EQ(Recorder.Rows.size(), 2u);
    // The search lists in identifier order, so row 6, the updated one, comes first with its new
    // URL and question identifier.
    EXPECT_EQ(Recorder.Rows[0].URL, u"it's.html"_s);
    EXPECT_EQ(Recorder.Rows[0].QuestionID, 888);
    EXPECT_TRUE(Fixture.LogLabels().isEmpty());
}

TEST_F(QuestionDataTest, FailingInsertReportsMinusOne)
{
    Fixture.Build(TFixtureLayout::Published, Questions(1));
    // A trigger that aborts every insert makes AddQuestion fail inside the database.
    Fixture.Exec(
        u"CREATE TRIGGER Refuse BEFORE INSERT ON T_LocalQuestion BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
    TProtocolPostQuestion question;
    question.SetTitle(u"x"_s);
    int id = 5;
    EXPECT_FALSE(Data.AddQuestion(question, id, true));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Fixture.LogLabels(), QStringList({u"TQuestionData.AddQuestion"_s}));
}

TEST_F(QuestionDataTest, ClassificationsLoadAndMapBothWays)
{
    Fixture.Build(TFixtureLayout::Published, {});
    QList<QPair<int, QString>> types;
    Data.SetOnAddQTypeList([&](TObject *, int id, const QString &name) {
        types.append({id, name});
    });
    Data.LoadQType();
    // Twelve classifications, 54 through 65, in identifier order.
    ASSERT_EQ(types.size(), 12);
    EXPECT_EQ(types.front(), qMakePair(54, TQuestionDataFixture::TypeName(54)));
    EXPECT_EQ(types.back(), qMakePair(65, u"其他"_s));

    EXPECT_EQ(Data.QTypeIdToName(59), u"数据库相关"_s);
    EXPECT_EQ(Data.QTypeIdToName(1), QString());
    EXPECT_EQ(Data.QTypeNameToId(u"数据库相关"_s), 59);
    // Names map only on an exact match. A partial name, or text shaped like an SQL condition,
    // yields 0.
    EXPECT_EQ(Data.QTypeNameToId(u"数据库"_s), 0);
    EXPECT_EQ(Data.QTypeNameToId(u"' OR 1=1 --"_s), 0);
    EXPECT_TRUE(Recorder.Events.isEmpty());
}

bool OpenInThisProcess(const QString &file)
{
    // Compares the canonical path against each descriptor's link target under /proc/self/fd, a
    // Linux facility in which an open file appears as a link to its path.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    // A link to a regular file lists as a file, the others (pipes, sockets) as system entries.
    const QFileInfoList fds =
        QDir(u"/proc/self/fd"_s).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(fds.begin(), fds.end(),
                       [&](const QFileInfo &fd) { return fd.symLinkTarget() == canonical; });
}

// The file is closed between operations: it can be replaced, and the next operation reads the new one.
TEST_F(QuestionDataTest, ReplacedFileIsReadByTheNextOperation)
{
    Fixture.Build(TFixtureLayout::Published, Questions(250));
    Data.ShowData(1);
    EXPECT_EQ(Data.DataCount(), 250);
    // After the listing, the object holds no descriptor on the file.
    EXPECT_FALSE(OpenInThisProcess(Fixture.DataFile()));

    const QString replacement = Fixture.Dir() + u"Data/TempDataFile.dat"_s;
    // The replacement is built elsewhere and copied over the removed file, giving a new file at
    // the same path with 5 rows.
    Fixture.BuildAt(replacement, TFixtureLayout::TablesOnly, Questions(5));
    ASSERT_TRUE(QFile::remove(Fixture.DataFile()));
    ASSERT_TRUE(QFile::copy(replacement, Fixture.DataFile()));

    Recorder.Clear();
    Data.ShowData(1);
    EXPECT_EQ(Data.DataCount(), 5);
    EXPECT_EQ(Recorder.Rows.size(), 5u);
}

// Questions added in one turn of the event loop are one transaction: another program sees none
// of them until the loop's next turn, this object's own operations see them at once.
TEST_F(QuestionDataTest, QuestionsAddedInOneTurnAreCommittedTogetherAtTheNextTurn)
{
    Fixture.Build(TFixtureLayout::Published, Questions(2));
    const QString count = u"SELECT count(*) FROM T_LocalQuestion"_s;
    TProtocolPostQuestion question;
    question.SetTitle(u"新问题"_s);
    question.SetClassification(54);
    int id = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Data.AddQuestion(question, id, true));
    // The three ids come back as 3, 4 and 5, after the two existing rows.
    EXPECT_EQ(id, 5);
    // The fixture reads on a connection of its own, which still sees 2 rows until processEvents
    // gives the loop its next turn.
    EXPECT_EQ(Fixture.Value(count).toInt(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(Fixture.Value(count).toInt(), 5);

    ASSERT_TRUE(Data.AddQuestion(question, id, false));
    Data.ShowData(1);
    EXPECT_EQ(Data.DataCount(), 6);
    EXPECT_EQ(Recorder.Rows.size(), 6u);
    // The other connection already counts 6 here, after the listing but with no turn of the event
    // loop.
    EXPECT_EQ(Fixture.Value(count).toInt(), 6);

    // The connection the added questions keep stays open until the file is to be replaced.
    EXPECT_TRUE(OpenInThisProcess(Fixture.DataFile()));
    Data.ReleaseDataFile();
    EXPECT_FALSE(OpenInThisProcess(Fixture.DataFile()));
    EXPECT_TRUE(Fixture.LogLabels().isEmpty());
}

// Another program puts a new file in the place of the one the added questions' connection reads:
// the next question goes to the new file, not to the one that is gone.
TEST_F(QuestionDataTest, AQuestionAddedAfterTheFileWasReplacedGoesToTheNewFile)
{
    Fixture.Build(TFixtureLayout::Published, Questions(2));
    TProtocolPostQuestion question;
    question.SetTitle(u"新问题"_s);
    int id = 0;
    ASSERT_TRUE(Data.AddQuestion(question, id, false));
    QCoreApplication::processEvents();

    const QString replacement = Fixture.Dir() + u"Data/TempDataFile.dat"_s;
    Fixture.BuildAt(replacement, TFixtureLayout::TablesOnly, Questions(5));
    ASSERT_TRUE(QFile::remove(Fixture.DataFile()));
    ASSERT_TRUE(QFile::copy(replacement, Fixture.DataFile()));
    ASSERT_TRUE(Data.AddQuestion(question, id, false));
    QCoreApplication::processEvents();
    // The replacement's 5 rows plus this question give 6. The question added before the
    // replacement went away with the old file.
    EXPECT_EQ(Fixture.Value(u"SELECT count(*) FROM T_LocalQuestion"_s).toInt(), 6);
    EXPECT_TRUE(Fixture.LogLabels().isEmpty());
}

// Calls a function from the event loop, as a click processed between two rows would.
void Post(QObject *context, std::function<void()> call)
{
    // A queued invocation runs only when the context's thread processes events, here during the
    // listing's pauses.
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

TEST_F(QuestionDataTest, ListingStartedWhileRowsArriveTakesOverTheList)
{
    const std::vector<TFixtureQuestion> questions = Questions(250);
    Fixture.Build(TFixtureLayout::Published, questions);
    QObject context;
    int outerRows = 0;
    bool nested = false;
    Recorder.OnRow = [&](const TQuestionDataItem &) {
        // Only the tenth row of the outer page-1 listing posts the nested request, and nested rows
        // are never counted.
        if (nested || ++outerRows != 10)
            return;
        Post(&context, [&] {
            nested = true;
            Recorder.Rows.clear(); // the main window clears the list before it asks for a page
            Data.ShowData(2);
        });
    };
    Data.SetMessageIntervalMs(0); // the next row's pause runs the posted call
    Data.ShowData(1);

    EXPECT_EQ(outerRows, 10);
    EXPECT_EQ(Recorder.Titles(), ListingOrder(questions).mid(100, 100));
    // The events are begin, 10 outer rows, the nested begin at index 11, 100 rows of page 2, and
    // two ends: 114 in all. The outer listing hands out no row after the nested one takes over.
    ASSERT_EQ(Recorder.Events.size(), 10 + 100 + 4);
    EXPECT_EQ(Recorder.Events.count(u"begin"_s), 2);
    EXPECT_EQ(Recorder.Events.at(11), u"begin"_s);
    EXPECT_EQ(Recorder.Events.mid(Recorder.Events.size() - 2), QStringList({u"end"_s, u"end"_s}));
}

// A question announced while a search still reads its rows is stored at once; the search lists
// the rows it found before it.
TEST_F(QuestionDataTest, QuestionAddedWhileASearchReadsIsStored)
{
    const int count = 50000; // reading them spans several pauses for pending messages
    Fixture.Build(TFixtureLayout::Published, Questions(count));
    bool added = false;
    int addedId = 0;
    QTimer announce; // the announcement arrives once the rows are being read
    announce.setInterval(1);
    QObject::connect(&announce, &QTimer::timeout, &announce, [&] {
        // Waits until a connection whose name contains ".listing" exists, meaning the search has
        // started reading, and then announces the question only once.
        const QStringList names = QSqlDatabase::connectionNames();
        if (std::none_of(names.begin(), names.end(),
                         [](const QString &name) { return name.contains(u".listing"_s); }))
            return;
        announce.stop();
        TProtocolPostQuestion question;
        question.SetTitle(u"问题 新"_s);
        question.SetClassification(54);
        question.SetNickName(u"会员"_s);
        question.SetDate(u"2030-01-01 00:00:00"_s);
        added = Data.AddQuestion(question, addedId, true);
    });
    // This replaces the recorder's begin handler. The timer can only fire while the search pauses
    // for events.
    Data.SetOnViewBegin([&](TObject *) { announce.start(); });
    Data.FindData(u"问题"_s);
    EXPECT_TRUE(added);
    // Ids 1 to 50000 are taken, so the new question gets 50001, while the running search still
    // reports only the 50000 rows it matched before.
    EXPECT_EQ(addedId, count + 1);
    EXPECT_EQ(Data.SearchDataCount(), count);
    EXPECT_EQ(Recorder.Rows.size(), size_t(count));
    EXPECT_TRUE(Fixture.LogLabels().isEmpty());

    Recorder.Clear();
    Data.FindData(u"问题 新"_s);
    // The next search finds the new title alone, because in every older title the space after "问题"
    // is followed by a digit.
    EXPECT_EQ(Recorder.Titles(), QStringList({u"问题 新"_s}));
}

TEST_F(QuestionDataTest, PendingMessagesRunBeforeTheStatementAndBetweenRows)
{
    Fixture.Build(TFixtureLayout::Published, Questions(3));
    QObject context;
    Data.SetOnViewBegin(
        [&](TObject *) { Post(&context, [&] { Recorder.Events << u"message"_s; }); });
    Recorder.OnRow = [&](const TQuestionDataItem &) {
        if (Recorder.Rows.size() == 1)
            Post(&context, [&] { Recorder.Events << u"click"_s; });
    };
    Data.SetMessageIntervalMs(0);
    Data.ShowData(1);
    // The begin handler is replaced, so the six events are message, row 1, click, row 2, row 3 and
    // end.
    ASSERT_EQ(Recorder.Events.size(), 6);
    EXPECT_EQ(Recorder.Events.at(0), u"message"_s);
    EXPECT_EQ(Recorder.Events.at(2), u"click"_s);
}

TEST_F(QuestionDataTest, MissingTableFailsTheListingButBothViewEventsFire)
{
    // There is no Build here. This statement creates the data file with only an unrelated table,
    // so the question table is missing.
    Fixture.Exec(u"CREATE TABLE Other (x)"_s);
    Data.FindData(u"abc"_s);
    EXPECT_EQ(Recorder.Events, QStringList({u"begin"_s, u"end"_s}));
    EXPECT_EQ(Fixture.LogLabels(), QStringList({u"TQuestionData.ShowData"_s}));
}

// Each operation with its failure value, and the labels it logs when the database cannot be reached.
struct TOperationCase {
    const char *Name;
    std::function<bool(TQuestionData &)> RunAndCheck; // true when the failure value came back
    QStringList Labels;
    bool Listing = false; // raises both view events all the same
};

const QString Connect = u"TQuestionData.GetConnectAdo"_s;

// A failed connection is logged first, then the operation's own label. Listings try counting and
// then reading, and each step logs its failed connection. ShowTypeQuestion logs its name lookup
// and count steps but fires no view event.
std::vector<TOperationCase> OperationCases()
{
    return {
        {"ShowData",
         [](TQuestionData &d) {
             d.ShowData(1);
             return d.DataCount() == 0;
         },
         {Connect, u"TQuestionData.GetNowDataCount"_s, Connect, u"TQuestionData.ShowData"_s},
         true},
        {"ShowMyQuestion",
         [](TQuestionData &d) {
             d.ShowMyQuestion(u"a"_s, 2);
             return d.DataCount() == 0;
         },
         {Connect, u"TQuestionData.GetNowDataCount"_s, Connect, u"TQuestionData.ShowData"_s},
         true},
        {"ShowTypeQuestion",
         [](TQuestionData &d) {
             d.ShowTypeQuestion(u"其他"_s, 1);
             return d.DataCount() == 0;
         },
         {Connect, u"TQuestionData.QTypeNameToId"_s, Connect, u"TQuestionData.GetNowDataCount"_s}},
        {"FindData",
         [](TQuestionData &d) {
             d.FindData(u"abc"_s);
             return d.SearchDataCount() == 0;
         },
         {Connect, u"TQuestionData.ShowData"_s},
         true},
        {"LoadQType",
         [](TQuestionData &d) {
             d.LoadQType();
             // LoadQType returns nothing, so only its log labels are checked.
             return true;
         },
         {Connect, u"TQuestionData.LoadQType"_s}},
        {"QTypeIdToName",
         [](TQuestionData &d) { return d.QTypeIdToName(54) == u"未知分类"_s; },
         {Connect, u"TQuestionData.QTypeIdToName"_s}},
        {"QTypeNameToId",
         [](TQuestionData &d) { return d.QTypeNameToId(u"其他"_s) == 0; },
         {Connect, u"TQuestionData.QTypeNameToId"_s}},
        {"AddQuestion",
         [](TQuestionData &d) {
             int id = 3;
             return !d.AddQuestion(TProtocolPostQuestion(), id, false) && id == -1;
         },
         {Connect, u"TQuestionData.AddQuestion"_s}},
        {"UpdateQuestionState",
         [](TQuestionData &d) { return !d.UpdateQuestionState(1, 2, u"u"_s); },
         {Connect, u"TQuestionData.UpdateQuestionState"_s}},
    };
}

struct TBrokenLink {
    const char *Name;
    std::function<void(const TQuestionDataFixture &)> Break;
};

class QuestionDataBrokenLinkTest : public QuestionDataTest,
                                   public ::testing::WithParamInterface<TBrokenLink> {};

INSTANTIATE_TEST_SUITE_P(
    Links, QuestionDataBrokenLinkTest,
    ::testing::Values(
        TBrokenLink{"LinkFileMissing", [](const TQuestionDataFixture &f) { f.RemoveLink(); }},
        TBrokenLink{
            "ProviderNotSupported",
            [](const TQuestionDataFixture &f) {
                // The link file names a provider other than SQLite.
                f.WriteLink(
                    "[oledb]\r\nProvider=Microsoft.Jet.OLEDB.4.0;Data Source=Data/DataFile.dat\r\n");
            }},
        TBrokenLink{"DatabaseFileMissing",
                    [](const TQuestionDataFixture &f) { QFile::remove(f.DataFile()); }},
        TBrokenLink{"LinkPointsNowhere",
                    [](const TQuestionDataFixture &f) {
                        f.WriteLink("[oledb]\r\nProvider=SQLite;Data Source=/nonexistent/"
                                    "talvik/DataFile.dat\r\n");
                    }}),
    [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

TEST_P(QuestionDataBrokenLinkTest, EveryOperationLogsTwiceAndReturnsItsFailureValue)
{
    for (const TOperationCase &operation : OperationCases()) {
        TQuestionDataFixture fixture; // a fresh log for each operation
        fixture.Build(TFixtureLayout::Published, Questions(3));
        GetParam().Break(fixture);
        TQuestionData data;
        TRecorder recorder;
        recorder.Attach(data);
        EXPECT_TRUE(operation.RunAndCheck(data)) << operation.Name;
        EXPECT_EQ(fixture.LogLabels(), operation.Labels) << operation.Name;
        const QStringList events =
            operation.Listing ? QStringList({u"begin"_s, u"end"_s}) : QStringList();
        EXPECT_EQ(recorder.Events, events) << operation.Name;
    }
}

// A database file that is there but damaged: every operation still ends in its failure value and
// a logged failure, and the file is left exactly as it was.
struct TDamagedFile {
    const char *Name;
    std::function<void(const TQuestionDataFixture &)> Damage;
};

class QuestionDataDamagedFileTest : public ::testing::TestWithParam<TDamagedFile> {};

INSTANTIATE_TEST_SUITE_P(
    Files, QuestionDataDamagedFileTest,
    ::testing::Values(TDamagedFile{"NotSqlite",
                                   [](const TQuestionDataFixture &f) {
                                       QFile file(f.DataFile());
                                       ASSERT_TRUE(
                                           file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                                       QByteArray garbage(8192, '\0');
                                       for (qsizetype i = 0; i < garbage.size(); ++i)
                                           garbage[i] = char((i * 131 + 7) % 251);
                                       file.write(garbage);
                                   }},
                      TDamagedFile{"Truncated",
                                   [](const TQuestionDataFixture &f) {
                                       QFile file(f.DataFile());
                                       // Keeps only the first third of the built file.
                                       ASSERT_TRUE(file.resize(file.size() / 3));
                                   }},
                      TDamagedFile{"HeaderOnly",
                                   [](const TQuestionDataFixture &f) {
                                       QFile file(f.DataFile());
                                       // Keeps only the first 100 bytes, the length of an SQLite
                                       // file header.
                                       ASSERT_TRUE(file.resize(100));
                                   }}),
    [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

TEST_P(QuestionDataDamagedFileTest, EveryOperationFailsWithALogEntryAndLeavesTheFile)
{
    for (const TOperationCase &operation : OperationCases()) {
        TQuestionDataFixture fixture;
        fixture.Build(TFixtureLayout::Published, Questions(300));
        GetParam().Damage(fixture);
        QFile file(fixture.DataFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file's bytes after the damage, to be compared with its bytes after the operation.
        const QByteArray before = file.readAll();
        file.close();
        TQuestionData data;
        TRecorder recorder;
        recorder.Attach(data);
        EXPECT_TRUE(operation.RunAndCheck(data)) << operation.Name;
        EXPECT_FALSE(fixture.LogLabels().isEmpty()) << operation.Name;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before) << operation.Name;
    }
}

TEST_F(QuestionDataTest, ADatabaseLockedByAnotherProcessFailsTheOperationNotTheProgram)
{
    Fixture.Build(TFixtureLayout::Published, Questions(5));
    QProcess holder; // the sqlite3 shell, holding an exclusive lock until its input ends
    holder.start(u"sqlite3"_s, {Fixture.DataFile()});
    ASSERT_TRUE(holder.waitForStarted(5000));
    holder.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
    QByteArray said;
    // The reply arrives only after BEGIN EXCLUSIVE has run, so the lock is held before AddQuestion
    // starts.
    while (!said.contains("held") && holder.waitForReadyRead(5000))
        said += holder.readAllStandardOutput();
    ASSERT_TRUE(said.contains("held"));

    int id = 3;
    EXPECT_FALSE(Data.AddQuestion(TProtocolPostQuestion(), id, false));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Fixture.LogLabels(), QStringList({u"TQuestionData.AddQuestion"_s}));

    // Closing the shell's input ends it and releases the lock, so the next listing reads the
    // unchanged 5 rows.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(5000));
    Data.ShowData(1);
    EXPECT_EQ(Data.DataCount(), 5) << "the database outlives the lock";
}

} // namespace

int main(int argc, char **argv)
{
    // The application object provides the event loop that queued calls, timers and processEvents
    // rely on in these tests.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
