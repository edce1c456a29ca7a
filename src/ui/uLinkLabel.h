#pragma once

#include <QLabel>

// A label that acts as a link: a hand cursor, its text red while the mouse is over it and blue
// otherwise, and a click reported as Clicked.
class TLinkLabel : public QLabel {
    Q_OBJECT

public:
    TLinkLabel(const QString &Text, QWidget *Parent);

Q_SIGNALS:
    void Clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void SetColor(Qt::GlobalColor Color);
};
