/*
 * The main window: it owns the question data, the client object and the message window, subscribes
 * to the client's events, runs the login dialog from its constructor and builds its contents
 * lazily. CreateContents builds the tool bar, centre, status bar and tray once, guarded by
 * CenterSplitter, and every path that writes into the window calls it first. Client events come as
 * callbacks set in SubscribeClientEvents and as download messages through WndProc; a successful
 * login closes the dialog and enables the tray items. Minimising hides the window in the tray
 * where one exists, and an application-wide event filter swallows right clicks on three browsers
 * and schedules the contents once the login dialog is exposed.
 */
#include "ui/ufrmMain.h"

#include "base/LogUnit.h"
#include "client/ClientAppUnit.h"
#include "data/HttpDownThreadUnit.h"
#include "data/uPathInfo.h"
#include "data/uQuestionData.h"
#include "platform/core/Clock.h"
#include "platform/core/FileLocations.h"
#include "platform/core/LibraryFileName.h"
#include "platform/core/MessageBox.h"
#include "platform/gui/DllForm.h"
#include "protocol/JsonDataUnit.h"
#include "protocol/MeInfoUnit.h"
#include "protocol/ProtocolPostQuestionUnit.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/uDialogKit.h"
#include "ui/uFileTaskManage.h"
#include "ui/uGroupBar.h"
#include "ui/uPageControl.h"
#include "ui/uQuestionList.h"
#include "ui/uToolIcons.h"
#include "ui/uTrayIcon.h"
#include "ui/ufrmAnswerQuestion.h"
#include "ui/ufrmChagePwd.h"
#include "ui/ufrmLogin.h"
#include "ui/ufrmPostQQUser.h"
#include "ui/ufrmPostQuestion.h"
#include "ui/ufrmPostURL.h"
#include "ui/ufrmWaitForm.h"
#include "web/PubFuns.h"
#include "web/WebURLUnit.h"
#include "web/uQivPanelWebBrowser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLibrary>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextStream>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <exception>

using namespace Qt::StringLiterals;

TfrmMain *frmMain = nullptr;

namespace {

constexpr int SidePaneWidth = 190;
constexpr int PageShare = 85; // percent of the right pane's height above the log group

QString Caption()
{
    // The window caption uses the whole main address; ApplicationTitle below uses only its host.
    return u"Talvik问答知识库系统---"_s + ClientApp->WebURL->MainWebURL() + u"  测试版V1.0"_s;
}

// Each panel is a sunken label of fixed width, appended to the bar from left to right.
QLabel *StatusPanel(QStatusBar *bar, int width, const QString &text)
{
    auto *label = new QLabel(text, bar);
    label->setFixedWidth(width);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    bar->addWidget(label);
    return label;
}

// Gives page a layout without margins holding content, which moves content into page, and returns
// page so the call can be assigned.
QWidget *Filled(QWidget *page, QWidget *content)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return page;
}

} // namespace

QString ApplicationTitle()
{
    // Works without a client object too: the address is then empty and the title ends with the
    // bare prefix.
    const QUrl site(ClientApp ? ClientApp->WebURL->MainWebURL() : QString());
    return u"Talvik问答知识库系统---Http://"_s + site.host();
}

TfrmMain::TfrmMain(QWidget *Parent) : QMainWindow(Parent)
{
    // Set first, since the login and client routines reach the window through the global while the
    // constructor runs.
    frmMain = this;
    setObjectName(u"frmMain"_s);
    setFont(DesignFont(u"Tahoma"_s, 11));
    setMinimumSize(950, 680);
    resize(945, 685);
    setWindowIcon(ProgramIcon());

    FQuestionData = std::make_unique<TQuestionData>();
    // The global points into the owned object; the destructor clears it before freeing the object.
    QuestionData = FQuestionData.get();
    FQuestionData->SetDataFileName(PathInfo->QuestionDataFile());

    FClientApp = std::make_unique<TClientApp>();
    ClientApp = FClientApp.get();
    // The message window forwards each message to WndProc; its handle lets the client object post
    // the download messages.
    FMessageWindow = std::make_unique<MessageWindow>([this](TMessage &m) { WndProc(m); });
    FClientApp->SetMainFormHandle(FMessageWindow->Handle());
    // Subscribed before the login starts, because the login's verdict comes through these
    // callbacks.
    SubscribeClientEvents();
    setWindowTitle(Caption());

    // Installed before the login so the dialog's first Expose event is seen by eventFilter.
    qApp->installEventFilter(this);
    // The login dialog comes first: the window's contents are made once the dialog is on the
    // screen, or earlier when something is to be written into them (CreateContents is called by
    // whatever writes: the log, the status bar, a notice, the login's verdict).
    // "退出系统" or a termination signal may come before the dialog exists or after it closed.
    if (!FTerminated && !ShowLoginForm())
        FTerminated = true;
    if (!FTerminated) // a program that ends now shows nothing more
        CreateContents();
}

void TfrmMain::CreateContents()
{
    if (CenterSplitter)
        return;
    CreateToolBar();
    CreateCenter();
    CreateStatusBar();
    CreateTray();

    // Only "最新推荐问题" shows until a command brings another page back.
    CenterPageControl->setCurrentIndex(0);
    // Tabs 1 to 3 start hidden; ShowPage makes one visible again.
    for (int index = 1; index < CenterPageControl->count(); ++index)
        CenterPageControl->setTabVisible(index, false);
    WebNotice->Navigate(u"about:blank"_s);

    // Made last, after CreateCenter has built the table it draws into.
    FFileTaskManage = std::make_unique<TFileTaskManage>(ListViewShareFileTask);
    FileTaskManage = FFileTaskManage.get();
}

TfrmMain::~TfrmMain()
{
    // The filter goes first, so no event reaches the window while its members are being freed.
    qApp->removeEventFilter(this);
    FileTaskManage = nullptr;
    FFileTaskManage.reset();
    // A download still running would post to a window and log to a directory about to go.
    THttpDownThread::CancelAll();
    // Freed after the downloads are cancelled, so none of them posts to a handle that is gone.
    FMessageWindow.reset();
    QuestionData = nullptr;
    FQuestionData.reset();
    // The global is cleared before the client object is freed.
    ClientApp = nullptr;
    FClientApp.reset();
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::CreateToolBar()
{
    auto *TopPanel = new QToolBar(this);
    TopPanel->setObjectName(u"TopPanel"_s);
    TopPanel->setMovable(false);
    TopPanel->setFloatable(false);
    TopPanel->setFixedHeight(71);
    TopPanel->setIconSize(QSize(32, 32));
    TopPanel->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, TopPanel);

    // Each button shows a drawn tile with its text under it at a fixed 64 by 64 pixels; handler
    // may be any callable and is connected to clicked.
    const auto button = [&](const QString &name, const QString &text, const QString &glyph,
                            const QColor &color, auto handler) {
        auto *b = new QToolButton(TopPanel);
        b->setObjectName(name);
        b->setText(text);
        b->setIcon(TileIcon(glyph, color));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setFixedSize(64, 64);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QToolButton::clicked, this, handler);
        TopPanel->addWidget(b);
        return b;
    };
    // The handlers read TsAllQuestion and WebShareURL only when clicked; both are made later by
    // CreatePages.
    BtnAddQuestion = button(u"BtnAddQuestion"_s, u"提交问题"_s, u"问"_s, UiStyle::PostQuestionTile,
                            [this] { ShowPostQuestionForm(TsAllQuestion->QuestionTypes()); });
    BtnPostShareFile = button(u"BtnPostShareFile"_s, u"上传资源"_s, u"传"_s, UiStyle::UploadTile,
                              [this] { ShowUploadClosed(); });
    BtnCollectURL = button(u"BtnCollectURL"_s, u"添加网址"_s, u"网"_s, UiStyle::ShareURLTile,
                           [this] { ShowPostURLForm(WebShareURL); });
    TopPanel->addSeparator();
    BtnDeclSeek = button(u"BtnDeclSeek"_s, u"Uses搜索器"_s, u"搜"_s, UiStyle::DeclSeekTile,
                         [this] { OpenDeclSeek(); });
    // Whether the member is a manager is read at each click, from the client object's current
    // MeInfo.
    BtnJuBaoQQ = button(u"BtnJuBaoQQ"_s, u"和谐群成员"_s, u"群"_s, UiStyle::ReportTile,
                        [this] { ShowPostQQUserForm(FClientApp->MeInfo->IsManage()); });
    BtnSystemSet = button(u"BtnSystemSet"_s, u"更改密码"_s, u"密"_s, UiStyle::PasswordTile,
                          [] { ShowChagePwdForm(); });
    TopPanel->addSeparator();
    BtnQQBackList = button(u"BtnQQBackList"_s, u"群黑名单"_s, u"黑"_s, UiStyle::BlackListTile,
                           [] { ClientApp->ShowQQBackList(); });
    BtnSendIdea = button(u"BtnSendIdea"_s, u"意见反馈"_s, u"信"_s, UiStyle::IdeaTile,
                         [] { ClientApp->SendIdea(); });
}

void TfrmMain::CreateCenter()
{
    CenterSplitter = new QSplitter(Qt::Horizontal, this);
    CenterSplitter->setObjectName(u"CenterSplitter"_s);
    CenterSplitter->setHandleWidth(2);
    CenterSplitter->setChildrenCollapsible(false);
    CenterSplitter->addWidget(CreateSideBar());

    SplRightBack = new QSplitter(Qt::Vertical, CenterSplitter);
    SplRightBack->setObjectName(u"SplRightBack"_s);
    SplRightBack->setHandleWidth(2);
    SplRightBack->setChildrenCollapsible(false);
    // CreatePages connects a signal to BtnAddQuestion, so the tool bar has to exist first, as
    // CreateContents makes sure.
    CreatePages();
    SplRightBack->addWidget(CenterPageControl);
    SplRightBack->addWidget(CreateLogGroup());
    // The shares stay 85 % / 15 % of the height when the window is resized.
    SplRightBack->setStretchFactor(0, PageShare);
    SplRightBack->setStretchFactor(1, 100 - PageShare);
    // Initial sizes 850 and 150, which the splitter scales to the real height while keeping the
    // ratio.
    SplRightBack->setSizes({PageShare * 10, (100 - PageShare) * 10});
    CenterSplitter->addWidget(SplRightBack);
    CenterSplitter->setStretchFactor(0, 0);
    CenterSplitter->setStretchFactor(1, 1);
    // The side pane starts 190 pixels wide and, with stretch 0, keeps that width as the window is
    // resized.
    CenterSplitter->setSizes({SidePaneWidth, width() - SidePaneWidth});
    setCentralWidget(CenterSplitter);
}

QWidget *TfrmMain::CreateSideBar()
{
    LeftGroupBar = new TGroupBar(this);
    LeftGroupBar->setObjectName(u"LeftGroupBar"_s);
    LeftGroupBar->setMinimumWidth(120);

    WebNotice = new TQivPanelWebBrowser;
    WebNotice->setObjectName(u"WebNotice"_s);
    WebNotice->SetIs3D(false);
    WebNotice->SetIsScroll(false);
    // The notice browser keeps 165 pixels, without scroll bars.
    WebNotice->setFixedHeight(165);
    LeftGroupBar->AddGroup(u"NoticeGroup"_s, u"系统公告"_s, WebNotice);

    const auto item = [this](const QString &text, auto handler) {
        auto *action = new QAction(text, LeftGroupBar);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // The items read CenterPageControl and the pages only when triggered, after CreatePages has
    // made them.
    GroupQuestion = LeftGroupBar->AddItemGroup(
        u"GroupQuestion"_s, u"问题分享"_s,
        {item(u"最新推荐"_s, [this] { CenterPageControl->setCurrentWidget(TsNewTjQuestion); }),
         item(u"我的提问"_s,
              [this] {
                  ShowPage(TsAllQuestion);
                  TsAllQuestion->BtnMyQuestionClick();
              }),
         item(u"全部问题"_s,
              [this] {
                  ShowPage(TsAllQuestion);
                  TsAllQuestion->BtnAllDataClick();
              }),
         item(u"提交问题"_s, [this] { BtnAddQuestion->click(); })});
    // Both items of this group click BtnPostShareFile, which only shows the notice that uploading
    // is closed.
    LeftGroupBar->AddItemGroup(u"GroupFileShare"_s, u"资源分享"_s,
                               {item(u"全部资源"_s, [this] { BtnPostShareFile->click(); }),
                                item(u"上传资源"_s, [this] { BtnPostShareFile->click(); })});
    LeftGroupBar->AddItemGroup(u"GroupURL"_s, u"网址分享"_s,
                               {item(u"全部网址"_s,
                                     [this] {
                                         ShowPage(TsShareURLList);
                                         WebShareURL->Navigate(ClientApp->WebURL->URLShare());
                                     }),
                                item(u"提交网址"_s, [this] { BtnCollectURL->click(); })});
    LeftGroupBar->SelectItem(GroupQuestion, 0);
    return LeftGroupBar;
}

void TfrmMain::CreatePages()
{
    CenterPageControl = new TPageControl(this);
    CenterPageControl->setObjectName(u"CenterPageControl"_s);
    // The close button of a tab closes the active page, not necessarily the one whose button was
    // pressed.
    connect(CenterPageControl, &TPageControl::CloseClick, this, [this] { CloseActivePage(); });

    const auto page = [this](const QString &name) {
        auto *p = new QWidget(CenterPageControl);
        p->setObjectName(name);
        return p;
    };
    const auto web = [](const QString &name) {
        auto *w = new TQivPanelWebBrowser;
        w->setObjectName(name);
        w->SetIs3D(false);
        return w;
    };

    TsNewTjQuestion = Filled(page(u"TsNewTjQuestion"_s), WebNewTj = web(u"WebNewTj"_s));
    TsAllQuestion = new TQuestionTab(
        *FQuestionData, [this] { return FClientApp->MeInfo->NickName(); }, CenterPageControl);
    connect(TsAllQuestion, &TQuestionTab::ViewQuestion, this,
            [this](const QString &URL) { ShellOpen(FClientApp->WebURL->QuestionHtml(URL)); });
    // Each answer request opens a new dialog; several may be open for different questions.
    connect(TsAllQuestion, &TQuestionTab::AnswerQuestion, this, &ShowAnswerQuestionForm);
    connect(TsAllQuestion, &TQuestionTab::PostQuestion, BtnAddQuestion, &QToolButton::click);

    TsShareFileList = page(u"TsShareFileList"_s);
    WebShareFile = web(u"WebShareFile"_s);
    auto *tasks = new QGroupBox(u"任务列表"_s);
    tasks->setFont(DesignFont(u"宋体"_s, 13));
    UiStyle::SetBoldCaption(tasks);
    // A table, for its grid lines; the task manager draws its rows.
    ListViewShareFileTask = new QTableWidget(0, 6, tasks);
    ListViewShareFileTask->setObjectName(u"ListViewShareFileTask"_s);
    ListViewShareFileTask->setFont(DesignFont(u"宋体"_s, 13));
    ListViewShareFileTask->setShowGrid(true);
    ListViewShareFileTask->setWordWrap(false);
    ListViewShareFileTask->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewShareFileTask->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewShareFileTask->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewShareFileTask->setSortingEnabled(false);
    ListViewShareFileTask->verticalHeader()->hide();
    ListViewShareFileTask->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListViewShareFileTask->verticalHeader()->setDefaultSectionSize(20);
    ListViewShareFileTask->horizontalHeader()->setSectionsClickable(false);
    ListViewShareFileTask->horizontalHeader()->setHighlightSections(false);
    // The last column is 5 pixels wide by design; it takes whatever room is left, so the time
    // shows when there is room for it.
    ListViewShareFileTask->horizontalHeader()->setStretchLastSection(true);
    // Column widths total 725 pixels; the last column's 5 pixels grow with the stretch set above.
    const struct {
        QString Caption;
        int Width;
        Qt::Alignment Alignment;
    } columns[] = {{u"名称"_s, 250, Qt::AlignLeft},       {u"文件大小"_s, 100, Qt::AlignRight},
                   {u"任务类型"_s, 80, Qt::AlignHCenter}, {u"当前进度"_s, 150, Qt::AlignLeft},
                   {u"开始时间"_s, 140, Qt::AlignLeft},   {u"已用时间"_s, 5, Qt::AlignLeft}};
    // The bound 6 matches both the table's column count and the entries of columns.
    for (int column = 0; column < 6; ++column) {
        auto *header = new QTableWidgetItem(columns[column].Caption);
        header->setTextAlignment(columns[column].Alignment | Qt::AlignVCenter);
        ListViewShareFileTask->setHorizontalHeaderItem(column, header);
        ListViewShareFileTask->setColumnWidth(column, columns[column].Width);
    }
    Filled(tasks, ListViewShareFileTask);
    auto *shareSplitter = new QSplitter(Qt::Vertical);
    shareSplitter->setHandleWidth(3);
    shareSplitter->addWidget(WebShareFile);
    shareSplitter->addWidget(tasks);
    Filled(TsShareFileList, shareSplitter);

    TsShareURLList = Filled(page(u"TsShareURLList"_s), WebShareURL = web(u"WebShareURL"_s));

    // Tab 0 must stay the recommended page: CreateContents keeps only it visible and
    // CloseActivePage never closes it.
    CenterPageControl->addTab(TsNewTjQuestion, u"最新推荐问题"_s);
    CenterPageControl->addTab(TsAllQuestion, u"问题列表"_s);
    CenterPageControl->addTab(TsShareFileList, u"资源列表"_s);
    CenterPageControl->addTab(TsShareURLList, u"网址列表"_s);
}

QWidget *TfrmMain::CreateLogGroup()
{
    auto *GroupLogs = new QGroupBox(u"日志信息"_s);
    GroupLogs->setObjectName(u"GroupLogs"_s);
    UiStyle::SetBoldCaption(GroupLogs);

    MmoLogos = new QPlainTextEdit(GroupLogs);
    MmoLogos->setObjectName(u"MmoLogos"_s);
    MmoLogos->setReadOnly(true);
    MmoLogos->setFont(DesignFont(u"Tahoma"_s, 11));
    MmoLogos->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoLogos->setStyleSheet(UiStyle::LogPane);
    // The log has its own menu, with save and clear, instead of the edit's standard one.
    MmoLogos->setContextMenuPolicy(Qt::CustomContextMenu);

    PpLogMenu = new QMenu(MmoLogos);
    PpLogMenu->setObjectName(u"PpLogMenu"_s);
    QAction *mnLogSaveAs = PpLogMenu->addAction(u"另存为"_s, this, [this] { SaveLog(); });
    mnLogSaveAs->setObjectName(u"mnLogSaveAs"_s);
    QAction *mnLogClear = PpLogMenu->addAction(u"清空"_s, this, [this] { MmoLogos->clear(); });
    mnLogClear->setObjectName(u"mnLogClear"_s);
    connect(MmoLogos, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PpLogMenu->popup(MmoLogos->mapToGlobal(pos)); });

    Filled(GroupLogs, MmoLogos);
    return GroupLogs;
}

void TfrmMain::CreateStatusBar()
{
    QStatusBar *StbBottom = statusBar();
    StbBottom->setObjectName(u"StbBottom"_s);
    StbBottom->setSizeGripEnabled(false);
    const int widths[] = {65, 180, 45, 110, 55, 90};
    // Panels 1, 3 and 5 hold the values written by SetStatus: connection state, nickname and user
    // group; 0, 2 and 4 are fixed captions.
    const QString texts[] = {u"连接状态："_s, {}, u"昵称："_s, {}, u"用户组："_s, {}};
    for (int panel = 0; panel < 6; ++panel)
        FStatusPanels[panel] = StatusPanel(StbBottom, widths[panel], texts[panel]);
}

void TfrmMain::CreateTray()
{
    // The tray is owned by the window; its menu items are connected here to the window's commands.
    FTray = new TTrayIcon(this);
    const auto on = [this](QAction *item, auto handler) {
        connect(item, &QAction::triggered, this, handler);
    };
    on(FTray->mnOpenQiv, [] { ShellOpen(ClientApp->WebURL->MainWebURL()); });
    on(FTray->mnPostQuestion, [this] { BtnAddQuestion->click(); });
    on(FTray->mnPostFile, [this] { BtnPostShareFile->click(); });
    on(FTray->mnPostURL, [this] { BtnCollectURL->click(); });
    on(FTray->mnOpenMainForm, [this] { OpenMainForm(); });
    on(FTray->mnRegUser, [] { ClientApp->RegUser(); });
    on(FTray->mnExitApp, [this] { ExitApp(); });
    // A tray gone while the window was in it: the window comes back to the task bar.
    connect(FTray, &TTrayIcon::AvailableChanged, this, [this](bool Available) {
        // Only a window hidden in the tray is brought back; a shown window stays as it is.
        if (!Available && FInTray) {
            FInTray = false;
            showMinimized();
        }
    });
}

void TfrmMain::SubscribeClientEvents()
{
    TClientApp &c = *FClientApp;
    // The sender pointer passed by each callback is not used.
    c.SetOnOutPutLogEvent([this](TObject *, const QString &Logs) { AddLogo(Logs); });
    c.SetOnLoginEvent([this](TObject *, int LoginErrorid) { DoLoginEvent(LoginErrorid); });
    // A failed connect only gives the login dialog's entries back, when one is open.
    c.SetOnConnectErrorEvent([](TObject *) { ResetLoginForm(); });
    c.SetOnNoticeEvent([this](TObject *, int NoticeType, const QString &, const QString &Content) {
        NoticeEvent(NoticeType, Content);
    });
    c.SetOnDownUserInfoEvent([this](TObject *, TMeInfo *MeInfo) {
        SetStatus(3, MeInfo->NickName());
        SetStatus(5, MeInfo->Usergroup());
    });
    c.SetOnPostQuestionEvent(
        [this](TObject *, bool PostQuestionResult, const QString &URL, int, int) {
            ShowPostQuestionResult(PostQuestionResult, URL, LogSink());
        });
    c.SetOnAnswerQuestionEvent([](TObject *, bool AnswerResult, const QString &URL) {
        // A verdict for a question without an open dialog is dropped.
        if (TfrmAnswerQuestion *form = FindAnswerQuestionForm(URL))
            form->ShowAnswerResult(AnswerResult);
    });
    c.SetOnPostQQUserEvent([this](TObject *, bool PostQQUserResult) {
        ShowPostQQUserResult(PostQQUserResult, LogSink());
    });
    c.SetOnPostURLEvent(
        [this](TObject *, bool PostURLResult) { ShowPostURLResult(PostURLResult, LogSink()); });
    c.SetOnDisConnectEvent([this](TObject *, bool Connected) {
        SetStatus(1, Connected ? u"已经连接到服务器！"_s : u"已经和服务器断开连接！"_s);
    });
    c.SetOnReConnectingEvent([this](TObject *) { SetStatus(1, u"正在重新连接服务器……"_s); });
    c.SetOnReLoginEvent([this](TObject *, int LoginErrorid) { DoReLoginEvent(LoginErrorid); });
    // The upload request event is ignored, as uploading is closed.
    c.SetOnRequestUploadShareFileEvent([](TObject *, bool, const QString &, const QString &) {});
    c.SetOnChagePwdEvent([](TObject *, bool ChageResult) {
        if (ChageResult)
            MessageBox::Show(u"恭喜你！更改密码成功！"_s, u"提示"_s, TMsgIcon::Information);
        else
            MessageBox::Show(u"很遗憾！更改密码失败了，请重试！"_s, u"提示"_s, TMsgIcon::Error);
    });
}

// This and the next five forward to the question tab, which exists only after CreateContents.
TQuestionShowType TfrmMain::QuestionShowType() const
{
    return TsAllQuestion->QuestionShowType();
}

int TfrmMain::DataCount() const
{
    return TsAllQuestion->DataCount();
}

int TfrmMain::PageCount() const
{
    return TsAllQuestion->PageCount();
}

void TfrmMain::RefreshQuestionList()
{
    TsAllQuestion->RefreshQuestionList();
}

void TfrmMain::ClearQuestionList()
{
    TsAllQuestion->ClearQuestionList();
}

bool TfrmMain::GetSelectedQuestion(QString &Title, QString &URL, int &QuestionID) const
{
    return TsAllQuestion->GetSelectedQuestion(Title, URL, QuestionID);
}

TLogSink TfrmMain::LogSink()
{
    // The sink captures this window, so it must not be called after the window is gone.
    return [this](const QString &Line) { AddLogo(Line); };
}

void TfrmMain::AddLogo(const QString &vLog)
{
    // Built first, so a log line that comes before the login dialog is on the screen still has a
    // place to go.
    CreateContents();
    MmoLogos->appendPlainText(Clock::Now().toString(u"yyyy-MM-dd hh:mm:ss"_s) + u"  "_s + vLog);
}

void TfrmMain::SetStatus(int Panel, const QString &Text)
{
    CreateContents();
    // Panel must lie in 0 to 5, the six panels filled by CreateStatusBar.
    FStatusPanels[Panel]->setText(Text);
}

QString TfrmMain::StatusText(int Panel) const
{
    // Unlike SetStatus, does not build the contents first.
    return FStatusPanels[Panel]->text();
}

void TfrmMain::DoLoginEvent(int LoginErrorid)
{
    CreateContents();
    // A refusal leaves the dialog open with its entries back and the tray items disabled.
    if (LoginErrorid != LOGIN_OK) {
        ShowLoginError(LoginErrorid);
        return;
    }
    AddLogo(u"登录系统成功！欢迎您！"_s);
    // The success line is logged, then the dialog saves the settings and closes, then the question
    // types load and the recommended page is opened.
    CloseLoginForm();
    FQuestionData->LoadQType();
    SetStatus(1, u"已经连接到服务器！"_s);
    WebNewTj->Navigate(FClientApp->WebURL->DingQuestionURL());
    // These four tray items start disabled and are enabled only here.
    for (QAction *action :
         {FTray->mnOpenMainForm, FTray->mnPostFile, FTray->mnPostQuestion, FTray->mnPostURL})
        action->setEnabled(true);
}

// The window stays as the member left it: only the status, the log and, for a refusal, its
// message tell what happened.
void TfrmMain::DoReLoginEvent(int LoginErrorid)
{
    if (LoginErrorid != LOGIN_OK) {
        SetStatus(1, u"已经和服务器断开连接！"_s);
        ShowLoginError(LoginErrorid);
        return;
    }
    SetStatus(1, u"已经连接到服务器！"_s);
    AddLogo(u"重新登录成功！"_s);
}

void TfrmMain::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_DOWNDATA_BEGIN:
        ShowDownDataProgress(0);
        break;
    case WM_DOWNDATA_PROGRESS:
        // LParam carries the percentage, passed on to the login dialog's progress bar.
        ShowDownDataProgress(int(Message.LParam));
        break;
    case WM_DOWNDATA_FINISH:
        UpdateQuestionData();
        break;
    case WM_DOWNDATA_ERROR:
        AddLogo(u"更新数据库出错了！"_s);
        // A failed download still lets the login finish, with the data as it was.
        FClientApp->FinishLogin();
        break;
    default:
        break;
    }
}

// The client object puts the downloaded file in place, or tells the member why not; either way
// the login goes on.
void TfrmMain::UpdateQuestionData()
{
    FClientApp->UpdateQuestionData();
    FClientApp->FinishLogin();
}

void TfrmMain::NoticeEvent(int NoticeType, const QString &Content)
{
    CreateContents();
    // Type 0 is a notice shown in the side bar's browser, type 1 a new question record; any other
    // type is ignored.
    if (NoticeType == 0) {
        WebNotice->WriteHtml(MessageHtml(Content));
        return;
    }
    if (NoticeType != 1)
        return;
    // Runs inside the connection's dispatch: a record that does not decode must not escape.
    try {
        TProtocolPostQuestion record;
        if (!ParseQuestionRecord(Content, &record))
            return;
        AddLogo(u"有新的问题:["_s + record.Title() + u"]"_s);
        int questionId = 0;
        // questionId receives a value from AddQuestion that is not used further.
        FQuestionData->AddQuestion(record, questionId, false);
    } catch (const std::exception &error) {
        WriteLog(u"TfrmMain.NoticeEvent"_s, QString::fromUtf8(error.what()));
    }
}

void TfrmMain::ShowPage(QWidget *Page)
{
    const int index = CenterPageControl->indexOf(Page);
    CenterPageControl->setTabVisible(index, true);
    CenterPageControl->setCurrentIndex(index);
}

// The active page's tab goes; the page before it takes over. "最新推荐问题" cannot be closed, and
// a page before it whose tab is hidden is passed over for the next visible one further left.
void TfrmMain::CloseActivePage()
{
    const int active = CenterPageControl->currentIndex();
    // Index 0, or no current page (-1), leaves every tab as it is.
    if (active <= 0)
        return;
    int previous = active - 1;
    // Example: active 3, tab 2 hidden, tab 1 visible: previous goes 2 then 1, tab 1 becomes
    // current and tab 3 is hidden. The loop stops at 0 at the latest.
    while (previous > 0 && !CenterPageControl->isTabVisible(previous))
        --previous;
    CenterPageControl->setCurrentIndex(previous);
    CenterPageControl->setTabVisible(active, false);
}

void TfrmMain::OpenDeclSeek()
{
    // A missing file or a library that fails to load ends here without a message.
    const QString path = FileLocations::LibraryPath() + LibraryFileName(u"DeclSeek"_s);
    if (!QFile::exists(path))
        return;
    QLibrary library(path);
    if (!library.load())
        return;
    QString failure;
    const auto show = reinterpret_cast<TShowDllFormProc>(library.resolve("ShowDllModalForm"));
    if (!show) {
        failure = library.errorString();
    } else {
        try {
            // The window's native handle is passed to the library's modal form.
            show(winId());
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) { // a library's failure of any kind is reported, never let through
            failure = u"unknown error"_s;
        }
    }
    // Unloaded only after the form has returned, whether or not it failed.
    library.unload();
    if (!failure.isEmpty())
        MessageBox::Show(u"调用接口出错了！错误信息如下：\r\n"_s + failure, ApplicationTitle(),
                         TMsgIcon::None, TMsgButtons::OK, this);
}

void TfrmMain::ShowUploadClosed()
{
    const QString message = u"上传文件功能暂时不对外开放！"_s;
    MessageBox::Show(message, u"提示"_s, TMsgIcon::Information, TMsgButtons::OK, this);
    AddLogo(message);
}

void TfrmMain::OpenMainForm()
{
    FInTray = false;
    // When the window is not on the screen, the coming minimise echo must bring it back; the
    // Expose case of eventFilter clears the flag once the window shows.
    FComingBack = !windowHandle() || !windowHandle()->isExposed();
    BringFormToFront(this);
}

void TfrmMain::BringToFront()
{
    // The login dialog comes first; the main window only once the login has enabled the tray item.
    if (frmLogin)
        BringFormToFront(frmLogin);
    else if (FTray && FTray->mnOpenMainForm->isEnabled())
        OpenMainForm();
}

void TfrmMain::SaveLog()
{
    // Made at its first use: a file dialog takes longer to build than the rest of the window.
    if (!SaveDlgLog) {
        SaveDlgLog = new QFileDialog(this);
        SaveDlgLog->setObjectName(u"SaveDlgLog"_s);
        SaveDlgLog->setAcceptMode(QFileDialog::AcceptSave);
        SaveDlgLog->setOption(QFileDialog::DontUseNativeDialog);
        SaveDlgLog->setDefaultSuffix(u"log"_s);
        SaveDlgLog->setNameFilter(u"文本文件 (*.log)"_s);
    }
    // Cancelling, or a dialog that selected nothing, saves nothing.
    if (SaveDlgLog->exec() != QDialog::Accepted || SaveDlgLog->selectedFiles().isEmpty())
        return;
    const QString fileName = SaveDlgLog->selectedFiles().constFirst();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing file as it was.
    QSaveFile file(fileName);
    bool saved = file.open(QIODevice::WriteOnly | QIODevice::Text);
    if (saved) {
        QTextStream out(&file);
        out << MmoLogos->toPlainText() << u'\n';
        out.flush();
        saved = file.commit();
    }
    if (!saved)
        MessageBox::Show(u"日志保存失败：%1\r\n%2"_s.arg(fileName, file.errorString()), u"提示"_s,
                         TMsgIcon::Error, TMsgButtons::OK, this);
}

// Before the main event loop runs, quitting the application ends nothing: the modal loops end as
// their windows close, and the program reads Terminated. A dialog not shown yet ignores close().
void TfrmMain::ExitApp()
{
    FTerminated = true;
    // reject goes through done, which clears frmLogin.
    if (frmLogin)
        frmLogin->reject();
    CloseModalWindows();
    QCoreApplication::quit();
}

void TfrmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Queued, so HideInTray runs after the state change has been handled and checks isMinimized
    // again.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QMetaObject::invokeMethod(this, &TfrmMain::HideInTray, Qt::QueuedConnection);
}

// Minimised means gone to the tray where there is one; elsewhere it stays in the task bar. An X
// window manager may report the minimise that hid the window once more as it shows the window again:
// until the window is on the screen, a minimise is that echo and the window comes back regardless.
void TfrmMain::HideInTray()
{
    // A restore that came before the queued call cancels it.
    if (!isMinimized())
        return;
    if (FComingBack) {
        BringFormToFront(this);
        return;
    }
    // Without a tray the window stays minimised in the task bar.
    if (!FTray->Available())
        return;
    FInTray = true;
    hide();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the application, also with a tray present.
    QMainWindow::closeEvent(event);
    QCoreApplication::quit();
}

// Right buttons meant for the browsers of the notice, recommended and shared-address panels are
// swallowed, so none of them shows the browser's context menu.
bool TfrmMain::eventFilter(QObject *Watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Expose:
        // The window's own exposure ends the time in which a minimise counts as an echo.
        if (FComingBack && Watched == windowHandle() && windowHandle()->isExposed())
            FComingBack = false;
        // The login dialog's first picture is on its way: the contents are made next.
        if (!CenterSplitter && frmLogin && Watched == frmLogin->windowHandle())
            QMetaObject::invokeMethod(this, &TfrmMain::CreateContents, Qt::QueuedConnection);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // CenterSplitter is checked because the three browsers exist only after CreateContents.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton && CenterSplitter)
            for (const TQivPanelWebBrowser *panel : {WebNotice, WebNewTj, WebShareURL})
                if (panel->IsWebTarget(Watched))
                    return true;
        break;
    default:
        break;
    }
    // Every other event goes on as usual.
    return QMainWindow::eventFilter(Watched, event);
}
