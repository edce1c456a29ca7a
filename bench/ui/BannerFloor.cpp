// The floor of the client's start-up: a bare QApplication showing one web view of the login
// banner, nothing else. Its window title, "BannerFloor", is what the timing script waits for.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <cstdlib>

int main(int argc, char *argv[])
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--renderer-process-limit=1");
    QApplication application(argc, argv);
    if (argc < 2)
        return EXIT_FAILURE; // usage: banner-floor URL
    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("BannerFloor"));
    view.resize(343, 75);
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return QApplication::exec();
}
