// A member's whole journey through the real windows, in order, against a real talvik-server: the
// first start, browsing, posting, answering, sharing, reporting, the password, a lost server, the
// unit finder and the exit. A picture of every step goes to build/journey/, and the time each step
// took is printed at the end.
#include "UiFixture.h"
#include "declseek/IndexExample.h"

#include "client/ClientAppUnit.h"
#include "ui/ufrmAnswerQuestion.h"
#include "ui/ufrmPostQQUser.h"
#include "ui/ufrmPostQuestion.h"
#include "ui/ufrmPostURL.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <cstdio>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Pictures of a window at the moment one of its parts shows: the login dialog's wait panel while
// it connects, and its progress bar while the database downloads.
class TShowPictures : public QObject {
public:
    explicit TShowPictures(std::map<QString, QString> PictureOf) : FPictureOf(std::move(PictureOf))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TShowPictures() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *Watched, QEvent *event) override
    {
        const auto found = FPictureOf.find(Watched->objectName());
        if (event->type() == QEvent::Show && found != FPictureOf.end()) {
            // Taken once the part's texts are set and painted.
            QPointer<QWidget> window = static_cast<QWidget *>(Watched)->window();
            const QString file = found->second;
            QTimer::singleShot(0, this, [window, file] {
                if (window)
                    window->grab().save(file);
            });
        }
        return false;
    }

private:
    std::map<QString, QString> FPictureOf;
};

class Journey : public TWindowTest {
protected:
    void TearDown() override
    {
        std::printf("journey step durations:\n");
        for (const auto &[name, ms] : FSteps)
            std::printf("  %-28s %6lld ms\n", name.toUtf8().constData(), ms);
        TWindowTest::TearDown();
    }

    // Ends the step that is running: its time, and a picture of the window in front.
    void Step(const QString &name)
    {
        FSteps.emplace_back(name, FClock.restart());
        QWidget *front = QApplication::activeModalWidget();
        if (!front)
            front = FMain ? static_cast<QWidget *>(FMain.get()) : nullptr;
        if (!front)
            return;
        const QString dir = qEnvironmentVariable("TALVIK_BIN_DIR") + u"/../journey"_s;
        QDir().mkpath(dir);
        front->grab().save(
            u"%1/%2-%3.png"_s.arg(dir).arg(FSteps.size(), 2, 10, QChar(u'0')).arg(name));
    }

    void SideBar(const QString &group, const QString &item)
    {
        ClickSideBar(FMain.get(), group, item);
    }
    QTableView *List() const { return Find<QTableView>(FMain.get(), u"ListViewQuestion"_s); }
    int Rows() const { return List()->model()->rowCount(); }
    QString Title(int row) const { return List()->model()->index(row, 0).data().toString(); }
    void Search(const QString &keyword)
    {
        auto *edit = Find<QLineEdit>(FMain.get(), u"EdtKeyWord"_s);
        edit->setText(keyword);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void StartAgain(const QString &user, const QString &password)
    {
        FMain.reset();
        LoginTyped(user, password);
        ASSERT_FALSE(FMain->Terminated());
        ASSERT_TRUE(ProfileShown());
        FMain->show();
    }

    QElapsedTimer FClock;
    std::vector<std::pair<QString, qint64>> FSteps;
};

TEST_F(Journey, AMembersDayFromTheFirstStartToTheExit)
{
    // The unit finder beside the program, as the build lays it out. The library keeps a platform
    // layer of its own, so it finds its index beside the running executable, as it does beside
    // OrvanaSystem.
    const QString bin = qEnvironmentVariable("TALVIK_BIN_DIR") + u"/"_s;
    const QString executableDir = QCoreApplication::applicationDirPath() + u"/"_s;
    QFile::copy(bin + u"libDeclSeek.so"_s, FDir->File(u"libDeclSeek.so"_s));
    QDir().mkpath(executableDir + u"Data"_s);
    for (const QString &file : {u"Uses.udl"_s, u"Data/Uses.dat"_s}) {
        QFile::remove(executableDir + file);
        QFile::copy(bin + file, executableDir + file);
    }
    FClock.start();

    // First start, no database yet: the download shows in the login dialog.
    const QString pictures = qEnvironmentVariable("TALVIK_BIN_DIR") + u"/../journey/"_s;
    QDir().mkpath(pictures);
    const TShowPictures loginPictures({{u"PlWait"_s, pictures + u"login-connecting.png"_s},
                                       {u"PBarDownData"_s, pictures + u"login-downloading.png"_s}});
    TShownRecorder shown;
    LoginTyped(u"demo"_s, u"demo123"_s);
    ASSERT_FALSE(FMain->Terminated());
    FMain->show();
    EXPECT_TRUE(shown.Names().contains(u"PBarDownData"_s));
    EXPECT_EQ(LogLines(), QStringList({u"更新数据库成功！"_s, u"登录系统成功！欢迎您！"_s}));
    Step(u"login"_s);

    auto *recommended = Find<TQivPanelWebBrowser>(FMain.get(), u"WebNewTj"_s);
    ASSERT_TRUE(PumpUntil([&] { return !recommended->IsLoading(); }, 20000));
    EXPECT_TRUE(PageText(recommended).contains(u"最新推荐问题"_s));
    Step(u"recommended"_s);

    // "全部问题": page 1, then page 2.
    SideBar(u"GroupQuestion"_s, u"全部问题"_s);
    ASSERT_EQ(Rows(), 100);
    const QString firstOfPage1 = Title(0);
    auto *pages = Find<QComboBox>(FMain.get(), u"CbbPageList"_s);
    ASSERT_GE(pages->count(), 2);
    pages->setFocus();
    QTest::keyClick(pages, Qt::Key_Down);
    ASSERT_TRUE(PumpUntil([&] { return Rows() > 0 && Title(0) != firstOfPage1; }));
    Step(u"all-questions-page-2"_s);

    Search(u"乱码"_s);
    ASSERT_GT(Rows(), 0);
    for (int row = 0; row < Rows(); ++row)
        EXPECT_TRUE(Title(row).contains(u"乱码"_s)) << Title(row).toStdString();
    Step(u"search"_s);

    // A question of one's own: the verdict, its announcement recorded locally, found by a search.
    const QString title = u"旅程 <测试> & 问题"_s;
    Find<QToolButton>(FMain.get(), u"BtnAddQuestion"_s)->click();
    ASSERT_NE(frmPostQuestion, nullptr);
    Find<QLineEdit>(frmPostQuestion, u"edtTitle"_s)->setText(title);
    Find<QPlainTextEdit>(frmPostQuestion, u"mmoContent"_s)->setPlainText(u"怎样读取配置文件？"_s);
    Find<QComboBox>(frmPostQuestion, u"cbbQuestionType"_s)->setCurrentIndex(1);
    FBoxes.Answer(TMsgResult::No); // not now to the browser
    Find<QPushButton>(frmPostQuestion, u"btnPost"_s)->click();
    ASSERT_TRUE(PumpUntil(
        [&] { return FBoxes.Texts().contains(u"恭喜！提交成功啦！是否查看刚才提交的问题？"_s); }));
    ASSERT_TRUE(PumpUntil([&] { return LogLines().contains(u"有新的问题:["_s + title + u"]"_s); }));
    Step(u"post-question"_s);
    frmPostQuestion->close();
    Search(u"旅程"_s);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Title(0), title);

    // Answered beside its page: the reloaded page shows the answer.
    QTest::mousePress(List()->viewport(), Qt::RightButton, {},
                      List()->visualRect(List()->model()->index(0, 0)).center());
    Find<QMenu>(FMain.get(), u"PpMenuQuestion"_s)->hide();
    Find<QAction>(FMain.get(), u"NIAnswer"_s)->trigger();
    TfrmAnswerQuestion *answer = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TfrmAnswerQuestion *>(window))
            answer = form;
    ASSERT_NE(answer, nullptr);
    auto *page = Find<TQivPanelWebBrowser>(answer, u"WebQuestion"_s);
    ASSERT_TRUE(PumpUntil([&] { return !page->IsLoading(); }, 20000));
    const QString answerText = u"用 TIniFile 的 ReadString 就可以了。"_s;
    Find<QPlainTextEdit>(answer, u"MmoContent"_s)->setPlainText(answerText);
    Find<QPushButton>(answer, u"BtnPost"_s)->click();
    ASSERT_TRUE(PumpUntil([&] { return FBoxes.Texts().contains(u"恭喜你！回答成功！"_s); }));
    ASSERT_TRUE(PumpUntil([&] { return !page->IsLoading() && PageText(page).contains(answerText); },
                          20000));
    answer->grab().save(qEnvironmentVariable("TALVIK_BIN_DIR") + u"/../journey/answer.png"_s);
    Step(u"answer"_s);
    answer->close();

    // A shared address: the shared-address page reloads with it.
    SideBar(u"GroupURL"_s, u"全部网址"_s);
    auto *shared = Find<TQivPanelWebBrowser>(FMain.get(), u"WebShareURL"_s);
    ASSERT_TRUE(PumpUntil([&] { return !shared->IsLoading(); }, 20000));
    FDriver.When([] { return frmPostURL && frmPostURL->isVisible(); },
                 [] {
                     Find<QLineEdit>(frmPostURL, u"EdtTitle"_s)->setText(u"旅程分享的网址"_s);
                     Find<QPlainTextEdit>(frmPostURL, u"MmoURL"_s)
                         ->setPlainText(u"http://example.invalid/journey"_s);
                     Find<QPushButton>(frmPostURL, u"btnPost"_s)->click();
                 });
    Find<QToolButton>(FMain.get(), u"BtnCollectURL"_s)->click();
    EXPECT_TRUE(FBoxes.Texts().contains(u"谢谢您的合作,分享URL成功！"_s));
    ASSERT_TRUE(PumpUntil(
        [&] { return !shared->IsLoading() && PageText(shared).contains(u"旅程分享的网址"_s); },
        20000));
    Step(u"share-address"_s);

    // A member may not report: no "提交", the red notice.
    bool refused = false;
    FDriver.When([] { return frmPostQQUser && frmPostQQUser->isVisible(); },
                 [&] {
                     refused = !Find<QPushButton>(frmPostQQUser, u"btnPost"_s)->isVisible()
                               && Find<QLabel>(frmPostQQUser, u"LbPostQQuserInfo"_s)->isVisible();
                     Step(u"report-refused"_s);
                     Find<QPushButton>(frmPostQQUser, u"btnExit"_s)->click();
                 });
    Find<QToolButton>(FMain.get(), u"BtnJuBaoQQ"_s)->click();
    EXPECT_TRUE(refused);

    // A new password, then a fresh start with it.
    ASSERT_TRUE(ChangePassword(u"journey9"_s, u"JOURNEY9"_s));
    StartAgain(u"demo"_s, u"journey9"_s);
    Step(u"new-password"_s);
    ASSERT_EQ(Server->Admin({u"password"_s, u"demo"_s, u"demo123"_s}), 0);

    // A moderator's report is taken.
    StartAgain(u"admin"_s, u"admin123"_s);
    FDriver.When([] { return frmPostQQUser && frmPostQQUser->isVisible(); },
                 [] {
                     Find<QLineEdit>(frmPostQQUser, u"edtQQNum"_s)->setText(u"10001"_s);
                     Find<QLineEdit>(frmPostQQUser, u"edtNickName"_s)->setText(u"刷屏者"_s);
                     Find<QPlainTextEdit>(frmPostQQUser, u"mmoReason"_s)->setPlainText(u"刷屏"_s);
                     Find<QPushButton>(frmPostQQUser, u"btnPost"_s)->click();
                 });
    Find<QToolButton>(FMain.get(), u"BtnJuBaoQQ"_s)->click();
    EXPECT_TRUE(FBoxes.Texts().contains(u"举报成功！谢谢您的配合！"_s));
    Step(u"moderator-report"_s);

    // The unit finder from the tool bar, with a search in it.
    QString found;
    FDriver.When(
        [] {
            for (QWidget *window : QApplication::topLevelWidgets())
                if (window->isVisible() && window->windowTitle() == u"对象所在单元搜索器"_s)
                    return true;
            return false;
        },
        [&] {
            QWidget *finder = QApplication::activeModalWidget();
            for (QWidget *window : QApplication::topLevelWidgets())
                if (window->isVisible() && window->windowTitle() == u"对象所在单元搜索器"_s)
                    finder = window;
            finder->findChild<QLineEdit *>()->setText(IndexExample().KeyWord);
            for (QPushButton *button : finder->findChildren<QPushButton *>())
                if (button->text() == u"搜索"_s)
                    button->click();
            found = finder->findChild<QPlainTextEdit *>()->toPlainText();
            finder->grab().save(qEnvironmentVariable("TALVIK_BIN_DIR")
                                + u"/../journey/unit-finder.png"_s);
            finder->close();
        });
    Find<QToolButton>(FMain.get(), u"BtnDeclSeek"_s)->click(); // returns when the finder closes
    EXPECT_EQ(found, IndexExample().Unit);
    Step(u"unit-finder"_s);

    // The server goes away while logged in: the client says it is finding its way back, and a
    // submit meanwhile keeps its input.
    Server->Stop();
    ASSERT_TRUE(PumpUntil([] { return !ClientApp->Connected(); }));
    EXPECT_TRUE(PumpUntil([this] { return FMain->StatusText(1) == u"正在重新连接服务器……"_s; }))
        << FMain->StatusText(1).toStdString();
    Find<QToolButton>(FMain.get(), u"BtnAddQuestion"_s)->click();
    Find<QLineEdit>(frmPostQuestion, u"edtTitle"_s)->setText(u"断线时的问题"_s);
    Find<QPlainTextEdit>(frmPostQuestion, u"mmoContent"_s)->setPlainText(u"内容"_s);
    Find<QComboBox>(frmPostQuestion, u"cbbQuestionType"_s)->setCurrentIndex(1);
    Find<QPushButton>(frmPostQuestion, u"btnPost"_s)->click();
    EXPECT_EQ(FBoxes.Last().Text, u"无法连接到服务器，请检查网络！"_s);
    EXPECT_EQ(Find<QLineEdit>(frmPostQuestion, u"edtTitle"_s)->text(), u"断线时的问题"_s);
    Step(u"server-lost"_s);
    frmPostQuestion->close();

    // "退出系统" from the tray menu ends the program; every object goes with the window.
    Find<QAction>(FMain.get(), u"mnExitApp"_s)->trigger();
    EXPECT_TRUE(FMain->Terminated());
    FMain.reset();
    EXPECT_EQ(ClientApp, nullptr);
    EXPECT_EQ(frmMain, nullptr);
    Step(u"exit"_s);
}

} // namespace
