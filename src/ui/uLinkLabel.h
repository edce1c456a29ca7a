#pragma once

#include <QLabel>

#include <functional>

// A label that acts as a link: a hand cursor, its text red while the mouse is over it and blue
// otherwise, and a click handler.
class TLinkLabel : public QLabel {
    Q_OBJECT

public:
    TLinkLabel(const QString &Text, QWidget *Parent);
    void SetOnClick(std::function<void()> Handler) { FOnClick = std::move(Handler); }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void SetColor(Qt::GlobalColor Color);
    std::function<void()> FOnClick;
};
