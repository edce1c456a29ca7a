// The question tab driven as a member would, over question database files written for each case:
// on its own over the file (paging, the filters, search, listings that overlap), and inside the
// real main window logged in to the server (the side bar, the row menu, the wait window, a posted
// question).
#include "UiFixture.h"

#include "client/ClientAppUnit.h"
#include "data/QuestionDataSchema.h"
#include "data/uPathInfo.h"
#include "data/uQuestionData.h"
#include "protocol/MeInfoUnit.h"
#include "protocol/ProtocolPostQuestionUnit.h"
#include "ui/uQuestionList.h"
#include "ui/ufrmAnswerQuestion.h"
#include "ui/ufrmPostQuestion.h"
#include "ui/ufrmWaitForm.h"
#include "web/PubFuns.h"
#include "web/WebURLUnit.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {

const QString Nickname = u"演示用户"_s; // demo's nickname; "demo" is the login name

struct TRow {
    QString Title;
    int TypeId = 54;
    QString User = u"会员"_s;
};

// Writes the question database anew, in the published layout; the rows get F_Id 1, 2, … and
// dates one second apart in that order, so the newest is the last.
void WriteQuestions(const std::vector<TRow> &rows)
{
    const QString file = PathInfo->QuestionDataFile();
    QFile::remove(file);
    const QString connection = u"QuestionListTest"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QuestionDataSchema::CreateTables(db);
        QuestionDataSchema::Create(db);
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(u"INSERT INTO T_LocalQuestion(F_Title, F_TypeId, F_URL, F_User, F_Date, "
                       "F_IsPost, F_QuestionID) VALUES (?, ?, ?, ?, ?, 1, ?)"_s);
        const QDateTime first(QDate(2024, 1, 1), QTime(8, 0));
        for (size_t i = 0; i < rows.size(); ++i) {
            insert.addBindValue(rows[i].Title);
            insert.addBindValue(rows[i].TypeId);
            insert.addBindValue(u"%1.html"_s.arg(i + 1));
            insert.addBindValue(rows[i].User);
            insert.addBindValue(first.addSecs(qint64(i)).toString(u"yyyy-MM-dd hh:mm:ss"_s));
            insert.addBindValue(int(i + 1));
            ASSERT_TRUE(insert.exec());
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(connection);
}

std::vector<TRow> Numbered(int count)
{
    std::vector<TRow> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({u"问题%1"_s.arg(i)});
    return rows;
}

// The tab's controls, found under Root, and what a member does with them.
class TQuestionTabControls {
protected:
    void Bind(QWidget *root)
    {
        Root = root;
        View = Find<QTableView>(root, u"ListViewQuestion"_s);
        Keyword = Find<QLineEdit>(root, u"EdtKeyWord"_s);
        Types = Find<QComboBox>(root, u"CbbQTypeList"_s);
        Pages = Find<QComboBox>(root, u"CbbPageList"_s);
        Count = Find<QLabel>(root, u"LbDataCount"_s);
        PageLabel = Find<QLabel>(root, u"LbPage"_s);
        Menu = Find<QMenu>(root, u"PpMenuQuestion"_s);
    }
    void Click(const QString &button) const
    {
        QTest::mouseClick(Find<QPushButton>(Root, button), Qt::LeftButton);
    }
    // Typed key by key; keys beyond ASCII carry their text, as an input method delivers them.
    void Search(const QString &keyword) const
    {
        Keyword->setFocus();
        Keyword->clear();
        for (const QChar ch : keyword)
            QTest::sendKeyEvent(QTest::Click, Keyword, Qt::Key_unknown, QString(ch), {});
        QTest::keyClick(Keyword, Qt::Key_Return);
    }
    QStringList Column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < View->model()->rowCount(); ++row)
            texts.append(View->model()->index(row, column).data().toString());
        return texts;
    }
    QStringList PageEntries() const
    {
        QStringList entries;
        for (int i = 0; i < Pages->count(); ++i)
            entries.append(Pages->itemText(i));
        return entries;
    }
    QPoint RowCentre(int row) const
    {
        return View->visualRect(View->model()->index(row, 0)).center();
    }
    // Every wait window opened has been closed and is gone.
    bool NoWaitWindowLeft() const
    {
        for (const TfrmWaitForm *form : Root->findChildren<TfrmWaitForm *>())
            if (form->isVisible())
                return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Root->findChildren<TfrmWaitForm *>().isEmpty() && frmWaitForm == nullptr;
    }

    QWidget *Root = nullptr;
    QTableView *View = nullptr;
    QLineEdit *Keyword = nullptr;
    QComboBox *Types = nullptr;
    QComboBox *Pages = nullptr;
    QLabel *Count = nullptr;
    QLabel *PageLabel = nullptr;
    QMenu *Menu = nullptr;
};

// The tab alone in a window of its own, over the question database of a program directory: no
// server, no login. The member's nickname is demo's.
class QuestionTab : public testing::Test, public TQuestionTabControls {
protected:
    void SetUp() override
    {
        QFile::copy(qEnvironmentVariable("TALVIK_BIN_DIR") + u"/QuestionData.udl"_s,
                    FDir.File(u"QuestionData.udl"_s));
        QDir().mkpath(PathInfo->DataPath());
        FData.SetDataFileName(PathInfo->QuestionDataFile());
        FWindow.resize(900, 600);
        auto *tab = new TQuestionTab(
            FData, [] { return Nickname; }, &FWindow);
        (new QVBoxLayout(&FWindow))->addWidget(tab);
        FWindow.show();
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
        Bind(&FWindow);
    }
    // The rows written; the classifications are read from the first file, as at a login.
    void Questions(const std::vector<TRow> &rows)
    {
        WriteQuestions(rows);
        if (Types->count() == 1)
            FData.LoadQType();
    }
    TQuestionShowType ShowType() const
    {
        return Find<TQuestionTab>(Root, u"TsAllQuestion"_s)->QuestionShowType();
    }

    TTempProgramDir FDir;
    TMessageBoxRecorder FBoxes;
    TQuestionData FData;
    QWidget FWindow;
};

// The real main window logged in as demo, with the published database.
class QuestionList : public TWindowTest, public TQuestionTabControls {
protected:
    void TearDown() override
    {
        delete frmPostQuestion;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmAnswerQuestion *>(window))
                delete window;
        TWindowTest::TearDown();
    }
    void SetUp() override
    {
        TWindowTest::SetUp();
        CopyPublishedDatabase();
        LoginTyped(u"demo"_s, u"demo123"_s);
        ASSERT_FALSE(FMain->Terminated());
        FMain->show();
        ASSERT_TRUE(PumpUntil([&] { return FMain->StatusText(3) == Nickname; }));
        Bind(FMain.get());
    }
    void SideBar(const QString &item) { ClickSideBar(FMain.get(), u"GroupQuestion"_s, item); }
};

struct TPagingCase {
    int Questions;
    QString Label;
    QStringList Pages;
    int FirstPageRows;
};

TEST_F(QuestionTab, AllQuestionsCountPagesAndLoadPageOneOnce)
{
    EXPECT_EQ(Count->text(), u"共0条数据"_s);
    EXPECT_EQ(View->model()->rowCount(), 0);

    const TPagingCase cases[] = {
        {0, u"共0条数据,每页100条"_s, {}, 0},
        {100, u"共100条数据,每页100条"_s, {u"1"_s}, 100},
        {101, u"共101条数据,每页100条"_s, {u"1"_s, u"2"_s}, 100},
    };
    for (const TPagingCase &c : cases) {
        SCOPED_TRACE(c.Questions);
        Questions(Numbered(c.Questions));
        TShownRecorder shown;
        Click(u"BtnAllData"_s);
        EXPECT_EQ(Count->text(), c.Label);
        EXPECT_EQ(PageEntries(), c.Pages);
        EXPECT_EQ(Pages->currentIndex(), c.Pages.isEmpty() ? -1 : 0);
        EXPECT_EQ(View->model()->rowCount(), c.FirstPageRows);
        // Page 1 was read once: refilling the page list read no page.
        EXPECT_EQ(shown.Names().count(u"frmWaitForm"_s), 1);
        EXPECT_TRUE(NoWaitWindowLeft());
    }

    // Page 2 of 101: the oldest question alone; count and pages stay.
    EXPECT_EQ(Column(0).first(), u"问题101"_s);
    Pages->setFocus();
    QTest::keyClick(Pages, Qt::Key_Down);
    EXPECT_EQ(Column(0), QStringList({u"问题1"_s}));
    EXPECT_EQ(Column(2), QStringList({u"会员"_s}));
    EXPECT_EQ(Column(4), QStringList({u"1.html"_s}));
    EXPECT_EQ(Count->text(), u"共101条数据,每页100条"_s);
    EXPECT_EQ(PageEntries(), QStringList({u"1"_s, u"2"_s}));
    EXPECT_EQ(Pages->currentText(), u"2"_s);
}

TEST_F(QuestionList, SideBarShowsTheTabWithItsFirstPage)
{
    auto *tabs = Find<QTabWidget>(FMain.get(), u"CenterPageControl"_s);
    auto *page = Find<QWidget>(FMain.get(), u"TsAllQuestion"_s);
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(page)));
    EXPECT_EQ(Count->text(), u"共0条数据"_s);
    EXPECT_EQ(View->model()->rowCount(), 0);

    WriteQuestions(Numbered(101));
    TShownRecorder shown;
    SideBar(u"全部问题"_s);
    EXPECT_EQ(tabs->currentWidget(), page);
    EXPECT_EQ(Count->text(), u"共101条数据,每页100条"_s);
    EXPECT_EQ(PageEntries(), QStringList({u"1"_s, u"2"_s}));
    EXPECT_EQ(View->model()->rowCount(), 100);
    EXPECT_EQ(shown.Names().count(u"frmWaitForm"_s), 1);
    EXPECT_TRUE(NoWaitWindowLeft());
}

TEST_F(QuestionTab, SearchListsEveryMatchAtOnceWithoutPaging)
{
    std::vector<TRow> rows;
    for (int i = 1; i <= 300; ++i)
        rows.push_back({i % 6 == 0 ? u"其他问题%1"_s.arg(i) : u"多线程同步 第%1问"_s.arg(i)});
    Questions(rows);
    Click(u"BtnAllData"_s);
    ASSERT_EQ(View->model()->rowCount(), 100);

    // Blanks only: the message, and nothing else happens.
    {
        TShownRecorder shown;
        Search(u"   "_s);
        ASSERT_EQ(FBoxes.Calls().size(), 1u);
        EXPECT_EQ(FBoxes.Calls()[0].Text, u"请输入关键词！"_s);
        EXPECT_EQ(FBoxes.Calls()[0].Caption, u"提示"_s);
        EXPECT_EQ(FBoxes.Calls()[0].Icon, TMsgIcon::Information);
        EXPECT_FALSE(shown.Names().contains(u"frmWaitForm"_s));
        EXPECT_EQ(View->model()->rowCount(), 100);
        EXPECT_EQ(Count->text(), u"共300条数据,每页100条"_s);
    }

    Search(u" 线程同步 "_s);
    EXPECT_EQ(View->model()->rowCount(), 250);
    EXPECT_EQ(Column(0).first(), u"多线程同步 第1问"_s); // identifier order
    EXPECT_EQ(Count->text(), u"共250条数据."_s);
    EXPECT_FALSE(PageLabel->isEnabled());
    EXPECT_FALSE(Pages->isEnabled());
    EXPECT_TRUE(NoWaitWindowLeft());
    EXPECT_EQ(FWindow.focusWidget(), Keyword); // the cover had the keyboard, and gave it back

    Click(u"BtnAllData"_s);
    EXPECT_TRUE(PageLabel->isEnabled());
    EXPECT_TRUE(Pages->isEnabled());
    EXPECT_EQ(Count->text(), u"共300条数据,每页100条"_s);
    EXPECT_EQ(View->model()->rowCount(), 100);
    EXPECT_EQ(FBoxes.Calls().size(), 1u);
}

TEST_F(QuestionTab, WheelOverTheDropDownListsChangesNothing)
{
    Questions(Numbered(250));
    Click(u"BtnAllData"_s);
    ASSERT_EQ(PageEntries().size(), 3);
    ASSERT_GT(Types->count(), 2);
    TShownRecorder shown;
    for (QComboBox *box : {Types, Pages}) {
        box->setFocus();
        for (const int delta : {-120, 120, -120}) {
            const QPointF at(box->width() / 2.0, box->height() / 2.0);
            QWheelEvent wheel(at, box->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(box, &wheel);
        }
        EXPECT_EQ(box->currentIndex(), 0) << box->objectName().toStdString();
    }
    // The sentinel: the next listing is the first one since the wheel turned.
    Click(u"BtnAllData"_s);
    EXPECT_EQ(shown.Names().count(u"frmWaitForm"_s), 1);
    EXPECT_EQ(View->model()->rowCount(), 100);
}

std::vector<TfrmAnswerQuestion *> AnswerDialogs()
{
    std::vector<TfrmAnswerQuestion *> dialogs;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<TfrmAnswerQuestion *>(window))
            dialogs.push_back(dialog);
    return dialogs;
}

TEST_F(QuestionList, RowMenuViewAnswerAndPost)
{
    WriteQuestions(Numbered(3));
    SideBar(u"全部问题"_s);
    ASSERT_EQ(View->model()->rowCount(), 3);
    auto *view = Find<QAction>(FMain.get(), u"NViewQuestion"_s);
    auto *answer = Find<QAction>(FMain.get(), u"NIAnswer"_s);
    auto *post = Find<QAction>(FMain.get(), u"NPostQuestion"_s);

    // Below the last row: no selection, only "提交问题".
    const QPoint below(20, View->viewport()->height() - 5);
    QTest::mousePress(View->viewport(), Qt::RightButton, {}, below);
    EXPECT_TRUE(Menu->isVisible());
    EXPECT_FALSE(view->isEnabled());
    EXPECT_FALSE(answer->isEnabled());
    EXPECT_TRUE(post->isEnabled());
    Menu->hide();
    QTest::mouseRelease(View->viewport(), Qt::RightButton, {}, below);
    view->trigger();
    answer->trigger();
    EXPECT_TRUE(FShell.Empty());
    EXPECT_TRUE(AnswerDialogs().empty());
    post->trigger();
    ASSERT_NE(frmPostQuestion, nullptr);
    EXPECT_TRUE(frmPostQuestion->isVisible());

    // The right button selects the row under it; both row items serve it.
    QTest::mousePress(View->viewport(), Qt::RightButton, {}, RowCentre(1));
    EXPECT_TRUE(Menu->isVisible());
    EXPECT_TRUE(view->isEnabled());
    EXPECT_TRUE(answer->isEnabled());
    Menu->hide();
    QTest::mouseRelease(View->viewport(), Qt::RightButton, {}, RowCentre(1));
    answer->trigger();
    answer->trigger(); // each time a dialog of its own
    const std::vector<TfrmAnswerQuestion *> dialogs = AnswerDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    for (const TfrmAnswerQuestion *dialog : dialogs) {
        EXPECT_EQ(dialog->windowTitle(), u"问题2"_s);
        EXPECT_EQ(dialog->URL(), u"2.html"_s);
        EXPECT_EQ(dialog->questionid(), 2);
    }
    view->trigger();
    ASSERT_EQ(FShell.Addresses().size(), 1);
    EXPECT_EQ(FShell.Last(), ClientApp->WebURL->QuestionHtml(u"2.html"_s));

    QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, RowCentre(0));
    ASSERT_EQ(FShell.Addresses().size(), 2);
    EXPECT_EQ(FShell.Last(), ClientApp->WebURL->QuestionHtml(u"3.html"_s));
}

TEST_F(QuestionTab, MyQuestionsAreTheNicknamesAndAClassificationFilters)
{
    Questions({{u"我的一"_s, 54, Nickname},
               {u"登录名的"_s, 54, u"demo"_s},
               {u"别人的"_s, 59, u"会员"_s},
               {u"我的二"_s, 59, Nickname},
               {u"我的三"_s, 59, Nickname}});
    Click(u"BtnMyQuestion"_s);
    EXPECT_EQ(ShowType(), QS_My);
    EXPECT_EQ(Column(0), QStringList({u"我的三"_s, u"我的二"_s, u"我的一"_s}));
    EXPECT_EQ(Count->text(), u"共3条数据,每页100条"_s);

    // The classification in entry 1 (identifier 54), chosen with the keyboard.
    const QString type54 = ReferenceClassificationName(54);
    ASSERT_EQ(Types->itemText(0), u"所有类型"_s);
    ASSERT_EQ(Types->itemText(1), type54);
    Types->setFocus();
    QTest::keyClick(Types, Qt::Key_Down);
    EXPECT_EQ(ShowType(), QS_Type);
    EXPECT_EQ(Column(0), QStringList({u"登录名的"_s, u"我的一"_s}));
    EXPECT_EQ(Column(1), QStringList({type54, type54}));
    EXPECT_EQ(Count->text(), u"共2条数据,每页100条"_s);

    // "我的提问" keeps whatever the filter shows; entry 0 lists everything.
    Click(u"BtnMyQuestion"_s);
    EXPECT_EQ(Types->currentText(), type54);
    EXPECT_EQ(Column(0).size(), 3);
    QTest::keyClick(Types, Qt::Key_Up);
    EXPECT_EQ(ShowType(), QS_All);
    EXPECT_EQ(Column(0).size(), 5);
}

// The wait window as a listing shows it: where it sits, and that it was painted before any row
// reached the list.
class TWaitWindowWatch : public QObject {
public:
    explicit TWaitWindowWatch(QAbstractItemModel *rows)
    {
        QCoreApplication::instance()->installEventFilter(this);
        QObject::connect(rows, &QAbstractItemModel::rowsInserted, this,
                         [this] { Order.append(u"rows"_s); });
    }
    ~TWaitWindowWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    std::function<void()> OnFirstShow;
    QStringList Order;
    QRect Cover;
    QPoint Panel;

protected:
    bool eventFilter(QObject *Watched, QEvent *event) override
    {
        auto *form = qobject_cast<TfrmWaitForm *>(Watched);
        if (!form)
            return false;
        if (event->type() == QEvent::Show && !Order.contains(u"shown"_s)) {
            Order.append(u"shown"_s);
            Cover = form->geometry();
            Panel = form->PlWait->pos();
            if (OnFirstShow)
                QMetaObject::invokeMethod(this, OnFirstShow, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Paint && !Order.contains(u"painted"_s)) {
            Order.append(u"painted"_s);
        }
        return false;
    }
};

TEST_F(QuestionList, WaitWindowCoversTheMainWindowAndIsPaintedFirst)
{
    WriteQuestions(Numbered(101));
    FMain->resize(1000, 700);
    ASSERT_TRUE(PumpUntil([&] { return FMain->size() == QSize(1000, 700); }));
    TWaitWindowWatch watch(View->model());
    SideBar(u"全部问题"_s);
    EXPECT_EQ(watch.Cover, QRect(0, 0, 1000, 700));
    EXPECT_EQ(watch.Panel, QPoint(355, 329));
    ASSERT_GE(watch.Order.size(), 3);
    EXPECT_EQ(watch.Order.mid(0, 3), QStringList({u"shown"_s, u"painted"_s, u"rows"_s}));
    EXPECT_TRUE(NoWaitWindowLeft());
}

// A command clicked while a listing still runs takes the list over: every wait window opened is
// closed, and the list, the count and the paging are the newer command's.
struct TOverlapCase {
    const char *Name;
    QString Keyword; // the first command: this search, or "全部" when empty
    QString Second;  // the button clicked while the first command lists
    QString Label;
    bool Paging;
    int Rows;
};

void PrintTo(const TOverlapCase &c, std::ostream *out)
{
    *out << c.Name;
}

class OverlappingListings : public QuestionTab, public testing::WithParamInterface<TOverlapCase> {};

TEST_P(OverlappingListings, LeaveNoCoverAndShowTheNewerListing)
{
    const TOverlapCase &c = GetParam();
    std::vector<TRow> rows = Numbered(150);
    for (int i = 0; i < 7; ++i)
        rows.push_back({u"我的问题%1"_s.arg(i), 54, Nickname});
    Questions(rows);
    Keyword->setText(u"问题"_s);
    TShownRecorder shown;
    TWaitWindowWatch watch(View->model());
    watch.OnFirstShow = [&] { Click(c.Second); };
    if (c.Keyword.isEmpty())
        Click(u"BtnAllData"_s);
    else
        Search(c.Keyword);
    EXPECT_EQ(shown.Names().count(u"frmWaitForm"_s), 2);
    EXPECT_TRUE(NoWaitWindowLeft());
    EXPECT_EQ(Count->text(), c.Label);
    EXPECT_EQ(Pages->isEnabled(), c.Paging);
    EXPECT_EQ(PageLabel->isEnabled(), c.Paging);
    EXPECT_EQ(View->model()->rowCount(), c.Rows);
}

INSTANTIATE_TEST_SUITE_P(
    Takeovers, OverlappingListings,
    testing::Values(
        TOverlapCase{"AllThenMine", {}, u"BtnMyQuestion"_s, u"共7条数据,每页100条"_s, true, 7},
        TOverlapCase{"SearchThenAll", u"问题"_s, u"BtnAllData"_s, u"共157条数据,每页100条"_s, true,
                     100},
        TOverlapCase{"AllThenSearch", {}, u"BtnSearch"_s, u"共157条数据."_s, false, 157}),
    [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

// A title typed with "<", "&" and blanks: the client sends it escaped, and it comes back, is
// listed, found and shown on the question page as typed.
TEST_F(QuestionList, PostedTitleListsSearchesAndShowsAsTyped)
{
    const QString typed = u"两个 词 a<b> & c"_s;
    TProtocolPostQuestion post;
    post.SetTitle(TextToHtml(typed, false));
    post.SetContent(HtmlEncode(u"内容"_s));
    post.SetClassification(59);
    post.SetNickName(Nickname);
    ClientApp->PostQuestion(&post);
    ASSERT_TRUE(
        PumpUntil([&] { return LogLines().contains(u"有新的问题:["_s + typed + u"]"_s); }, 10000));
    QString url;
    const QString verdict = u"提交成功！URL:"_s; // no post dialog is open: the log pane has it
    for (const QString &line : LogLines())
        if (line.startsWith(verdict))
            url = line.mid(verdict.size());
    ASSERT_FALSE(url.isEmpty());

    SideBar(u"全部问题"_s);
    ASSERT_GT(View->model()->rowCount(), 0);
    EXPECT_EQ(Column(0).first(), typed); // the newest
    EXPECT_EQ(Column(4).first(), url);

    Search(u"两个 词"_s);
    EXPECT_EQ(Column(0), QStringList({typed}));
    Search(u"<b> & c"_s);
    EXPECT_EQ(Column(0), QStringList({typed}));

    const QString page = QString::fromUtf8(Server->Get(u"/ask/html/"_s + url).Body);
    EXPECT_TRUE(page.contains(u"<h1>两个 词 a&lt;b&gt; &amp; c</h1>"_s));
    EXPECT_TRUE(page.contains(u"<title>两个 词 a&lt;b&gt; &amp; c - "_s));
}

} // namespace
