#pragma once

#include <QTabWidget>

class QToolButton;

// A page control whose tabs can be hidden one by one, with a close button on the active tab
// only. Closing is the owner's decision: the button only reports the click.
class TPageControl : public QTabWidget {
    Q_OBJECT

public:
    explicit TPageControl(QWidget *Parent);

    QToolButton *CloseButton() const { return FCloseButton; }

Q_SIGNALS:
    void CloseClick();

private:
    void MoveCloseButton(int Index);

    QToolButton *FCloseButton = nullptr;
    int FButtonTab = -1;
};
