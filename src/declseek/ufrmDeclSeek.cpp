/*
 * Runs a fixed-size dialog that finds which source units declare a keyword. A search trims the
 * keyword, disables the inputs, opens this dialog's own SQLite connection and passes the combo box
 * index and keyword to UsesIndex::Search; the unit names appear one per line, or NotFoundText when
 * there are none. The build button, hidden at construction, gathers ".pas" files under
 * DeclSeekSourceRoot and stores them through UsesIndex::AddUnits while the progress bar counts
 * files. GetConnection opens the link file again before each search or build, and the destructor
 * closes the connection. Every error reaches the user through ShowError.
 */
#include "declseek/ufrmDeclSeek.h"

#include "declseek/UsesIndexUnit.h"
#include "platform/core/DataLink.h"
#include "platform/core/FileLocations.h"
#include "platform/core/IniFile.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Trim.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {
const QString Caption = u"提示"_s;
}

// The config file is read again on each call, so the label and the click can show different
// addresses if the file changes in between.
QString DeclSeekSiteAddress()
{
    return IniFile(FileLocations::ConfigFile())
        .ReadString(u"Web"_s, u"MainWebURL"_s, u"http://127.0.0.1:24681/"_s);
}

// The connection name ends with this object's address in hex, so two open dialogs never share a
// connection while both live.
TfrmDeclSeek::TfrmDeclSeek(QWidget *Owner)
    : QDialog(Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                         | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FConnectionName(u"DeclSeek.frmDeclSeek."_s + QString::number(quintptr(this), 16))
{
    setObjectName(u"frmDeclSeek"_s);
    setWindowTitle(u"对象所在单元搜索器"_s);
    // Closing destroys the dialog, so an opener must not use its pointer after the window closes.
    setAttribute(Qt::WA_DeleteOnClose); // FormClose: close action "free"
    setFixedSize(386, 264);

    LbKeyWord = new QLabel(u"关键词："_s, this);
    LbKeyWord->setGeometry(8, 12, 52, 20);
    EdtKeyWord = new QLineEdit(this);
    EdtKeyWord->setGeometry(60, 10, 138, 24);
    LbType = new QLabel(u"类型："_s, this);
    LbType->setGeometry(208, 12, 40, 20);
    CbbType = new QComboBox(this);
    CbbType->addItems({u"全部"_s, u"类或记录"_s, u"函数"_s, u"过程"_s});
    CbbType->setCurrentIndex(0);
    CbbType->setGeometry(246, 10, 80, 24);
    btnSearch = new QPushButton(u"搜索"_s, this);
    btnSearch->setGeometry(332, 9, 48, 26);
    btnSearch->setDefault(true); // Enter in the keyword searches

    RzGroupBox = new QGroupBox(u"可能所在的单元"_s, this);
    RzGroupBox->setGeometry(5, 42, 375, 186);
    mmoResult = new QPlainTextEdit(RzGroupBox);
    mmoResult->setGeometry(8, 22, 359, 156);
    mmoResult->setReadOnly(true);
    // The result box borrows the tooltip colours for its background and text.
    QPalette tooltip = mmoResult->palette();
    tooltip.setColor(QPalette::Base, tooltip.color(QPalette::ToolTipBase));
    tooltip.setColor(QPalette::Text, tooltip.color(QPalette::ToolTipText));
    mmoResult->setPalette(tooltip);
    BtnCreateData = new QPushButton(u"生成"_s, RzGroupBox);
    BtnCreateData->setGeometry(8, 150, 60, 26);
    BtnCreateData->setAutoDefault(false);
    // Nothing in this file shows the build button or the progress bar, so BtnCreateDataClick runs
    // only once some other code shows the button.
    BtnCreateData->hide();
    ProgressBar1 = new QProgressBar(RzGroupBox);
    ProgressBar1->setGeometry(76, 154, 291, 18);
    ProgressBar1->hide();

    LbURL = new QLabel(u"Talvik "_s + DeclSeekSiteAddress(), this);
    LbURL->setGeometry(8, 238, 300, 20);
    QPalette navy = LbURL->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    LbURL->setPalette(navy);
    QFont underlined = LbURL->font();
    underlined.setUnderline(true);
    LbURL->setFont(underlined);
    LbURL->setCursor(Qt::PointingHandCursor);
    // The label has no click signal; eventFilter turns a left-button release on it into
    // LbURLClick.
    LbURL->installEventFilter(this);

    setTabOrder(EdtKeyWord, CbbType);
    setTabOrder(CbbType, btnSearch);
    EdtKeyWord->setFocus();

    connect(btnSearch, &QPushButton::clicked, this, &TfrmDeclSeek::btnSearchClick);
    connect(BtnCreateData, &QPushButton::clicked, this, &TfrmDeclSeek::BtnCreateDataClick);

    if (const QScreen *display = screen()) // centred on the screen, not over the owner
        move(display->availableGeometry().center() - rect().center());
}

TfrmDeclSeek::~TfrmDeclSeek()
{
    DataLink::Close(FConnectionName);
}

void TfrmDeclSeek::SetForeignOwner(std::unique_ptr<QWindow> Owner)
{
    FForeignOwner = std::move(Owner);
    winId(); // the native window must exist to be given an owner
    // The transient parent keeps the dialog tied to the host's window; FForeignOwner keeps that
    // QWindow alive for as long as the dialog lives.
    if (QWindow *own = windowHandle())
        own->setTransientParent(FForeignOwner.get());
}

bool TfrmDeclSeek::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == LbURL && Event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
        LbURLClick();
        // Returning true consumes the release so the label does no further handling of it.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmDeclSeek::btnSearchClick()
{
    // Trimming first means a keyword made only of blanks counts as empty and is refused.
    const QString keyWord = Trim(EdtKeyWord->text());
    if (keyWord.isEmpty()) {
        MessageBox::Show(u"请输入搜索的关键词！"_s, Caption, TMsgIcon::Error, TMsgButtons::OK,
                         this);
        EdtKeyWord->setFocus();
        return;
    }
    mmoResult->clear();
    EnabledControl(false);
    // Lets the cleared box and disabled controls repaint before the search, which blocks the event
    // loop.
    QCoreApplication::processEvents();

    // When opening fails, GetConnection has already shown the error and returns an unopened
    // handle, so the search is skipped.
    QSqlDatabase db = GetConnection();
    if (db.isOpen()) {
        try {
            const QStringList units =
                UsesIndex::Search(db, UsesIndex::TSearchType(CbbType->currentIndex()), keyWord);
            mmoResult->setPlainText(units.isEmpty() ? UsesIndex::NotFoundText : units.join(u'\n'));
        } catch (const std::exception &error) {
            ShowError(QString::fromUtf8(error.what()));
        }
    }
    // Reached on success, failure and a closed connection alike, because every exception is caught
    // above.
    EnabledControl(true);
}

void TfrmDeclSeek::BtnCreateDataClick()
{
    const QFileInfo root(DeclSeekSourceRoot);
    // With no such absolute directory on this machine the build does nothing and shows nothing.
    if (!root.isAbsolute() || !root.isDir())
        return;
    QStringList files;
    UsesIndex::CollectFiles(DeclSeekSourceRoot, u".pas"_s, files);
    // The maximum is the file count, and the callback sets the value to the number done, so the
    // bar fills exactly when the last file is stored.
    ProgressBar1->setMaximum(files.size());
    QSqlDatabase db = GetConnection();
    if (!db.isOpen())
        return;
    try {
        const UsesIndex::TBuildResult result =
            UsesIndex::AddUnits(db, files, [this](int Done, int, const QString &) {
                ProgressBar1->setValue(Done);
                QCoreApplication::processEvents();
            });
        // A file that cannot be read or stored ends the build with Error set; the files before it
        // stay stored, and the message names the file that stopped it.
        if (!result.Error.isEmpty())
            ShowError(result.FailedFile + u'\n' + result.Error);
    } catch (const std::exception &error) {
        ShowError(QString::fromUtf8(error.what()));
    }
}

void TfrmDeclSeek::LbURLClick()
{
    Shell::Open(DeclSeekSiteAddress());
}

QSqlDatabase TfrmDeclSeek::GetConnection()
{
    try { // reopened for every statement
        // DataLink::Open closes and reopens a connection that already has this name, so each call
        // reads the link file again.
        return DataLink::Open(FileLocations::LinkFile(u"Uses.udl"_s), FConnectionName);
    } catch (const std::exception &error) {
        ShowError(QString::fromUtf8(error.what()));
        return {};
    }
}

void TfrmDeclSeek::EnabledControl(bool ABool)
{
    // The build button, progress bar and link label are left out, so they keep their state during
    // a search.
    const QList<QWidget *> controls{LbKeyWord, EdtKeyWord, LbType, CbbType, mmoResult, btnSearch};
    for (QWidget *control : controls)
        control->setEnabled(ABool);
}

void TfrmDeclSeek::ShowError(const QString &Text)
{
    MessageBox::Show(u"出现了错误！\n"_s + Text, Caption, TMsgIcon::None, TMsgButtons::OK, this);
}
