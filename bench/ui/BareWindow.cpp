// The floor of the login dialog's start-up: a bare QApplication showing an empty window of the
// dialog's size. Its window title, "BareWindow", is what the timing script waits for.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("BareWindow"));
    window.setFixedSize(343, 228);
    window.show();
    return QApplication::exec();
}
