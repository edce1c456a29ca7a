// Pictures of the web panel for the eye, not a test: the panel while its page is on the way, and
// the panel showing a Chinese page.
//
//   web_panel_screenshots DIRECTORY    (offscreen, or under xvfb-run)
#include "platform/gui/WebView.h"
#include "support/LoopbackHttp.h"
#include "support/Wait.h"
#include "web/uQivPanelWebBrowser.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int PageTimeoutMs = 30000;

// The engine paints some time after it reports a load, and tells nobody when: a picture waits.
void LetPaint(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Save(QWidget &widget, const QDir &dir, const QString &name)
{
    const QString file = dir.filePath(name);
    const bool saved = widget.grab().save(file);
    std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "could not write",
                 qPrintable(file));
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    PrepareWebEngine();
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }

    TLoopbackHttp server;
    server.HeldPage("/chinese", R"(<html><head><meta charset="utf-8"></head><body>
        <h2>Talvik问答知识库系统</h2><p>最新推荐问题：如何在 Delphi 中查找一个类声明所在的单元？</p>
        <p>系统公告：服务器将于今晚 22:00 维护，请稍候再试！</p></body></html>)");
    TQivPanelWebBrowser panel;
    panel.resize(480, 320);
    panel.show();
    panel.Navigate(server.Url("/chinese"));
    if (!PumpUntil([&] { return server.Requests("/chinese") > 0; }, PageTimeoutMs)) {
        std::fprintf(stderr, "the page was never asked for\n");
        return 1;
    }
    LetPaint(300);
    bool saved = Save(panel, dir, u"panel-loading.png"_s);
    server.Release("/chinese");
    if (!PumpUntil([&] { return !panel.IsLoading(); }, PageTimeoutMs)) {
        std::fprintf(stderr, "the page never completed\n");
        return 1;
    }
    LetPaint(1000);
    saved = Save(panel, dir, u"panel-chinese.png"_s) && saved;
    return saved ? 0 : 1;
}
