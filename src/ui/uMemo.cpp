/*
 * Enforces a maximum length by checking each way text comes in against Room, the number of units
 * the limit leaves once the selection is replaced. A key that would go over is swallowed.
 * Input-method commits, pastes and drops are trimmed by Fitted, which first turns every line
 * ending into one unit, so the text already in the box is never touched.
 */
#include "ui/uMemo.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include <limits>

using namespace Qt::StringLiterals;

TMemo::TMemo(const QString &Text, QWidget *Parent) : QPlainTextEdit(Text, Parent)
{
    setTabChangesFocus(true);
}

qsizetype TMemo::Room() const
{
    if (FMaxLength <= 0)
        return std::numeric_limits<qsizetype>::max();
    // The selection counts as freed, since what is inserted replaces it: with a limit of 10, a
    // text of 8 and 3 selected, there is room for 5.
    const qsizetype kept = toPlainText().size() - textCursor().selectedText().size();
    return std::max<qsizetype>(FMaxLength - kept, 0);
}

// One line break is one unit in the box, however the source ends its lines; a character made of
// two units is never cut in half.
QString TMemo::Fitted(QString Text) const
{
    Text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    qsizetype length = std::min(Text.size(), Room());
    // Stepping back over a trailing high surrogate keeps a pair whole: with room for 3 units and a
    // pair starting at index 2, only 2 units are kept.
    if (length > 0 && length < Text.size() && Text.at(length - 1).isHighSurrogate())
        --length;
    return Text.left(length);
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString text = lineBreak ? u"\n"_s : event->text();
    const bool typed = !text.isEmpty() && (lineBreak || text.at(0).isPrint());
    if (typed && !isReadOnly() && text.size() > Room()) {
        event->accept(); // not passed on: Enter would press the dialog's default button
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::inputMethodEvent(QInputMethodEvent *event)
{
    const QString fitted = Fitted(event->commitString());
    if (fitted.size() == event->commitString().size()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent cut(event->preeditString(), event->attributes());
    cut.setCommitString(fitted, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&cut);
}

void TMemo::insertFromMimeData(const QMimeData *source)
{
    if (FMaxLength <= 0 || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString fitted = Fitted(source->text());
    if (fitted.isEmpty())
        return;
    QMimeData plain;
    plain.setText(fitted);
    QPlainTextEdit::insertFromMimeData(&plain);
}
