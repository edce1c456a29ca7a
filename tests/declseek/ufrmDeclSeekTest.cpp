/*
 * Drives the TfrmDeclSeek window through its widgets: layout and captions, searches against a
 * fixture database, refusal of blank keywords, errors from a missing or broken index, the link
 * label, and freeing the window on close. ProgramDir points at the fixture directory before the
 * form is made, so the form works on the files the fixture writes. Recorders catch message boxes
 * and shell opens. The box hook notes whether the search controls were enabled while a box showed,
 * which shows that a search disables them and that they come back afterwards.
 */
#include "DeclSeekFixture.h"

#include "declseek/ufrmDeclSeek.h"
#include "platform/core/ProgramDir.h"
#include "support/HookRecorders.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Walks the focus chain from a widget to the next visible widget that takes Tab focus, which is
// where a Tab press would land; it returns nullptr if the chain comes back round to the start
// without finding one.
QWidget *NextTabStop(QWidget *from)
{
    for (QWidget *next = from->nextInFocusChain(); next != from; next = next->nextInFocusChain())
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible())
            return next;
    return nullptr;
}

class ufrmDeclSeekTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This is set before the form exists, because the link test rebuilds the form to make it
        // read Config.dat again.
        ProgramDir::SetOverride(Fixture.Dir.path());
        Boxes.OnShow([this](const TMessageBoxCall &) {
            // This runs while a box is showing, so it sees the controls as they were in the middle
            // of a search.
            ControlsEnabledAtBox = Form->btnSearch->isEnabled() || Form->EdtKeyWord->isEnabled();
        });
        // Form is a QPointer, so the closing test can see it become null after deferred deletion,
        // and the delete in TearDown then does nothing.
        Form = new TfrmDeclSeek;
        Form->show();
    }

    void TearDown() override
    {
        delete Form;
        ProgramDir::SetOverride({});
    }

    // Sets the keyword and the type index, then clicks, so every search goes through the button's
    // handler.
    void Search(const QString &keyWord, int type = 0)
    {
        Form->EdtKeyWord->setText(keyWord);
        Form->CbbType->setCurrentIndex(type);
        QTest::mouseClick(Form->btnSearch, Qt::LeftButton);
    }

    bool AllControlsEnabled() const
    {
        const QList<QWidget *> controls{Form->LbKeyWord, Form->EdtKeyWord, Form->LbType,
                                        Form->CbbType,   Form->mmoResult,  Form->btnSearch};
        return std::all_of(controls.begin(), controls.end(),
                           [](QWidget *c) { return c->isEnabled(); });
    }

    TDeclSeekFixture Fixture;
    QPointer<TfrmDeclSeek> Form;
    // Boxes answer OK at once, so a modal box never holds the test.
    TMessageBoxRecorder Boxes{TMsgResult::OK};
    TShellRecorder Opened;
    bool ControlsEnabledAtBox = true;
};

TEST_F(ufrmDeclSeekTest, WindowIsLaidOutAsDesigned)
{
    EXPECT_EQ(Form->objectName(), u"frmDeclSeek"_s);
    EXPECT_EQ(Form->windowTitle(), u"对象所在单元搜索器"_s);
    EXPECT_EQ(Form->size(), QSize(386, 264));
    // Equal minimum and maximum sizes keep the window at a fixed size.
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
    EXPECT_FALSE(Form->windowFlags()
                 & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(Form->testAttribute(Qt::WA_DeleteOnClose));

    EXPECT_EQ(Form->LbKeyWord->text(), u"关键词："_s);
    EXPECT_EQ(Form->LbType->text(), u"类型："_s);
    EXPECT_EQ(Form->EdtKeyWord->width(), 138);
    EXPECT_TRUE(Form->EdtKeyWord->text().isEmpty());
    EXPECT_EQ(Form->CbbType->width(), 80);
    EXPECT_FALSE(Form->CbbType->isEditable());
    ASSERT_EQ(Form->CbbType->count(), 4);
    const QStringList entries{u"全部"_s, u"类或记录"_s, u"函数"_s, u"过程"_s};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Form->CbbType->itemText(i), entries[i]);
    EXPECT_EQ(Form->CbbType->currentIndex(), 0);
    EXPECT_EQ(Form->btnSearch->text(), u"搜索"_s);
    EXPECT_EQ(Form->RzGroupBox->title(), u"可能所在的单元"_s);
    EXPECT_EQ(Form->RzGroupBox->size(), QSize(375, 186));
    EXPECT_EQ(Form->mmoResult->parentWidget(), Form->RzGroupBox);
    EXPECT_TRUE(Form->mmoResult->isReadOnly());
    // The result box takes the tooltip background colour.
    EXPECT_EQ(Form->mmoResult->palette().color(QPalette::Base),
              Form->palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(Form->BtnCreateData->text(), u"生成"_s);
    EXPECT_FALSE(Form->BtnCreateData->isVisible());
    EXPECT_FALSE(Form->ProgressBar1->isVisible());
    EXPECT_EQ(Form->LbURL->text(), u"Talvik http://127.0.0.1:24681/"_s); // no "Config.dat"
    EXPECT_TRUE(Form->LbURL->font().underline());
    EXPECT_EQ(Form->LbURL->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_EQ(Form->LbURL->cursor().shape(), Qt::PointingHandCursor);
    // Tab order runs from the form to the keyword, then to the type box, then to the search
    // button.
    EXPECT_EQ(NextTabStop(Form), Form->EdtKeyWord);
    EXPECT_EQ(NextTabStop(Form->EdtKeyWord), Form->CbbType);
    EXPECT_EQ(NextTabStop(Form->CbbType), Form->btnSearch);
}

TEST_F(ufrmDeclSeekTest, SearchListsTheUnitsOrSaysNoneWasFound)
{
    // The database file is written and its connection closed, so the form opens its own.
    Fixture.Build(u"test-form-build"_s).close();
    DataLink::Close(u"test-form-build"_s);
    // The keyword is trimmed before the search (" TAlpha " still finds Alpha and Beta), units are
    // joined by newlines, and a miss shows a fixed message instead of an empty list.
    const struct {
        QString KeyWord;
        int Type;
        QString Result;
    } cases[] = {
        {u"  TAlpha "_s, 1, u"Alpha\nBeta"_s}, {u"Compute"_s, 0, u"Alpha\nGamma"_s},
        {u"GetValue"_s, 2, u"Gamma"_s},        {u"Reset"_s, 2, u"没有找到！可能是自定义的！"_s},
        {u"_AddRef"_s, 3, u"Alpha"_s},
    };
    for (const auto &c : cases) {
        Search(c.KeyWord, c.Type);
        EXPECT_EQ(Form->mmoResult->toPlainText(), c.Result) << c.KeyWord.toStdString();
    }
    // No search in these cases raised a box.
    EXPECT_TRUE(Boxes.Empty());
    EXPECT_TRUE(AllControlsEnabled());
}

TEST_F(ufrmDeclSeekTest, ABlankKeyWordIsRefused)
{
    // A null keyword, spaces only, and mixed whitespace are each refused with one error box, and
    // no search runs.
    for (const QString &keyWord : {QString(), u"   "_s, u" \t\r\n "_s}) {
        Boxes.Clear();
        Form->mmoResult->setPlainText(u"earlier"_s);
        Search(keyWord);
        ASSERT_EQ(Boxes.Calls().size(), 1u);
        EXPECT_EQ(Boxes.Last().Text, u"请输入搜索的关键词！"_s);
        EXPECT_EQ(Boxes.Last().Caption, u"提示"_s);
        EXPECT_EQ(Boxes.Last().Icon, TMsgIcon::Error);
        EXPECT_EQ(Form->mmoResult->toPlainText(), u"earlier"_s); // nothing was searched
        EXPECT_TRUE(AllControlsEnabled());
    }
}

TEST_F(ufrmDeclSeekTest, AMissingOrBrokenIndexIsReportedAndTheControlsComeBack)
{
    // A missing file and a file without the index table each end in one error box whose text
    // follows a fixed first line.
    const struct {
        const char *Case;
        bool DatabaseFile;
    } cases[] = {{"no database file", false}, {"no index table", true}};
    for (const auto &c : cases) {
        QFile::remove(Fixture.DatabaseFile());
        if (c.DatabaseFile) {
            // The table-less file is made through another connection, which is closed before the
            // search so that the form meets the file alone.
            QSqlQuery other(DataLink::OpenFile(Fixture.DatabaseFile(), u"test-other"_s, true));
            ASSERT_TRUE(other.exec(u"CREATE TABLE Other(x)"_s));
        }
        DataLink::Close(u"test-other"_s);
        Boxes.Clear();
        Search(u"TAlpha"_s);
        ASSERT_EQ(Boxes.Calls().size(), 1u) << c.Case;
        EXPECT_TRUE(Boxes.Last().Text.startsWith(u"出现了错误！\n"_s))
            << Boxes.Last().Text.toStdString();
        EXPECT_GT(Boxes.Last().Text.size(), 7) << c.Case; // the error text follows
        // The controls were off while the box showed and are back on after it.
        EXPECT_FALSE(ControlsEnabledAtBox) << c.Case;
        EXPECT_TRUE(AllControlsEnabled()) << c.Case;
        EXPECT_TRUE(Form->mmoResult->toPlainText().isEmpty()) << c.Case;
    }
}

TEST_F(ufrmDeclSeekTest, TheLinkShowsAndOpensTheSiteTheHostsSettingsName)
{
    QFile config(Fixture.Dir.filePath(u"Config.dat"_s));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[Server]\r\nPort=24680\r\n[Web]\r\nMainWebURL=http://ask.example.test/\r\n");
    config.close();
    // The form is rebuilt so that it reads the new Config.dat.
    delete Form;
    Form = new TfrmDeclSeek;
    EXPECT_EQ(Form->LbURL->text(), u"Talvik http://ask.example.test/"_s);
    QTest::mouseClick(Form->LbURL, Qt::LeftButton);
    EXPECT_EQ(Opened.Addresses(), QStringList{u"http://ask.example.test/"_s});
}

TEST_F(ufrmDeclSeekTest, ClosingFreesTheWindow)
{
    Form->close();
    // WA_DeleteOnClose only schedules deletion, and handling the posted deferred deletes carries
    // it out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Form.isNull());
}

// With TALVIK_SCREENSHOT set, saves the window with a result list there (run under xvfb-run).
TEST_F(ufrmDeclSeekTest, Screenshot)
{
    const QString target = qEnvironmentVariable("TALVIK_SCREENSHOT");
    if (target.isEmpty())
        GTEST_SKIP() << "set TALVIK_SCREENSHOT to a PNG file name";
    Fixture.Build(u"test-form-shot"_s, 2).close();
    DataLink::Close(u"test-form-shot"_s);
    Search(u"Compute"_s);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    // The short wait after exposure gives the window time to paint before it is grabbed.
    QTest::qWait(200);
    EXPECT_TRUE(Form->grab().save(target));
}

} // namespace
