#pragma once

#include <QTabWidget>

#include <functional>

class QToolButton;

// A page control whose tabs can be hidden one by one, with a close button on the active tab
// only. Closing is the owner's decision: the button only reports the click.
class TPageControl : public QTabWidget {
    Q_OBJECT

public:
    explicit TPageControl(QWidget *Parent);

    void SetOnCloseClick(std::function<void()> Handler) { FOnCloseClick = std::move(Handler); }
    QToolButton *CloseButton() const { return FCloseButton; }

private:
    void MoveCloseButton(int Index);

    QToolButton *FCloseButton = nullptr;
    int FButtonTab = -1;
    std::function<void()> FOnCloseClick;
};
