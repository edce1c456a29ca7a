#pragma once

#include <QWidget>

class TMemo;
class QPushButton;
class TQivPanelWebBrowser;

// The window in which the member answers one question, shown beside the question's page. One is
// opened for every request, so several may be open at once; a verdict finds its dialog by URL.
class TfrmAnswerQuestion : public QWidget {
    Q_OBJECT

public:
    explicit TfrmAnswerQuestion(QWidget *Parent = nullptr);
    ~TfrmAnswerQuestion() override;

    QString URL() const { return FURL; }
    void SetURL(const QString &Value); // and shows the question's page
    int questionid() const { return Fquestionid; }
    void Setquestionid(int Value) { Fquestionid = Value; }

    void ShowAnswerResult(bool AResult);
    void EnabledControl(bool ABool);

private:
    void BtnPostClick();

    TQivPanelWebBrowser *WebQuestion = nullptr;
    TMemo *MmoContent = nullptr;
    QPushButton *BtnPost = nullptr;
    QPushButton *BtnClose = nullptr;
    QString FURL;
    int Fquestionid = 0;
};

void ShowAnswerQuestionForm(const QString &Caption, const QString &URL, int questionid);
// Among the open answer dialogs, in the order they were opened, the first whose URL equals URL
// ignoring letter case; none when no dialog waits for that question.
TfrmAnswerQuestion *FindAnswerQuestionForm(const QString &URL);
