#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TMemo;
class QPushButton;

// The window in which the member writes a new question: modeless, at most one at a time, a
// top-level window of its own with its own taskbar button.
class TfrmPostQuestion : public QWidget {
    Q_OBJECT

public:
    explicit TfrmPostQuestion(QWidget *Parent = nullptr);
    ~TfrmPostQuestion() override;

    void showResult(bool PostQuestionResult, const QString &URL);
    void EnabledControl(bool ABool);
    void ClearInput();

private:
    void btnPostClick();
    bool Refuse(const QString &Text, QWidget *Focus);

    QLabel *lbtitle = nullptr;
    QLineEdit *edtTitle = nullptr;
    QLabel *lbcontent = nullptr;
    TMemo *mmoContent = nullptr;
    QLabel *lbtype = nullptr;
    QComboBox *cbbQuestionType = nullptr;
    QLabel *lbhint = nullptr;
    QCheckBox *cbCloseThis = nullptr;
    QPushButton *btnPost = nullptr;
    QPushButton *btnCancle = nullptr;
};

extern TfrmPostQuestion *frmPostQuestion;

void ShowPostQuestionForm();
void ShowPostQuestionResult(bool PostQuestionResult, const QString &URL);

// A multi-line box's text trimmed (and written back trimmed, so the member sees what goes out),
// then HTML-escaped for the site.
QString MemoToHtml(QPlainTextEdit *Memo);
// Restores a minimised window, or brings it to the foreground; then activates it.
void BringFormToFront(QWidget *Form);
