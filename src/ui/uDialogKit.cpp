#include "ui/uDialogKit.h"

#include "client/ClientAppUnit.h"
#include "platform/core/MessageBox.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

using namespace Qt::StringLiterals;

bool CheckServerConnection(QWidget *Owner)
{
    if (ClientApp && ClientApp->Connected())
        return true;
    MessageBox::Show(u"无法连接到服务器，请检查网络！"_s, u"提示"_s, TMsgIcon::Information,
                     TMsgButtons::OK, Owner);
    return false;
}

void LimitLength(QPlainTextEdit *Memo, int MaxLength)
{
    QObject::connect(Memo, &QPlainTextEdit::textChanged, Memo, [Memo, MaxLength] {
        const QString text = Memo->toPlainText();
        if (text.size() <= MaxLength)
            return;
        const int position = qMin(Memo->textCursor().position(), MaxLength);
        Memo->setPlainText(text.left(MaxLength));
        QTextCursor cursor = Memo->textCursor();
        cursor.setPosition(position);
        Memo->setTextCursor(cursor);
    });
}

QString MemoText(const QPlainTextEdit *Memo)
{
    QString text = Memo->toPlainText();
    return text.replace(u"\n"_s, u"\r\n"_s);
}

bool SameTextAsciiCase(const QString &First, const QString &Second)
{
    if (First.size() != Second.size())
        return false;
    const auto fold = [](QChar c) {
        return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c;
    };
    for (qsizetype i = 0; i < First.size(); ++i)
        if (fold(First.at(i)) != fold(Second.at(i)))
            return false;
    return true;
}

void SetStarEcho(QWidget *Edit)
{
    if (auto *line = qobject_cast<QLineEdit *>(Edit))
        line->setEchoMode(QLineEdit::Password);
    Edit->setStyleSheet(u"QLineEdit { lineedit-password-character: 42; }"_s);
}
