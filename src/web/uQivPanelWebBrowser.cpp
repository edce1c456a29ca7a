/*
 * A frame that shows a caption and a progress gauge while a page loads. The browser sits in an
 * inner panel kept 0 pixels wide until progress reaches its maximum, and then that panel fills the
 * frame. While HoldBrowsers is in effect, new panels queue in HeldPanels and keep the requested
 * address in FHeldURL. The first paint schedules ReleaseBrowsers, which starts the browser of each
 * held panel still alive. HTML written before the document completes waits in FPendingHtml, and
 * DocumentComplete appends it after setting the body style.
 */
#include "web/uQivPanelWebBrowser.h"

#include "platform/core/DebugOutput.h"
#include "web/uWebBrowserEmbed.h"

#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

void MakeWhite(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The flag is shared by every panel. HeldPanels holds guarded pointers, so a panel destroyed while
// held is skipped on release.
bool BrowsersHeld = false;
QList<QPointer<TQivPanelWebBrowser>> HeldPanels;

} // namespace

TQivPanelWebBrowser::TQivPanelWebBrowser(QWidget *AOwner)
    : QFrame(AOwner), FCaption(u"正在加载,请稍候！"_s)
{
    setFrameShape(QFrame::NoFrame);
    MakeWhite(this);

    FBackGround = new QWidget(this);
    MakeWhite(FBackGround);
    // Zero width and full height: the browser is hidden and the caption and gauge stay visible.
    FBackGround->setGeometry(0, 0, 0, height());
    auto *layout = new QVBoxLayout(FBackGround);
    layout->setContentsMargins(0, 0, 0, 0);
    if (BrowsersHeld)
        HeldPanels.append(this);
    else
        StartBrowser();

    FGauge = new QProgressBar(this);
    FGauge->setTextVisible(true);
    FGauge->setAlignment(Qt::AlignCenter);
    FGauge->setRange(0, 100);
    FGauge->setValue(0);
    FGauge->setStyleSheet(u"QProgressBar { background: yellow; border: 1px solid gray; }"
                          "QProgressBar::chunk { background: green; }"_s);
    FGauge->show();
}

void TQivPanelWebBrowser::HoldBrowsers()
{
    BrowsersHeld = true;
}

void TQivPanelWebBrowser::ReleaseBrowsers()
{
    BrowsersHeld = false;
    // std::exchange empties the list before the loop. Panels created from here on start their
    // browsers at once, because the flag is already false.
    for (const QPointer<TQivPanelWebBrowser> &panel : std::exchange(HeldPanels, {}))
        if (panel)
            panel->WebBrowser();
}

// Inside the inner panel, which is 0 pixels wide until a page is complete: nothing on the screen
// moves when the browser arrives.
void TQivPanelWebBrowser::StartBrowser()
{
    FWebBrowser = new TWebBrowserEmbed(FBackGround);
    FWebBrowser->SetSilent(true);
    FWebBrowser->SetOnDocumentComplete([this](TObject *, const QString &) { DocumentComplete(); });
    FWebBrowser->SetOnProgressChange([this](TObject *, int Progress, int ProgressMax) {
        ProgressChange(Progress, ProgressMax);
    });
    FBackGround->layout()->addWidget(FWebBrowser);
    // An address that arrived while the browsers were held is navigated to once and then cleared.
    if (!FHeldURL.isEmpty())
        FWebBrowser->Navigate(std::exchange(FHeldURL, {}));
}

// Asked for, the browser is there: the panel starts it rather than answer with none.
TWebBrowserEmbed *TQivPanelWebBrowser::WebBrowser() const
{
    // The browser is started lazily from a const getter, hence the const_cast.
    if (!FWebBrowser)
        const_cast<TQivPanelWebBrowser *>(this)->StartBrowser();
    return FWebBrowser;
}

TQivPanelWebBrowser::~TQivPanelWebBrowser()
{
    // Browser, gauge, inner panel: the browser goes while its parent still stands.
    delete FWebBrowser;
    // Deleting a child removes it from its parent, so the base destructor does not delete these a
    // second time.
    delete FGauge;
    delete FBackGround;
}

void TQivPanelWebBrowser::Navigate(const QString &AURL)
{
    // The browser is hidden again, and the caption and gauge stay visible until the new page's
    // progress completes.
    FBrowserShown = false;
    FDocumentReady = false;
    FBackGround->setGeometry(0, 0, 0, height());
    if (FWebBrowser)
        FWebBrowser->Navigate(AURL);
    else
        FHeldURL = AURL;
}

void TQivPanelWebBrowser::WriteHtml(const QString &AHtml)
{
    // Until the document completes, HTML is queued in the order it was written.
    if (FDocumentReady)
        AppendToDocument(AHtml);
    else
        FPendingHtml.append(AHtml);
}

void TQivPanelWebBrowser::AppendToDocument(const QString &AHtml)
{
    FWebBrowser->Doc2().AppendBodyHtml(
        AHtml, [](const QString &Message) { DebugOutput(u"WriteHtml:"_s + Message); });
}

void TQivPanelWebBrowser::RefreshWeb()
{
    if (!FWebBrowser)
        return; // the held address loads afresh anyway
    // After a refresh, writes wait for the reloaded document to complete.
    FDocumentReady = false;
    FWebBrowser->Refresh();
}

QWidget *TQivPanelWebBrowser::WebHandle() const
{
    return WebBrowser();
}

bool TQivPanelWebBrowser::IsWebTarget(const QObject *Target) const
{
    return FWebBrowser && FWebBrowser->ContainsTarget(Target);
}

bool TQivPanelWebBrowser::IsLoading() const
{
    return !FBrowserShown;
}

void TQivPanelWebBrowser::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The gauge is a quarter of the width, 15 pixels tall and 20 below the centre. For example, a
    // 400x300 panel gives a 100-pixel gauge at x 150, y 162.
    const int gaugeWidth = width() / 4;
    const int gaugeHeight = 15;
    FGauge->setGeometry((width() - gaugeWidth) / 2, (height() - gaugeHeight) / 2 + 20, gaugeWidth,
                        gaugeHeight);
    if (FBrowserShown)
        FillPanel();
    else
        FBackGround->setGeometry(0, 0, 0, height());
}

void TQivPanelWebBrowser::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawText(rect(), Qt::AlignCenter, FCaption);
    // The zero-delay timer runs the release after this paint. Later paints may schedule it again,
    // and those runs find the list empty.
    if (BrowsersHeld) // once this paint is on the screen
        QTimer::singleShot(0, &ReleaseBrowsers);
}

void TQivPanelWebBrowser::ProgressChange(int Progress, int ProgressMax)
{
    FGauge->setMaximum(ProgressMax);
    // The value is clamped into the new range, so Progress 150 of 100 shows 100 and counts as
    // complete.
    FGauge->setValue(qBound(FGauge->minimum(), Progress, FGauge->maximum()));
    if (ProgressMax == FGauge->value()) {
        FBrowserShown = true;
        FillPanel();
    }
}

void TQivPanelWebBrowser::FillPanel()
{
    // Raising the panel puts the browser over the gauge.
    FBackGround->setGeometry(rect());
    FBackGround->raise();
}

void TQivPanelWebBrowser::DocumentComplete()
{
    // The document's own failures (no HTML body, say) are ignored by the document access itself.
    const WebDocument document = FWebBrowser->Doc2();
    // The body style changes only when scrolling or the 3D border is turned off.
    if (!FIsScroll)
        document.SetBodyScroll(u"no"_s);
    if (!FIs3D) {
        document.SetBodyStyle(u"border"_s, u"none"_s);
        document.SetBodyStyle(u"margin"_s, u"0px"_s);
    }
    // Ready is set before the queue is flushed, so HTML written from here on goes straight to the
    // document.
    FDocumentReady = true;
    for (const QString &html : std::exchange(FPendingHtml, {}))
        AppendToDocument(html);
}
