#pragma once

#include "ui/uDialogKit.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TMemo;
class QPushButton;

// The window in which the member writes a new question: modeless, at most one at a time, a
// top-level window of its own with its own taskbar button. It offers the classifications it is
// given, the first entry asking for a choice.
class TfrmPostQuestion : public QWidget {
    Q_OBJECT

public:
    explicit TfrmPostQuestion(const QStringList &QuestionTypes, QWidget *Parent = nullptr);
    ~TfrmPostQuestion() override;

    void showResult(bool PostQuestionResult, const QString &URL);
    void EnabledControl(bool ABool);
    void ClearInput();

private:
    void btnPostClick();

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

// The open dialog in front, else a new one offering QuestionTypes.
void ShowPostQuestionForm(const QStringList &QuestionTypes);
// The verdict to the open dialog; without one, a line to Log.
void ShowPostQuestionResult(bool PostQuestionResult, const QString &URL, const TLogSink &Log);

// A multi-line box's text trimmed (and written back trimmed, so the member sees what goes out),
// then HTML-escaped for the site.
QString MemoToHtml(QPlainTextEdit *Memo);
// Restores a minimised window, or brings it to the foreground; then activates it.
void BringFormToFront(QWidget *Form);
