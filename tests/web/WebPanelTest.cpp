/*
 * Tests the web panel, which covers itself with a caption and a progress gauge while its browser
 * loads, then gives the browser its whole area. The Panel fixture shows one panel per test. Held
 * pages on the shared loopback server keep a load pending until released, and EngineRoundTrip
 * gives the engine time to report progress before the panel is checked. The tests cover the
 * loading state across Navigate, replaced navigations and refresh, and gauge placement. They also
 * cover the scroll and 3D settings, HTML written before or after a document exists, suppressed
 * engine dialogs, mouse-target checks, and browsers held until the first panel is painted.
 */
#include "web/uQivPanelWebBrowser.h"
#include "web/uWebBrowserEmbed.h"
#include "WebTestSupport.h"

#include <QApplication>
#include <QTest>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Large enough to overflow a 400 × 300 panel both ways, so scroll bars appear when allowed; its
// 3px red body border shows whether the 3D look is kept.
const std::string LongPage = R"(<!DOCTYPE html><html><body style="border: 3px solid red">
    <div style="height: 3000px; width: 2000px">a long and wide page</div></body></html>)";

// The notice page the main window writes, as its HTML helper builds it.
QString NoticeHtml(const QString &Text)
{
    // Each call gives a whole document with its own body, as the main window sends, so the panel
    // must merge successive ones into the current page.
    return uR"(<HTML><HEAD><META name=GENERATOR content="MSHTML 8.00.7600.16700"></HEAD>)"_s
           u"<BODY><FONT color=#ff0000 face=宋体><SPAN style=\"FONT-SIZE: 12px\">"_s
           + Text + u"</SPAN></FONT></BODY></HTML>"_s;
}

class Panel : public testing::Test {
protected:
    void SetUp() override
    {
        // Shown at a fixed size; a newly made panel is already loading before any Navigate, which
        // the first test checks.
        FPanel.resize(400, 300);
        FPanel.show();
    }
    bool WaitShown()
    {
        // Loading ends only when the panel itself reports it; returns false after PageTimeoutMs.
        return PumpUntil([&] { return !FPanel.IsLoading(); }, PageTimeoutMs);
    }
    bool Load(const QString &Url)
    {
        FPanel.Navigate(Url);
        return WaitShown();
    }
    bool CaptionAndGaugeShow() const
    {
        // While loading, the browser is kept at zero width, so the caption and gauge are what
        // shows.
        return FPanel.IsLoading() && FPanel.WebHandle()->width() == 0 && FPanel.Gauge()->isVisible()
               && FPanel.Caption() == u"正在加载,请稍候！"_s;
    }
    bool BrowserCoversPanel() const
    {
        const QWidget *browser = FPanel.WebHandle();
        // The gauge check asks which child lies at the gauge's centre, so it passes whether the
        // gauge is hidden or lies under the browser.
        return !FPanel.IsLoading() && browser->isVisible()
               && browser->mapTo(&FPanel, QPoint(0, 0)) == QPoint(0, 0)
               && browser->size() == FPanel.size()
               && FPanel.childAt(FPanel.Gauge()->geometry().center()) != FPanel.Gauge();
    }
    WebDocument Document() const { return FPanel.WebBrowser()->Doc2(); }

    TQivPanelWebBrowser FPanel;
};

TEST_F(Panel, ShowsCaptionAndGaugeUntilThePageCompletesAndAgainAfterEveryNavigate)
{
    EXPECT_TRUE(CaptionAndGaugeShow());
    // Held pages stay unanswered until Release, so each pass sees the panel mid-load; the second
    // pass shows that a Navigate after a completed page brings the caption back.
    for (const std::string path : {"/held-first", "/held-second"}) {
        Server().HeldPage(path, "<html><body><p>here</p></body></html>");
        FPanel.Navigate(Server().Url(path));
        EXPECT_TRUE(CaptionAndGaugeShow()) << path;
        // Waiting until the server sees the request ensures the engine has really started this
        // load.
        ASSERT_TRUE(PumpUntil([&] { return Server().Requests(path) > 0; }, PageTimeoutMs));
        ASSERT_TRUE(EngineRoundTrip(Document())); // whatever progress it reports meanwhile
        EXPECT_TRUE(CaptionAndGaugeShow()) << path;
        Server().Release(path);
        ASSERT_TRUE(WaitShown()) << path;
        EXPECT_TRUE(BrowserCoversPanel()) << path;
        // After completion the gauge is full.
        EXPECT_EQ(FPanel.Gauge()->value(), FPanel.Gauge()->maximum());
    }
    // A resize after loading must keep the browser covering the new size.
    FPanel.resize(500, 350);
    EXPECT_TRUE(BrowserCoversPanel());
}

TEST_F(Panel, ANavigateThatReplacesAPendingOneStaysLoadingUntilItsOwnPageCompletes)
{
    Server().HeldPage("/held-replaced", "<html><body>replaced</body></html>");
    Server().HeldPage("/held-replacing", "<html><body>replacing</body></html>");
    FPanel.Navigate(Server().Url("/held-replaced"));
    ASSERT_TRUE(PumpUntil([&] { return Server().Requests("/held-replaced") > 0; }, PageTimeoutMs));
    FPanel.Navigate(Server().Url("/held-replacing"));
    ASSERT_TRUE(PumpUntil([&] { return Server().Requests("/held-replacing") > 0; }, PageTimeoutMs));
    ASSERT_TRUE(EngineRoundTrip(Document())); // the end of the replaced load is reported meanwhile
    EXPECT_TRUE(CaptionAndGaugeShow());
    // Releasing the replaced page must not end loading, because only the latest Navigate's page
    // counts.
    Server().Release("/held-replaced");
    ASSERT_TRUE(EngineRoundTrip(Document()));
    EXPECT_TRUE(CaptionAndGaugeShow());
    Server().Release("/held-replacing");
    ASSERT_TRUE(WaitShown());
    EXPECT_EQ(EvalUntil(Document(), u"document.body.innerText"_s, u"replacing"_s),
              QVariant(u"replacing"_s));
}

TEST_F(Panel, RefreshWebReloadsWithoutReturningToLoading)
{
    Server().Page("/refresh", "<html><body>page</body></html>");
    ASSERT_TRUE(Load(Server().Url("/refresh")));
    // The marker lives only in the current document's window, so its absence later proves that a
    // new document replaced it.
    ASSERT_EQ(Eval(Document(), u"window.marker = 'old document'"_s), QVariant(u"old document"_s));
    const int before = Server().Requests("/refresh");
    // The next answer on this path is held, so the check in between sees the panel while the
    // reload is pending.
    Server().HeldPage("/refresh", "<html><body>page</body></html>");

    FPanel.RefreshWeb();
    ASSERT_TRUE(PumpUntil([&] { return Server().Requests("/refresh") > before; }, PageTimeoutMs));
    ASSERT_TRUE(EngineRoundTrip(Document()));
    // Unlike Navigate, a refresh keeps the browser covering the panel instead of showing the
    // caption.
    EXPECT_TRUE(BrowserCoversPanel());
    Server().Release("/refresh");
    EXPECT_EQ(EvalUntil(Document(), u"typeof window.marker"_s, u"undefined"_s, PageTimeoutMs),
              QVariant(u"undefined"_s));
    EXPECT_TRUE(BrowserCoversPanel());
}

struct TGaugeCase {
    int Width, Height;
    QRect Gauge;
};

class GaugePlacement : public testing::TestWithParam<TGaugeCase> {};

TEST_P(GaugePlacement, CentresAQuarterWideGauge20PixelsBelowTheMiddle)
{
    // A fresh panel is still loading, so its gauge shows.
    TQivPanelWebBrowser panel;
    panel.resize(GetParam().Width, GetParam().Height);
    panel.show();
    // The expected rectangles are width / 4 wide, centred, with the 15-pixel-high gauge's top at
    // (height − 15) / 2 + 20. For 400 × 300 that gives width 100, x (400 − 100) / 2 = 150, and y
    // 285 / 2 + 20 = 162. For 10 × 10, y is −5 / 2 = −2 (rounded toward zero) + 20 = 18.
    EXPECT_EQ(panel.Gauge()->geometry(), GetParam().Gauge);
}

// Halves round toward zero, which shows once the panel is lower than the gauge.
INSTANTIATE_TEST_SUITE_P(Sizes, GaugePlacement,
                         testing::Values(TGaugeCase{400, 300, QRect(150, 162, 100, 15)},
                                         TGaugeCase{401, 301, QRect(150, 163, 100, 15)},
                                         TGaugeCase{1000, 700, QRect(375, 362, 250, 15)},
                                         TGaugeCase{10, 10, QRect(4, 18, 2, 15)},
                                         TGaugeCase{3, 7, QRect(1, 16, 0, 15)}));

// The two panel settings applied before loading; each case is checked on the second of two loads.
struct TLookCase {
    bool IsScroll;
    bool Is3D;
};

class PageLook : public Panel, public testing::WithParamInterface<TLookCase> {};

TEST_P(PageLook, IsScrollAndIs3DApplyToEveryCompletedDocument)
{
    Server().Page("/long-first", LongPage);
    Server().Page("/long-second", LongPage);
    // Set before both loads, so the check on the second page shows that the settings hold for
    // every new document, not just the first.
    FPanel.SetIsScroll(GetParam().IsScroll);
    FPanel.SetIs3D(GetParam().Is3D);
    ASSERT_TRUE(Load(Server().Url("/long-first")));
    ASSERT_TRUE(Load(Server().Url("/long-second")));

    // Scroll bars take window space the document cannot use, so these differences are the bars'
    // widths, and zero when none show.
    const QString scrollBars = u"[window.innerWidth - document.documentElement.clientWidth,"
                               " window.innerHeight - document.documentElement.clientHeight]"_s;
    if (GetParam().IsScroll) {
        // With scrolling on, both bars must appear, since the page overflows both ways.
        const QVariantList sizes = Eval(Document(), scrollBars).value_or(QVariant()).toList();
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_GT(sizes[0].toInt(), 0);
        EXPECT_GT(sizes[1].toInt(), 0);
    } else {
        EXPECT_EQ(EvalUntil(Document(), scrollBars, QVariantList{0, 0}),
                  QVariant(QVariantList{0, 0}));
    }
    const QString look =
        u"var s = getComputedStyle(document.body);"
        " [s.marginTop, s.marginLeft, s.borderTopStyle, s.borderLeftWidth].join(' ')"_s;
    // With the 3D look the page keeps the usual 8px body margin and its own red border; without
    // it, both are removed.
    const QString expected = GetParam().Is3D ? u"8px 8px solid 3px"_s : u"0px 0px none 0px"_s;
    EXPECT_EQ(EvalUntil(Document(), look, expected), QVariant(expected));
}

INSTANTIATE_TEST_SUITE_P(Settings, PageLook,
                         testing::Values(TLookCase{true, true}, TLookCase{false, true},
                                         TLookCase{true, false}));

TEST_F(Panel, WriteHtmlTwiceOnABlankPageShowsBothTextsTheSecondBelowTheFirst)
{
    ASSERT_TRUE(Load(u"about:blank"_s));
    FPanel.WriteHtml(NoticeHtml(u"第一条公告"_s));
    // The second notice holds markup that must be rendered, not shown as text, so innerText reads
    // 'second notice'.
    FPanel.WriteHtml(NoticeHtml(u"second <b>notice</b>"_s));
    const QString read =
        u"var spans = document.querySelectorAll('span');"
        " [document.body.innerText, spans.length,"
        "  spans[0].getBoundingClientRect().bottom <= spans[1].getBoundingClientRect().top]"_s;
    // Two spans, with the first one's bottom not below the second one's top: both texts are in the
    // page, the second after the first.
    const QVariantList expected{u"第一条公告\nsecond notice"_s, 2, true};
    EXPECT_EQ(EvalUntil(Document(), read, expected), QVariant(expected));
    // Writing must not put the panel back into loading.
    EXPECT_FALSE(FPanel.IsLoading());
}

// The main window writes notices as they arrive, also while its blank page is still loading: they
// wait for the document and appear in the order written.
TEST_F(Panel, HtmlWrittenWhileThePageLoadsAppearsOnceItIsThere)
{
    // Written before any Navigate, yet it must still appear first.
    FPanel.WriteHtml(NoticeHtml(u"before any page"_s));
    FPanel.Navigate(u"about:blank"_s);
    FPanel.WriteHtml(NoticeHtml(u"第一条公告"_s));
    FPanel.WriteHtml(NoticeHtml(u"第二条公告"_s));
    ASSERT_TRUE(WaitShown());
    const QString expected = u"before any page\n第一条公告\n第二条公告"_s;
    EXPECT_EQ(EvalUntil(Document(), u"document.body.innerText"_s, expected), QVariant(expected));
}

// A message handler is a plain function with no context, so the list it fills is reached through
// this pointer, which is set only while capturing.
QStringList *CapturedDebug = nullptr;

void CaptureDebug(QtMsgType, const QMessageLogContext &, const QString &message)
{
    CapturedDebug->append(message);
}

TEST_F(Panel, WriteHtmlOnADocumentWithoutBodyTellsTheDebuggerAndChangesNothing)
{
    // An SVG document has no body element, so the written HTML has nowhere to go.
    Server().Page(
        "/drawing.svg",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><rect width="20" height="20"/></svg>)",
        "image/svg+xml");
    ASSERT_TRUE(Load(Server().Url("/drawing.svg")));
    QStringList debug;
    CapturedDebug = &debug;
    // The previous handler is kept so it can be put back.
    const QtMessageHandler previous = qInstallMessageHandler(CaptureDebug);
    FPanel.WriteHtml(u"<p>lost</p>"_s);
    const bool told = PumpUntil([&] { return !debug.isEmpty(); }, PageTimeoutMs);
    // Put back before any assertion, so a failed assertion cannot leave the capture pointing at a
    // list that no longer exists.
    qInstallMessageHandler(previous);
    CapturedDebug = nullptr;
    ASSERT_TRUE(told);
    // The message names the method and carries more than its prefix.
    EXPECT_TRUE(debug.first().startsWith(u"WriteHtml:"_s)) << debug.first().toStdString();
    EXPECT_GT(debug.first().size(), 10);
    EXPECT_EQ(Eval(Document(), u"document.documentElement.outerHTML.includes('lost')"_s),
              QVariant(false));
}

TEST_F(Panel, ShowsNoDialogsOfTheEnginesOwn)
{
    Server().Page("/dialogs", R"(<html><body><div id="out">before</div><script>
        alert('alert'); var c = confirm('confirm'); var p = prompt('prompt', 'x');
        window.open('/elsewhere');
        document.getElementById('out').textContent = [c, p].join(' ');
        </script></body></html>)");
    // A dialog would run its own modal loop: close it and note it instead of hanging.
    QStringList dialogs;
    // Runs every 100 ms from the event loop, which a modal dialog's own loop keeps running; it
    // closes any modal widget and records its class.
    QTimer watchdog;
    watchdog.callOnTimeout(&watchdog, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            dialogs << QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    watchdog.start(100);
    ASSERT_TRUE(Load(Server().Url("/dialogs")));
    // confirm must answer false and prompt null, which join renders as empty, giving 'false '.
    EXPECT_EQ(EvalUntil(Document(), u"document.getElementById('out').textContent"_s, u"false "_s),
              QVariant(u"false "_s));
    // The sentinel: a request the page makes after window.open(), which would have asked first.
    Eval(Document(), u"new Image().src = '/dialogs-sentinel'"_s);
    // Once the sentinel request arrives, any request the earlier window.open would have made has
    // had its chance.
    ASSERT_TRUE(
        PumpUntil([] { return Server().Requests("/dialogs-sentinel") > 0; }, PageTimeoutMs));
    EXPECT_EQ(Server().Requests("/elsewhere"), 0); // no window of its own either
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u' ').toStdString();
    // No top-level window other than the panel may be visible, so no popup opened either.
    for (const QWidget *window : QApplication::topLevelWidgets())
        EXPECT_TRUE(window == &FPanel || !window->isVisible()) << window->metaObject()->className();
}

TEST_F(Panel, TellsWhetherAMouseEventTargetsItsBrowser)
{
    const QPoint middle(200, 100);
    EXPECT_FALSE(FPanel.IsWebTarget(FPanel.childAt(middle))); // loading: the caption is there
    Server().Page("/target", "<html><body>target</body></html>");
    ASSERT_TRUE(Load(Server().Url("/target")));
    QWidget *target = FPanel.childAt(middle);
    ASSERT_NE(target, nullptr);
    EXPECT_NE(target, FPanel.WebHandle()); // the engine's own child widget
    EXPECT_TRUE(FPanel.IsWebTarget(target));
    EXPECT_TRUE(FPanel.IsWebTarget(FPanel.WebHandle()));
    // The panel itself, its gauge, nullptr and another panel's browser all count as outside.
    EXPECT_FALSE(FPanel.IsWebTarget(&FPanel));
    EXPECT_FALSE(FPanel.IsWebTarget(FPanel.Gauge()));
    EXPECT_FALSE(FPanel.IsWebTarget(nullptr));
    const TQivPanelWebBrowser other;
    EXPECT_FALSE(FPanel.IsWebTarget(other.WebHandle()));
}

TEST_F(Panel, ShowsAPageScriptsResult)
{
    // A document.write that runs during parsing must be executed and its output shown.
    Server().Page("/writes", R"(<html><body><script>
        document.write('<p id="written">' + ['脚本', 'ran'].join(' ') + '</p>');
        </script></body></html>)");
    ASSERT_TRUE(Load(Server().Url("/writes")));
    EXPECT_EQ(
        EvalUntil(Document(), u"document.getElementById('written').textContent"_s, u"脚本 ran"_s),
        QVariant(u"脚本 ran"_s));
}

// The program's first window shows before the engine starts: panels made while the browsers are
// held start theirs once one of them has been painted, then show what they were asked meanwhile.
TEST(HeldPanels, StartTheirBrowsersOnceOneIsPaintedAndShowWhatTheyWereAskedMeanwhile)
{
    Server().Page("/held-banner", "<html><body>banner</body></html>");
    // From here on, new panels do not create their browsers.
    TQivPanelWebBrowser::HoldBrowsers();
    TQivPanelWebBrowser shown;
    TQivPanelWebBrowser hidden;
    shown.Navigate(Server().Url("/held-banner"));
    hidden.Navigate(Server().Url("/held-banner"));
    hidden.WriteHtml(u"<p>written</p>"_s);
    hidden.RefreshWeb();
    // After 200 ms, neither panel has a browser child and the server has seen no request.
    QTest::qWait(200);
    EXPECT_EQ(shown.findChild<TWebBrowserEmbed *>(), nullptr);
    EXPECT_EQ(hidden.findChild<TWebBrowserEmbed *>(), nullptr);
    EXPECT_EQ(Server().Requests("/held-banner"), 0);

    shown.resize(343, 75);
    // Painting this panel releases the hold for both panels.
    shown.show();
    ASSERT_TRUE(
        PumpUntil([&] { return !shown.IsLoading() && !hidden.IsLoading(); }, PageTimeoutMs));
    // The hidden panel shows the page, then the written HTML after it.
    EXPECT_EQ(
        EvalUntil(hidden.WebBrowser()->Doc2(), u"document.body.textContent"_s, u"bannerwritten"_s),
        QVariant(u"bannerwritten"_s));
    // Two requests, one per Navigate: the refresh asked for while held adds none.
    EXPECT_EQ(Server().Requests("/held-banner"), 2);
}

} // namespace
