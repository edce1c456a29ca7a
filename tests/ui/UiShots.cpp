// ui_shots OUTDIR: pictures of the question list tab, a search, the wait window over the main window
// and the task list with two tasks, taken with QWidget::grab() from the real main window logged in
// to a talvik-server of its own. Run it on a display (xvfb-run) to see what a member sees.
#include "UiTestSupport.h"

#include "platform/gui/WebView.h"
#include "server/ServerHarness.h"
#include "support/TestSupport.h"
#include "ui/UiFonts.h"
#include "ui/uFileTaskManage.h"
#include "ui/ufrmLogin.h"
#include "ui/ufrmMain.h"
#include "ui/ufrmPostQuestion.h"
#include "ui/ufrmWaitForm.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The wait window grabbed with the main window under it, the first time one shows.
class TCoverShot : public QObject {
public:
    // Filtering on the application makes every object's events pass through eventFilter while the
    // shot lives.
    explicit TCoverShot(QString file) : FFile(std::move(file))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TCoverShot() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *Watched, QEvent *event) override
    {
        // FTaken limits the grab to the first wait window shown, even if more show later.
        if (event->type() == QEvent::Show && qobject_cast<TfrmWaitForm *>(Watched) && !FTaken) {
            FTaken = true;
            // Queued, the grab runs after this Show event has been dispatched, when the event loop
            // comes back to it. The picture is of frmMain, the global main window, not of the
            // watched form.
            QMetaObject::invokeMethod(
                this, [this] { frmMain->grab().save(FFile); }, Qt::QueuedConnection);
        }
        // Returning false lets the Show event reach the wait window as usual.
        return false;
    }

private:
    QString FFile;
    bool FTaken = false;
};

void Settle()
{
    // The condition is never true, so this pumps events for the whole 300 timeout, giving layouts,
    // loads and painting time before a grab.
    PumpUntil([] { return false; }, 300);
}

} // namespace

int main(int argc, char **argv)
{
    PrepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutes();
    // Exit code 2 marks a usage error, 1 a failed login.
    if (argc < 2) {
        std::fprintf(stderr, "usage: ui_shots OUTDIR\n");
        return 2;
    }
    // The trailing slash lets each picture's name be appended directly.
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
    QDir().mkpath(out);

    TServerProcess server;
    TTempProgramDir dir;
    dir.Write(u"Config.dat"_s, CommunityConfig(server.MessagePort(), server.HttpPort()));
    // The data link names Data/DataFile.dat as the SQLite question database of the program
    // directory.
    dir.Write(u"QuestionData.udl"_s,
              "[oledb]\r\nProvider=SQLite;Data Source=Data/DataFile.dat\r\n");
    TUiDriver driver;
    // Building the main window runs the login dialog, which the driver's queued step answers with
    // demo/demo123.
    const std::unique_ptr<TfrmMain> session = StartSession(driver, u"demo"_s, u"demo123"_s);
    // A refused login leaves no window worth picturing.
    if (session->Terminated())
        return 1;
    TfrmMain &main = *session;
    main.resize(1280, 860);
    main.show();
    Settle();

    {
        // The scope confines the filter to the question-list click, so later wait windows are not
        // grabbed.
        TCoverShot cover(out + u"wait-window.png"_s);
        ClickSideBar(&main, u"GroupQuestion"_s, u"全部问题"_s);
        Settle();
    }
    main.grab().save(out + u"question-list.png"_s);

    auto *keyword = main.findChild<QLineEdit *>(u"EdtKeyWord"_s);
    keyword->setText(u"线程"_s);
    QTest::keyClick(keyword, Qt::Key_Return);
    Settle();
    main.grab().save(out + u"search.png"_s);

    auto *tabs = main.findChild<QTabWidget *>(u"CenterPageControl"_s);
    auto *page = main.findChild<QWidget *>(u"TsShareFileList"_s);
    // The task list tab is made visible first, since setCurrentWidget cannot show a hidden tab.
    tabs->setTabVisible(tabs->indexOf(page), true);
    tabs->setCurrentWidget(page);
    // Two sample rows: a download at 45 percent and an upload at 100 percent, with different sizes
    // and elapsed times.
    const struct {
        const char16_t *Caption;
        int Size;
        TTaskType Type;
        int Progress;
        int UseTime;
    } tasks[] = {{u"Delphi7 控件安装包.zip", 20480, Ty_Down, 45, 3725},
                 {u"TClientDataSet 排序示例工程（附数据库和说明文档）.rar", 512, Ty_Up, 100, 58}};
    for (const auto &t : tasks) {
        auto task = std::make_unique<TTaskItem>();
        task->SetCaption(QString::fromUtf16(t.Caption));
        task->SetFileSize(t.Size);
        task->SetTaskType(t.Type);
        task->SetProgress(t.Progress);
        task->SetStartTime(u"2024-05-01 10:00:00"_s);
        task->SetUseTime(t.UseTime);
        // AddTask takes the task by unique_ptr, so FileTaskManage owns it from here on.
        FileTaskManage->AddTask(std::move(task));
    }
    auto *list = main.findChild<QTableWidget *>(u"ListViewShareFileTask"_s);
    list->setFocus();
    // Row 1 is the second task. Focus is given first so the selection is drawn as in a focused
    // list.
    list->selectRow(1);
    Settle();
    main.grab().save(out + u"task-list.png"_s);

    // The dialogs of the tool bar, each pictured as it opens and then closed.
    for (const QString &button :
         {u"BtnAddQuestion"_s, u"BtnCollectURL"_s, u"BtnJuBaoQQ"_s, u"BtnSystemSet"_s}) {
        // The step is ready once either a modal dialog is active or frmPostQuestion exists. When
        // no modal dialog is active, the frmPostQuestion window is the one pictured.
        driver.When([] { return QApplication::activeModalWidget() || frmPostQuestion; },
                    [&] {
                        QWidget *dialog = QApplication::activeModalWidget();
                        if (!dialog)
                            dialog = frmPostQuestion;
                        Settle();
                        // Each picture is named after the dialog's object name, so the loop needs
                        // no list of file names.
                        dialog->grab().save(out + dialog->objectName() + u".png"_s);
                        // Closing ends the dialog's modal loop, letting the click() below return.
                        dialog->close();
                    });
        // click() can block inside the dialog's modal loop. The driver's timer still fires there
        // and runs the step queued above.
        Find<QToolButton>(&main, button)->click();
        // Waits until the step has run before the next button, so each step pictures the dialog of
        // its own button.
        PumpUntil([&] { return driver.Done(); });
    }
    // The absolute output directory goes to stdout so a caller can find the pictures.
    std::printf("%s\n", qPrintable(out));
    return 0;
}
