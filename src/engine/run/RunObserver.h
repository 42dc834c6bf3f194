#pragma once
#include <QString>

// What the stages of a backup run tell the window that shows it, and ask of it. The
// progress window implements it; the default logs to the status log, shows nothing and
// reads the process-wide CancelRequested.
class RunObserver {
public:
    virtual ~RunObserver() = default;

    // Sets the status box's whole text.
    void setStatus(const QString& text) {
        status_ = text;
        statusChanged(text);
    }
    const QString& status() const { return status_; }

    // One line of the status log.
    virtual void log(const QString& line);
    // Let pending events through (timers, the Cancel button). Called every few dozen
    // milliseconds while a stage works, never once per file.
    virtual void pump() {}
    // The run's cancel request.
    virtual bool cancelRequested();
    // Share of the current long step done, 0..1 (packing, encryption).
    virtual void progress(double share) { (void)share; }

protected:
    virtual void statusChanged(const QString& text) { (void)text; }

private:
    QString status_;
};

// A status text with its "working" dots moved one step on: none, ".", "..", "..." and
// back to none (every dot of the text takes the step), as the run and the restore show
// them while they read long lists.
QString advanceStatusDots(QString text);
