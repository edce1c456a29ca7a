#pragma once

#include "platform/core/MessageWindow.h"
#include "ui/uDialogKit.h"
#include "ui/uQuestionList.h"

#include <QMainWindow>

#include <memory>

class QFileDialog;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTableWidget;
class QToolButton;
class TClientApp;
class TFileTaskManage;
class TGroupBar;
class TPageControl;
class TQivPanelWebBrowser;
class TQuestionData;
class TTrayIcon;

// The main window: creates and owns the question database object, the transfer task manager and
// the client object, runs the login dialog before it shows, and turns the client object's events
// into lines in its log pane, texts in its status bar, notices in the side bar and questions in
// the local database. Its tab "问题列表" is a TQuestionTab over that database. It lives in the notification area where there is one: minimising hides it
// there, and the tray menu brings it back; without a tray it minimises as any window does.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget *Parent = nullptr);
    ~TfrmMain() override;

    // True when the login dialog was closed without a login: the program ends without showing
    // this window.
    bool Terminated() const { return FTerminated; }

    void AddLogo(const QString &vLog);
    // Ends the program at once ("退出系统"), also before the login, while its dialog is open.
    void ExitApp();
    // A second start asks for the program: the login dialog while it is open, else this window
    // once logged in, restored and in front.
    void BringToFront();
    void DoLoginEvent(int LoginErrorid);
    void DoReLoginEvent(int LoginErrorid);
    QString StatusText(int Panel) const; // the text of a status bar panel, 0 to 5

    // The question tab's
    TQuestionShowType QuestionShowType() const;
    int DataCount() const;
    int PageCount() const;
    void RefreshQuestionList();
    void ClearQuestionList();
    bool GetSelectedQuestion(QString &Title, QString &URL, int &QuestionID) const;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *Watched, QEvent *event) override;

private:
    void CreateContents(); // the window's controls, made once
    void CreateToolBar();
    void CreateCenter();
    QWidget *CreateSideBar();
    void CreatePages();
    QWidget *CreateLogGroup();
    void CreateStatusBar();
    void CreateTray();
    void SubscribeClientEvents();

    void WndProc(TMessage &Message);
    void UpdateQuestionData();
    void NoticeEvent(int NoticeType, const QString &Content);
    void ShowPage(QWidget *Page);
    void CloseActivePage();
    void OpenDeclSeek();
    void ShowUploadClosed();
    void OpenMainForm();
    void HideInTray();
    void SaveLog();
    void SetStatus(int Panel, const QString &Text);
    TLogSink LogSink();

    std::unique_ptr<TQuestionData> FQuestionData;
    std::unique_ptr<TFileTaskManage> FFileTaskManage;
    std::unique_ptr<TClientApp> FClientApp;
    std::unique_ptr<MessageWindow> FMessageWindow;

    QToolButton *BtnAddQuestion = nullptr;
    QToolButton *BtnPostShareFile = nullptr;
    QToolButton *BtnCollectURL = nullptr;
    QToolButton *BtnDeclSeek = nullptr;
    QToolButton *BtnJuBaoQQ = nullptr;
    QToolButton *BtnSystemSet = nullptr;
    QToolButton *BtnQQBackList = nullptr;
    QToolButton *BtnSendIdea = nullptr;

    QSplitter *CenterSplitter = nullptr;
    QSplitter *SplRightBack = nullptr;
    TGroupBar *LeftGroupBar = nullptr;
    QListWidget *GroupQuestion = nullptr;
    TQivPanelWebBrowser *WebNotice = nullptr;

    TPageControl *CenterPageControl = nullptr;
    QWidget *TsNewTjQuestion = nullptr;
    TQuestionTab *TsAllQuestion = nullptr;
    QWidget *TsShareFileList = nullptr;
    QWidget *TsShareURLList = nullptr;
    TQivPanelWebBrowser *WebNewTj = nullptr;
    TQivPanelWebBrowser *WebShareURL = nullptr;
    TQivPanelWebBrowser *WebShareFile = nullptr;
    QTableWidget *ListViewShareFileTask = nullptr;

    QPlainTextEdit *MmoLogos = nullptr;
    QMenu *PpLogMenu = nullptr;
    QFileDialog *SaveDlgLog = nullptr;
    QLabel *FStatusPanels[6] = {};

    TTrayIcon *FTray = nullptr;
    bool FInTray = false;     // minimised and hidden: only the tray brings the window back
    bool FComingBack = false; // asked to show, not on the screen yet

    bool FTerminated = false;
};

// The main window while it exists.
extern TfrmMain *frmMain;

// "Talvik问答知识库系统---Http://" and the community site's host: the caption of plain messages.
QString ApplicationTitle();
