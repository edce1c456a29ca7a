#pragma once

#include <QPlainTextEdit>

// The dialogs' multi-line box. Tab moves on to the next control, as in a single-line edit. A
// maximum length, counted in UTF-16 units, refuses what would go beyond it: a key or an input
// method's text that does not fit is not typed, a paste or a drop is cut to fit; the text already
// there and the undo history stay as they are.
class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TMemo(QWidget *Parent = nullptr) : TMemo(QString(), Parent) {}
    TMemo(const QString &Text, QWidget *Parent);

    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value) { FMaxLength = Value; } // 0: no limit

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    qsizetype Room() const; // what may still be inserted in place of the selection
    QString Fitted(QString Text) const;

    int FMaxLength = 0;
};
