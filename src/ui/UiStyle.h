#pragma once

#include <QColor>
#include <QString>

class QGroupBox;

// The colours and style sheets of the windows, in one place: a change of look is made here.
namespace UiStyle {

// The tiles of the tool bar and the program's icon.
inline constexpr QColor ProgramTile(0x1f, 0x6f, 0xc5);
inline constexpr QColor PostQuestionTile(0x2e, 0x7d, 0x32);
inline constexpr QColor UploadTile(0x00, 0x83, 0x8f);
inline constexpr QColor ShareURLTile(0x15, 0x65, 0xc0);
inline constexpr QColor DeclSeekTile(0x6a, 0x1b, 0x9a);
inline constexpr QColor ReportTile(0xc6, 0x28, 0x28);
inline constexpr QColor PasswordTile(0xef, 0x6c, 0x00);
inline constexpr QColor BlackListTile(0x42, 0x42, 0x42);
inline constexpr QColor IdeaTile(0x55, 0x8b, 0x2f);

// The rows of the transfer task list, and its progress bar.
inline constexpr QColor TaskSelectedFocused(185, 204, 236);
inline constexpr QColor TaskSelected(229, 236, 248);
inline constexpr QColor TaskFrameFocused(122, 160, 218);
inline constexpr QColor TaskFrame(152, 181, 226);
inline constexpr QColor TaskBarFrame(128, 128, 128);
inline constexpr QColor TaskBar(202, 197, 187);

// The wait window's cover: silver, 70 % opaque.
inline constexpr QColor WaitCover(192, 192, 192, 180);

// A group box whose caption is bold, its contents not.
void SetBoldCaption(QGroupBox *Box);

inline const QString LogPane = // blue on pale yellow
    QStringLiteral("QPlainTextEdit { background: #ffffe1; color: blue; }");
inline const QString HintText = QStringLiteral("color: blue;");   // beside an input
inline const QString WarningText = QStringLiteral("color: red;"); // what the member may not do
// A text box whose selection stays visible without the focus.
inline const QString KeptSelection = QStringLiteral(
    "QPlainTextEdit { selection-background-color: #3399ff; selection-color: white; }");
inline const QString StarEcho = QStringLiteral("QLineEdit { lineedit-password-character: 42; }");
inline const QString CompactTabs =
    QStringLiteral("QTabBar::tab { height: 19px; padding: 0 10px; }");

// The side bar: groups on white, each framed, under a caption on a pale blue gradient.
inline const QString SideBar = QStringLiteral("background: white;");
QString SideBarGroup(const QString &Name);
inline const QString SideBarCaption = QStringLiteral(
    "font-weight: bold; color: #15428b; padding: 3px 6px;"
    "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ffffff, stop:1 #c7d8f2);");
inline const QString SideBarItems =
    QStringLiteral("QListWidget::item { padding: 3px 10px; color: #1e3d7b; }"
                   "QListWidget::item:selected { background: #c1d2ee; color: black; }");

} // namespace UiStyle
