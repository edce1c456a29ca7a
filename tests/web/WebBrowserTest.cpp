/*
 * Checks the embedded browser's host side against a real engine and the shared loopback page
 * server. The Browser fixture shows one browser per test and counts completed documents and
 * full-progress reports. Parameterised suites set one URL policy option at a time (scripts, form
 * submission, cross-domain data), then load a page whose visible text or server-side posts show
 * the outcome. Other tests call the host interfaces directly: the service query that hands out the
 * security manager, the policies that manager answers, the restricted browser's document-host
 * answers and host info, and the process-wide navigation lock that Navigate waits for. One test
 * adds an application-wide event filter to show that swallowing right-button events keeps the
 * engine from asking for a context menu.
 */
#include "web/uWebBrowserEmbed.h"
#include "WebTestSupport.h"

#include <QDir>
#include <QApplication>
#include <QTest>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

using Opt = TAllowDisAllowPolicyOption;

// Used only as a service or interface id that the query must refuse.
const TGUID IID_IServiceProvider{u"{6D5140C1-7436-11CE-8034-00AA006009FA}"};

// A browser of its own, on 400 × 300, counting its completed documents.
class Browser : public testing::Test {
protected:
    void SetUp() override
    {
        // Shown at a fixed size so the engine lays the page out and reports progress; both
        // counters only grow, so tests compare them with values saved before an action.
        FBrowser.resize(400, 300);
        FBrowser.show();
        FBrowser.SetOnDocumentComplete([this](TObject *, const QString &) { ++FCompleted; });
        FBrowser.SetOnProgressChange([this](TObject *, int Progress, int) {
            // A progress of 100 counts as a finished navigation even when no document completes,
            // which is how a refused form submission is detected.
            if (Progress == 100)
                ++FFinished;
        });
    }
    bool Load(const QString &Url)
    {
        // Compared against the count taken before navigating, so an earlier completion cannot end
        // the wait; returns false when no new document completes within PageTimeoutMs.
        const int before = FCompleted;
        FBrowser.Navigate(Url);
        return PumpUntil([&] { return FCompleted > before; }, PageTimeoutMs);
    }
    // The URL policy of the browser's own security manager, which the engine consults for each
    // guarded action.
    TUrlPolicyOptions &Policy() { return *FBrowser.SecurityManager()->UrlPolicy(); }

    TWebBrowserEmbed FBrowser;
    int FCompleted = 0;
    int FFinished = 0;
};

class ScriptPolicy : public Browser, public testing::WithParamInterface<Opt> {};

TEST_P(ScriptPolicy, PageScriptsRunOnlyWhenTheScriptsOptionAllows)
{
    // The inline script changes the text to 'script 42'; if it is blocked, the markup's 'no
    // script' stays.
    Server().Page("/script", R"(<html><body><div id="out">no script</div>
        <script>document.getElementById('out').textContent = 'script ' + 6 * 7;</script>
        </body></html>)");
    // Set before loading, so the policy governs the page's first script run.
    Policy().SetScripts(GetParam());
    ASSERT_TRUE(Load(Server().Url("/script")));
    // EvalUntil polls because the script's effect can lag behind the completion event.
    const QString expected = GetParam() == Opt::Allow ? u"script 42"_s : u"no script"_s;
    EXPECT_EQ(EvalUntil(FBrowser.Doc2(), u"document.getElementById('out').textContent"_s, expected),
              expected);
}

INSTANTIATE_TEST_SUITE_P(Options, ScriptPolicy, testing::Values(Opt::Allow, Opt::Disallow));

class FormPolicy : public Browser, public testing::WithParamInterface<Opt> {};

TEST_P(FormPolicy, AFormReachesTheServerOnlyWhenSubmittingIsAllowed)
{
    // Each parameter posts to its own path, so posts from one case never show up in the other's
    // check.
    const std::string target = GetParam() == Opt::Allow ? "/post-allowed" : "/post-refused";
    Server().Page("/form" + target,
                  R"(<html><body><form method="post" action=")" + target
                      + R"("><input name="q" value="问答"></form></body></html>)");
    ASSERT_TRUE(Load(Server().Url("/form" + target)));
    // Set only after the form page has loaded, so the policy applies to the submission and not to
    // the page load.
    Policy().SetSubmitForms(GetParam());
    const int finishedBefore = FFinished;
    const int completedBefore = FCompleted;
    FBrowser.Doc2().RunScript(u"document.forms[0].submit()"_s);

    if (GetParam() == Opt::Allow) {
        ASSERT_TRUE(PumpUntil([&] { return FCompleted > completedBefore; }, PageTimeoutMs));
        // The server must have received the field exactly once, its value percent-encoded from
        // UTF-8, and the browser must then show the target URL.
        EXPECT_EQ(Server().Posts(target), std::vector<std::string>{"q=%E9%97%AE%E7%AD%94"});
        EXPECT_EQ(FBrowser.LocationURL(), Server().Url(target));
    } else {
        // The refused navigation still ends (its progress reaches the maximum) without a document.
        ASSERT_TRUE(PumpUntil([&] { return FFinished > finishedBefore; }, PageTimeoutMs));
        // A refusal leaves no new document, no post, and the form page still current.
        EXPECT_EQ(FCompleted, completedBefore);
        EXPECT_TRUE(Server().Posts(target).empty());
        EXPECT_EQ(FBrowser.LocationURL(), Server().Url("/form" + target));
    }
}

INSTANTIATE_TEST_SUITE_P(Options, FormPolicy, testing::Values(Opt::Allow, Opt::Disallow));

class CrossDomainPolicy : public Browser, public testing::WithParamInterface<Opt> {};

TEST_P(CrossDomainPolicy, ALocalPageLoadsRemoteContentOnlyWhenCrossDomainDataIsAllowed)
{
    // Served with a script type so the engine can run it when the local page asks for it.
    Server().Page("/remote.js", "document.getElementById('out').textContent = 'remote ran';",
                  "text/javascript");
    // The temporary directory and the page in it are removed when the test ends.
    QTemporaryDir dir;
    QFile page(dir.filePath(u"local.html"_s));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The onerror handler writes 'blocked' when the engine refuses the remote script, so each
    // outcome leaves different text.
    page.write((uR"(<html><body><div id="out">waiting</div>
        <script src=")"_s
                + Server().Url("/remote.js")
                + uR"(" onerror="document.getElementById('out').textContent = 'blocked'"></script>
        </body></html>)"_s)
                   .toUtf8());
    page.close();
    Policy().SetCrossDomainData(GetParam());
    // Loaded from a file URL, so the script comes from a different domain than the page.
    ASSERT_TRUE(Load(QUrl::fromLocalFile(page.fileName()).toString()));
    const QString expected = GetParam() == Opt::Allow ? u"remote ran"_s : u"blocked"_s;
    EXPECT_EQ(EvalUntil(FBrowser.Doc2(), u"document.getElementById('out').textContent"_s, expected),
              expected);
}

INSTANTIATE_TEST_SUITE_P(Options, CrossDomainPolicy, testing::Values(Opt::Allow, Opt::Disallow));

// Counts the engine's context menus instead of letting it show them.
class MenuCountingBrowser : public TWebBrowserEmbed {
public:
    // Counts each request and records its screen point; returning S_OK reports the menu as
    // handled, so the engine shows none.
    HRESULT ShowContextMenu(DWORD, const QPoint *At, IUnknown *, IDispatch *) override
    {
        ++Menus;
        if (At)
            Places.append(*At);
        return S_OK;
    }
    int Menus = 0;
    QList<QPoint> Places; // on the screen
};

// What the main window does for three of its panels: right-button messages meant for the browser
// are swallowed.
class RightButtonFilter : public QObject {
public:
    explicit RightButtonFilter(const WebView &Browser) : FBrowser(Browser) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only press, release and double-click events with the right button qualify; moves and
        // other buttons pass through.
        const bool rightButton = (event->type() == QEvent::MouseButtonPress
                                  || event->type() == QEvent::MouseButtonRelease
                                  || event->type() == QEvent::MouseButtonDblClick)
                                 && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton;
        // Returning true drops the event before the watched object gets it; events for objects
        // outside the browser are never swallowed.
        return rightButton && FBrowser.ContainsTarget(watched);
    }

private:
    const WebView &FBrowser;
};

TEST(WebBrowserEmbed, SwallowingRightButtonsMeantForTheBrowserKeepsItsContextMenuAway)
{
    Server().Page("/menu", "<html><body style='height: 100%'>right-click here</body></html>");
    MenuCountingBrowser browser;
    browser.resize(400, 300);
    browser.show();
    int completed = 0;
    browser.SetOnDocumentComplete([&](TObject *, const QString &) { ++completed; });
    browser.Navigate(Server().Url("/menu"));
    ASSERT_TRUE(PumpUntil([&] { return completed > 0; }, PageTimeoutMs));
    // The widget at the centre is the one that gets mouse input, so the clicks are sent straight
    // to it.
    QWidget *target = browser.childAt(200, 150);
    ASSERT_NE(target, nullptr);
    const auto rightClick = [&](QPoint at) {
        QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, at);
    };

    // A first click without the filter proves that the engine asks for a menu at all.
    rightClick(QPoint(100, 100));
    ASSERT_TRUE(PumpUntil([&] { return browser.Menus == 1; }, PageTimeoutMs));

    RightButtonFilter filter(browser);
    // Installed on the application so it sees events before any widget does, including the
    // engine's own child.
    qApp->installEventFilter(&filter);
    rightClick(QPoint(100, 100));
    qApp->removeEventFilter(&filter);
    // The sentinel: a click the engine does see, further right; its menu request comes after any
    // the swallowed click would have caused.
    const int sentinelX = target->mapToGlobal(QPoint(300, 100)).x();
    rightClick(QPoint(300, 100));
    // Places hold screen points, and the swallowed click lies 200 pixels left of the sentinel, so
    // only the sentinel can give an x above sentinelX - 50; by then any menu from the swallowed
    // click would already be counted.
    ASSERT_TRUE(PumpUntil(
        [&] { return !browser.Places.isEmpty() && browser.Places.back().x() > sentinelX - 50; },
        PageTimeoutMs));
    // Two menus: the first click and the sentinel, none from the filtered click.
    EXPECT_EQ(browser.Menus, 2);
}

TEST(WebBrowserEmbed, GivesItselfThePolicyOfScriptsFormsActiveXCrossDomainDataAndNoJava)
{
    TWebBrowserEmbed browser;
    void *object = nullptr;
    // The browser answers for the security manager itself, and the returned pointer is cast to
    // that interface.
    ASSERT_EQ(
        browser.QueryService(IID_IInternetSecurityManager, IID_IInternetSecurityManager, object),
        S_OK);
    auto *manager = static_cast<IInternetSecurityManager *>(object);
    const struct {
        DWORD Action;
        DWORD Policy;
    } rows[] = {{URLACTION_SCRIPT_RUN, URLPOLICY_ALLOW},
                {URLACTION_ACTIVEX_RUN, URLPOLICY_ALLOW},
                {URLACTION_HTML_SUBMIT_FORMS_TO, URLPOLICY_ALLOW},
                {URLACTION_CROSS_DOMAIN_DATA, URLPOLICY_ALLOW},
                {URLACTION_JAVA_PERMISSIONS, URLPOLICY_JAVA_PROHIBIT},
                {URLACTION_HTML_JAVA_RUN, URLPOLICY_JAVA_PROHIBIT}};
    for (const auto &row : rows) {
        // Starts at a value that no expected policy has, so a call that leaves it untouched fails
        // the comparison.
        DWORD policy = 0xFFFFFFFF;
        // The 4 is the size of the policy buffer, one DWORD; on failure the action's code is
        // printed in hex.
        EXPECT_EQ(manager->ProcessUrlAction(u"http://127.0.0.1/"_s, row.Action, &policy, 4, nullptr,
                                            0, 0, 0),
                  S_OK);
        EXPECT_EQ(policy, row.Policy) << std::hex << row.Action;
    }
}

TEST(WebBrowserEmbed, ItsSecurityQuestionsReachItsOwnSecurityManager)
{
    TWebBrowserEmbed browser;
    int asked = 0;
    // The handler checks that the browser's own security manager is asking and that the site it
    // receives is null.
    browser.SecurityManager()->SetOnGetSecuritySite(
        [&](TObject *Sender, IInternetSecurityMgrSite *&Site) {
            EXPECT_EQ(Sender, browser.SecurityManager());
            EXPECT_EQ(Site, nullptr);
            ++asked;
            return S_OK;
        });
    // Any non-null pointer will do; because the handler sees null, the call must clear the site
    // before asking.
    auto *site = reinterpret_cast<IInternetSecurityMgrSite *>(&browser);
    EXPECT_EQ(browser.GetSecuritySite(site), S_OK);
    EXPECT_EQ(asked, 1);
    DWORD zone = 0;
    // INET_E_DEFAULT_ACTION leaves zone mapping to the engine's default.
    EXPECT_EQ(browser.MapUrlToZone(u"about:blank"_s, zone, 0), INET_E_DEFAULT_ACTION);
}

TEST(WebBrowserEmbed, TheServiceQueryAnswersOnlyForTheInternetSecurityManager)
{
    TWebBrowserEmbed browser;
    const struct {
        TGUID Service;
        TGUID Interface;
        HRESULT Result;
    } rows[] = {
        {IID_IInternetSecurityManager, IID_IInternetSecurityManager, S_OK},
        {TGUID(u"{79eac9ee-baf9-11ce-8c82-00aa004ba90b}"), IID_IInternetSecurityManager, S_OK},
        {IID_IInternetSecurityManager, IID_IServiceProvider, E_NOTIMPL},
        {IID_IServiceProvider, IID_IInternetSecurityManager, E_NOTIMPL},
        {TGUID(), TGUID(), E_NOTIMPL}};
    for (const auto &row : rows) {
        // Preset to non-null so that a refused query must clear it; an accepted one must return
        // the browser as its security manager interface.
        void *object = &browser;
        EXPECT_EQ(browser.QueryService(row.Service, row.Interface, object), row.Result);
        EXPECT_EQ(object,
                  row.Result == S_OK ? static_cast<IInternetSecurityManager *>(&browser) : nullptr);
    }
}

TEST(RestrictedWebBrowser, HostUserInterfaceAnswersLeaveTheEngineItsOwnBehaviour)
{
    TRestrictedWebBrowser browser;
    auto *dummy = reinterpret_cast<IDispatch *>(&browser);
    const QPoint point(1, 1);
    // S_FALSE leaves the engine its own menus, user interface and accelerator handling, while the
    // notifications in the loop are just acknowledged.
    EXPECT_EQ(browser.ShowContextMenu(CONTEXT_MENU_DEFAULT, &point, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(browser.ShowUI(0, nullptr, nullptr, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(browser.TranslateAccelerator(nullptr, nullptr, 0), S_FALSE);
    for (const HRESULT result :
         {browser.HideUI(), browser.UpdateUI(), browser.EnableModeless(true),
          browser.OnDocWindowActivate(true), browser.OnFrameWindowActivate(true),
          browser.ResizeBorder(nullptr, nullptr, true)})
        EXPECT_EQ(result, S_OK);

    // Each refused query must still clear its output: the string becomes empty and the pointers
    // become null.
    QString key = u"set"_s;
    EXPECT_EQ(browser.GetOptionKeyPath(key, 0), E_NOTIMPL);
    EXPECT_TRUE(key.isEmpty());
    auto *drop = reinterpret_cast<IDropTarget *>(dummy);
    EXPECT_EQ(browser.GetDropTarget(drop, drop), E_NOTIMPL);
    EXPECT_EQ(drop, nullptr);
    EXPECT_EQ(browser.GetExternal(dummy), E_NOTIMPL);
    EXPECT_EQ(dummy, nullptr);
    QString translated = u"set"_s;
    // S_FALSE with an empty result means the URL is not translated.
    EXPECT_EQ(browser.TranslateUrl(0, u"http://127.0.0.1/"_s, translated), S_FALSE);
    EXPECT_TRUE(translated.isEmpty());
    auto *data = reinterpret_cast<IDataObject *>(&browser);
    EXPECT_EQ(browser.FilterDataObject(data, data), S_FALSE);
    EXPECT_EQ(data, nullptr);
}

TEST(RestrictedWebBrowser, HostInformationIsOnlyGivenWithoutThe3DBorder)
{
    TRestrictedWebBrowser browser;
    // The 3D border is on by default, and while it is on no host info is given.
    EXPECT_TRUE(browser.Border3D());
    // The 99s show that a refused call leaves the structure untouched.
    TDocHostUIInfo info{99, 99, 99};
    EXPECT_EQ(browser.GetHostInfo(info), E_NOTIMPL);
    EXPECT_EQ(info.cbSize, 99u);
    EXPECT_EQ(info.dwFlags, 99u);

    browser.SetBorder3D(false);
    // Without the border, the answer fills in the size and flags and asks for the default
    // double-click behaviour.
    EXPECT_EQ(browser.GetHostInfo(info), S_OK);
    EXPECT_EQ(info.cbSize, 12u);
    EXPECT_EQ(info.dwFlags, 0xCu);
    EXPECT_EQ(info.dwDoubleClick, DOCHOSTUIDBLCLK_DEFAULT);
}

TEST(RestrictedWebBrowser, NavigateWaitsForTheProcessWideNavigationLock)
{
    TRestrictedWebBrowser browser;
    std::atomic<bool> released{false};
    std::promise<void> locked;
    // The helper thread takes the lock, signals, and lets it go only after 200 ms, setting
    // released just before.
    std::thread holder([&] {
        const std::lock_guard<std::mutex> lock(NavigationLock());
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        released = true;
    });
    // Waiting for the signal ensures the lock is held when Navigate starts.
    locked.get_future().wait();
    browser.Navigate(u"about:blank"_s);
    // Navigate can only return after getting the lock, so released must already be true.
    EXPECT_TRUE(released);
    holder.join();
    // A successful try_lock shows that Navigate let the lock go when done; it is unlocked again so
    // later tests can take it.
    ASSERT_TRUE(NavigationLock().try_lock()); // and it is let go afterwards
    NavigationLock().unlock();
}

} // namespace
