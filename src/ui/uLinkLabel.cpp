/*
 * Makes a label behave as a link by recolouring its palette's text blue or red as the mouse leaves
 * or enters, and by emitting Clicked on a left-button release.
 */
#include "ui/uLinkLabel.h"

#include <QMouseEvent>

TLinkLabel::TLinkLabel(const QString &Text, QWidget *Parent) : QLabel(Text, Parent)
{
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
    SetColor(Qt::blue);
}

void TLinkLabel::enterEvent(QEnterEvent *event)
{
    SetColor(Qt::red);
    QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent *event)
{
    SetColor(Qt::blue);
    QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // A press dragged off the label and released outside its rectangle emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT Clicked();
}

void TLinkLabel::SetColor(Qt::GlobalColor Color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Color);
    setPalette(palette);
}
