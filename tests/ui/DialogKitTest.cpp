// What the dialogs share: ending every modal loop at once, as "退出系统" and a termination signal do.
#include "UiTestSupport.h"

#include "support/Wait.h"
#include "ui/uDialogKit.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(CloseModalWindows, EndsADialogAndABoxOverItThatHasNoEscapeButton)
{
    QDialog dialog;
    QMessageBox box(QMessageBox::Question, u"提示"_s, u"确定吗？"_s,
                    QMessageBox::Yes | QMessageBox::No, &dialog);
    bool boxReturned = false;
    QTimer::singleShot(0, &dialog, [&] {
        QTimer::singleShot(0, &box, [] { CloseModalWindows(); });
        box.exec();
        boxReturned = true;
    });
    dialog.exec(); // returns only once both loops have ended
    EXPECT_TRUE(boxReturned);
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
