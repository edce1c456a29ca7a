#pragma once

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;

// The translucent silver cover laid over the main window while a listing of the question database
// runs, with its notice in a centred panel. It is painted as soon as it is created, before the
// slow work starts, and destroyed when it is closed.
class TfrmWaitForm : public QWidget {
    Q_OBJECT

public:
    // Covers ACover (the main window) exactly; without one it stands alone.
    explicit TfrmWaitForm(QWidget *ACover);
    ~TfrmWaitForm() override;

    QFrame *PlWait = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend void ShowWaitForm(QWidget *ACover);
    void FormCreate(QWidget *ACover);
    void TakeKeyboard();
    void FormClose();

    QLabel *FCaption = nullptr;
    QPointer<QWidget> FFocusBefore; // the keyboard belongs to the cover while it shows
    bool FClosed = false;
};

// The most recently created wait window that is still open, or none.
extern TfrmWaitForm *frmWaitForm;

// A new wait window over ACover (the main window), shown modeless.
void ShowWaitForm(QWidget *ACover);
// Closes the most recently created wait window still open. Every ShowWaitForm is matched by one
// CloseWaitForm, so a listing that started while another one was still running leaves no cover
// behind: each closes its own.
void CloseWaitForm();
