#pragma once

#include "platform/core/MessageWindow.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QFileDialog;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QSystemTrayIcon;
class QToolButton;
class QTreeWidget;
class TClientApp;
class TGroupBar;
class TPageControl;
class TQivPanelWebBrowser;
class TQuestionData;

// The main window: creates and owns the client object and the question database object, runs
// the login dialog before it shows, and turns the client object's events into lines in its log
// pane, texts in its status bar, notices in the side bar and questions in the local database. It
// lives in the notification area: minimising hides it, the tray menu brings it back.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget *Parent = nullptr);
    ~TfrmMain() override;

    // True when the login dialog was closed without a login: the program ends without showing
    // this window.
    bool Terminated() const { return FTerminated; }

    void AddLogo(const QString &vLog);
    void DoLoginEvent(int LoginErrorid);
    QString StatusText(int Panel) const; // the text of a status bar panel, 0 to 5

    TQivPanelWebBrowser *WebShareURL = nullptr;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *Watched, QEvent *event) override;

private:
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
    void SaveLog();
    void ExitApp();

    std::unique_ptr<TQuestionData> FQuestionData;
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
    QWidget *TsAllQuestion = nullptr;
    QWidget *TsShareFileList = nullptr;
    QWidget *TsShareURLList = nullptr;
    TQivPanelWebBrowser *WebNewTj = nullptr;
    TQivPanelWebBrowser *WebShareFile = nullptr;
    QTreeWidget *ListViewShareFileTask = nullptr;

    QPlainTextEdit *MmoLogos = nullptr;
    QMenu *PpLogMenu = nullptr;
    QFileDialog *SaveDlgLog = nullptr;
    QLabel *FStatusPanels[6] = {};

    QSystemTrayIcon *TrayIcon = nullptr;
    QMenu *PpMenuTray = nullptr;
    QAction *mnOpenQiv = nullptr;
    QAction *mnPostQuestion = nullptr;
    QAction *mnPostFile = nullptr;
    QAction *mnPostURL = nullptr;
    QAction *mnOpenMainForm = nullptr;
    QAction *mnRegUser = nullptr;
    QAction *mnExitApp = nullptr;
    qint64 FLastTrayClick = 0; // some trays send two clicks instead of a double-click

    bool FTerminated = false;
};

// The main window while it exists.
extern TfrmMain *frmMain;

// "Talvik问答知识库系统---Http://" and the community site's host: the caption of plain messages.
QString ApplicationTitle();
