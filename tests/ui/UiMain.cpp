#include "platform/gui/WebView.h"
#include "platform/gui/WidgetHooks.h"
#include "ui/UiFonts.h"

#include <QApplication>

#include <gtest/gtest.h>

// One application and one web engine for every window test of the executable.
int main(int argc, char **argv)
{
    PrepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutes();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
