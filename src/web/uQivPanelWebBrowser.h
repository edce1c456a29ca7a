#pragma once

#include "platform/core/TObject.h"

#include <QFrame>
#include <QString>
#include <QStringList>

class QProgressBar;
class TWebBrowserEmbed;

// The web panel every window uses for a site page. While a page loads the browser is hidden
// (its inner panel is 0 pixels wide) and the panel's caption and gauge show; once the progress
// reaches its maximum the browser covers the panel until the next Navigate.
class TQivPanelWebBrowser : public QFrame, public TObject {
    Q_OBJECT

public:
    explicit TQivPanelWebBrowser(QWidget *AOwner = nullptr);
    ~TQivPanelWebBrowser() override;

    // From now on new panels start no browser until a panel has been painted: the first window
    // shows without waiting a tenth of a second for the web engine to start. Meanwhile a panel
    // keeps what it is asked to show; asking for its browser control starts the browser at once.
    static void HoldBrowsers();

    void Navigate(const QString &AURL);
    // Appends HTML to the document's body; while a page loads it waits for the new document.
    void WriteHtml(const QString &AHtml);
    void RefreshWeb();

    bool Is3D() const { return FIs3D; }
    void SetIs3D(bool Value) { FIs3D = Value; }
    bool IsScroll() const { return FIsScroll; }
    void SetIsScroll(bool Value) { FIsScroll = Value; }
    QString Caption() const { return FCaption; }

    // The browser control: a mouse event is meant for it when IsWebTarget says so, since the
    // engine renders into child widgets of its own.
    QWidget *WebHandle() const;
    bool IsWebTarget(const QObject *Target) const;
    bool IsLoading() const;

    TWebBrowserEmbed *WebBrowser() const;
    QProgressBar *Gauge() const { return FGauge; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static void ReleaseBrowsers();
    void StartBrowser();
    void ProgressChange(int Progress, int ProgressMax);
    void DocumentComplete();
    void FillPanel();
    void AppendToDocument(const QString &AHtml);

    QWidget *FBackGround = nullptr;
    TWebBrowserEmbed *FWebBrowser = nullptr; // none while the browsers are held
    QString FHeldURL;                        // the address to show once the browser starts
    QProgressBar *FGauge = nullptr;
    bool FIs3D = true;
    bool FIsScroll = true;
    bool FBrowserShown = false;
    // Whether the current document is complete; HTML written before that waits in FPendingHtml,
    // since the load would replace the document it went to.
    bool FDocumentReady = false;
    QStringList FPendingHtml;
    QString FCaption;
};
