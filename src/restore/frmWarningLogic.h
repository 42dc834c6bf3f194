#pragma once
#include <QObject>
#include <QString>
#include <QTimer>

// The logic of the replace prompt "frmWarning": it shows the existing file and the
// restored copy (from ReplaceTargetPath .. ReplaceNewDate), counts down 30 seconds and
// then answers No by itself, and puts the user's answer into ReplaceAnswer.
class frmWarningLogic : public QObject {
    Q_OBJECT

public:
    explicit frmWarningLogic(QObject* parent = nullptr);

    // The texts the window shows.
    QString caption;
    QString lblFile;
    QString lblSize1;
    QString lblDate1;
    QString lblSize2;
    QString lblDate2;
    QString cmdNoCaption = QStringLiteral("No");
    int lblTime = 30;

    QTimer tmr30;

    void Form_Load();
    void tmr30_Timer();
    void Form_Click();
    void cmdYes_Click();
    void cmdYesAll_Click();
    void cmdNo_Click();
    void Command1_Click(); // No to All
    void cmdCancel_Click();

    // The prompt takes no more answers: one was given, or its question was withdrawn.
    bool answered() const { return answered_; }
    // The restore that asked was cancelled: the prompt closes without an answer and
    // without a line in the log; ReplaceAnswer stays as the run left it.
    void withdraw();
    // While held, the countdown waits (a message of another window is shown over the
    // prompt); it goes on from where it was once let go.
    void holdCountdown(bool held) { held_ = held; }
    // The program ends while the prompt asks: nobody answered. The log says so, and the
    // question is withdrawn as the restore's own Cancel withdraws it: the existing file
    // stays and the ending restore goes no further.
    void programEnding();

    static QString messageText() { return QStringLiteral("File exists..."); }

signals:
    void changed();
    void closeRequested();
    void beepRequested();

private:
    void answer(const QString& logLine, int value);
    bool answered_ = false;
    bool held_ = false;
};
