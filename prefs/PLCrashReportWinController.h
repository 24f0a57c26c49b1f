#pragma once
// The window the launch after a crash shows: what the last run's crash record says (its frames
// symbolised) with that run's console log, a description, an e-mail address and whether a reply
// is wanted. Send keeps the answer beside the record in the reports folder (feedbackPathFor, 0600)
// and the address for next time, and sends a ticket with the answer, the record and that run's
// console log to the help desk (kept in the support folder's "Bug Reports" when none is set up or
// the upload fails); the window hides at once, the upload runs on the client's thread and its
// outcome is logged. Cancel keeps and sends nothing typed. The frames are symbolised on a worker
// and shown once done. Main thread.
#include "platform/basics/PLCrashRecord.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <thread>

class GrooveHQReporter;
class QCheckBox;

// A description is a few sentences, never a pasted log.
class PLCrashReporterDescriptionField final : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxPaste = 550;
    explicit PLCrashReporterDescriptionField(QWidget* parent = nullptr);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

class PLCrashReporterEmailField final : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 550;
    explicit PLCrashReporterEmailField(QWidget* parent = nullptr);
};

class PLCrashReportWinController final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSend = 1;
    static constexpr int kCancel = 0;

    explicit PLCrashReportWinController(const PLCrashRecord& record, const QString& consoleLog,
                                        QWidget* parent = nullptr);
    ~PLCrashReportWinController() override;

    // The report field shows the symbolised frames (the raw lines until then).
    bool framesSymbolised() const { return symbolised_; }
    QString reportFieldStringValue() const;

    // Shows the window; `completion` gets kSend or kCancel once it is dismissed.
    void openWithCompletionHandler(std::function<void(int)> completion);

    QString emailFieldStringValue() const;
    void setEmailFieldStringValue(const QString& text);
    QString descriptionFieldStringValue() const;
    void setDescriptionFieldStringValue(const QString& text);
    bool wantsReply() const;
    void setWantsReply(bool on);

    void sendClicked();
    void cancelClicked();
    // Where Send sends (non-owning; it outlives every upload): GrooveHQReporter::mainReporter()
    // unless set.
    void setReporter(GrooveHQReporter* reporter) { reporter_ = reporter; }

    // The message Send keeps: the description, under the reply banner when a reply is wanted.
    static QString feedbackMessage(const QString& description, bool wantsReply);
    // "feedback-<record's name>-<its time in ms>.txt": a record of a later run with the same pid
    // keeps its own. Empty for a record with no path.
    static QString feedbackPathFor(const PLCrashRecord& record);
    // Writes the answer beside the record; false when it could not be written.
    static bool keepFeedback(const PLCrashRecord& record, const QString& email, const QString& message);

    // The launch's step: the newest crash record of an earlier run in the folder, shown once
    // (every pending record is then marked shown). Null when there is none.
    static PLCrashReportWinController* showPendingReport(const QString& folder);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void finish(int result);
    void sendToHelpDesk(const QString& email, const QString& message);

    PLCrashRecord record_;
    QString consoleLog_;
    std::thread symboliser_;
    bool symbolised_ = false;
    QPlainTextEdit* reportField_;
    PLCrashReporterDescriptionField* descriptionField_;
    QCheckBox* replyButton_;
    PLCrashReporterEmailField* emailField_;
    std::function<void(int)> completion_;
    GrooveHQReporter* reporter_ = nullptr;
    bool finished_ = false;
};
