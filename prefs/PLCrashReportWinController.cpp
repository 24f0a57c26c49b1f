/*
 * Brings the last run's crash record to the user and passes the answer on. showPendingReport picks
 * a record, marks the pending ones shown and opens the window; the constructor fills in the raw
 * frames and starts a worker whose symbolised text is queued back to the main thread. Send, Cancel
 * and closing all end in finish, which acts once: for Send it stores the address, writes the
 * feedback file, then calls sendToHelpDesk. The window deletes itself afterwards, so the upload's
 * callback holds nothing of it.
 */
#include "prefs/PLCrashReportWinController.h"

#include "MirxVersion.h"
#include "platform/basics/PLLogger.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/models/BugReportAssembly.h"
#include "prefs/models/GrooveHQReporter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Written by finish on Send and read by showPendingReport, so an address typed once is filled in
// at the next report.
const QString kEmailKey = QStringLiteral("crashReporterEmail");
constexpr qint64 kLogTailBytes = 64 * 1024;

// Blocks in the box's own event loop until the user dismisses it; the message serves as both title
// and text.
void alert(QWidget* parent, const QString& message, const QString& info)
{
    QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok, parent);
    box.setInformativeText(info);
    box.exec();
}

// The console log of the run the record is of; empty when there is none (or it is this run's).
QString consoleLogPathFor(const PLCrashRecord& record)
{
    const PLLogger* logger = PLLogger::globalLogger();
    if (!logger || !record.time.isValid())
        return {};
    // The log spanning the crash time comes first and the one right before it is only the
    // fallback; both lookups take the time in UTC.
    QString path = logger->pathForLogEncompassingDate(record.time.toUTC());
    if (path.isEmpty())
        path = logger->pathForLogRightBeforeDate(record.time.toUTC());
    return path == logger->currentLogPath() ? QString() : path;
}

// The end of the run's console log: the lines just before the crash matter most.
QString consoleLogFor(const PLCrashRecord& record)
{
    if (!PLLogger::globalLogger() || !record.time.isValid())
        return {};
    const QString path = consoleLogPathFor(record);
    if (path.isEmpty()) {
        PLLog("ERR: unable to find console log encompassing crash date %s", qPrintable(record.time.toString(Qt::ISODate)));
        return {};
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        PLLog("ERR: unable to load log data for %s in %s", qPrintable(path), "+[PLCrashReportController]");
        return {};
    }
    // Only the tail is read: a log of 100,000 bytes is read from offset 34,464, one of 65,536 or
    // fewer from its start. The cut goes by bytes, so the first line shown may be a partial one.
    if (f.size() > kLogTailBytes)
        f.seek(f.size() - kLogTailBytes);
    return QStringLiteral("%1\n%2").arg(QFileInfo(path).fileName(), QString::fromUtf8(f.readAll()));
}

} // namespace

PLCrashReporterDescriptionField::PLCrashReporterDescriptionField(QWidget* parent) : QPlainTextEdit(parent)
{
    // Drops are refused, so text from elsewhere comes in by paste and meets the length check in
    // insertFromMimeData.
    setAcceptDrops(false);
}

bool PLCrashReporterDescriptionField::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

// The limit counts the UTF-16 units of one paste, not the field's total: 550 go in, 551 bring the
// alert and nothing is inserted. Typing and setPlainText do not pass through here.
void PLCrashReporterDescriptionField::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    if (source->text().size() > kMaxPaste) {
        alert(this, QStringLiteral("Hang on a second...."),
              QStringLiteral("You can't paste that much text in here.  Please enter a SHORT description of your setup "
                             "and/or what you were doing when the crash occurred.  Please do NOT paste things like crash "
                             "or console logs in here."));
        return;
    }
    insertPlainText(source->text());
}

PLCrashReporterEmailField::PLCrashReporterEmailField(QWidget* parent) : QLineEdit(parent)
{
    // textEdited fires for the user's edits but not for setText, so an address filled in by code
    // is not measured. Text of 550 characters stays; at 551 the alert shows and the whole field is
    // emptied. clear() does not emit textEdited, so the handler does not call itself.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.size() <= kMaxLength)
            return;
        alert(this, QStringLiteral("Hang on a second...."),
              QStringLiteral("I don't think your email address is that long- this field is for your email address, "
                             "and ONLY your email address..."));
        clear();
    });
}

PLCrashReportWinController::PLCrashReportWinController(const PLCrashRecord& record, const QString& consoleLog,
                                                       QWidget* parent)
    : QDialog(parent), record_(record), consoleLog_(consoleLog)
{
    setWindowTitle(QStringLiteral("Mirx6 Crash Report"));
    auto* intro = new QLabel(QStringLiteral("Mirx quit unexpectedly the last time it ran. What were you doing when it "
                                            "happened?"), this);
    intro->setWordWrap(true);
    reportField_ = new QPlainTextEdit(this);
    reportField_->setObjectName(QStringLiteral("crashReportField"));
    reportField_->setReadOnly(true);
    // The raw frame lines stand in until the worker is done, so the report can be read at once.
    QString text = record.describe(QStringList{QStringLiteral("(symbolising the frames...)")} + record.frameLines);
    if (!consoleLog.isEmpty())
        text += QStringLiteral("\nConsole log:\n") + consoleLog;
    reportField_->setPlainText(text);
    // Reading modules and their debug information may be slow: off the main thread. The
    // destructor joins, so the queued result never reaches a deleted window.
    symboliser_ = std::thread([this, copy = record] {
        // The worker reads its own copy of the record and touches no widget; `this` serves it only
        // as the receiver of the queued call.
        const QStringList frames = copy.symbolisedFrames();
        // Runs on the main thread once its event loop turns, so reportField_ and symbolised_ are
        // used by one thread and need no lock. The text is built anew and replaces the raw one,
        // console log included.
        QMetaObject::invokeMethod(this, [this, frames] {
            QString done = record_.describe(frames);
            if (!consoleLog_.isEmpty())
                done += QStringLiteral("\nConsole log:\n") + consoleLog_;
            reportField_->setPlainText(done);
            symbolised_ = true;
        }, Qt::QueuedConnection);
    });
    descriptionField_ = new PLCrashReporterDescriptionField(this);
    descriptionField_->setObjectName(QStringLiteral("descriptionField"));
    descriptionField_->setMaximumHeight(120);
    replyButton_ = new QCheckBox(QStringLiteral("I'd like a reply"), this);
    replyButton_->setObjectName(QStringLiteral("replyButton"));
    emailField_ = new PLCrashReporterEmailField(this);
    emailField_->setObjectName(QStringLiteral("emailField"));
    auto* privacy = new QLabel(QStringLiteral("Mirx6 Privacy Policy"), this);
    privacy->setObjectName(QStringLiteral("privacyPolicyField"));
    privacy->setAlignment(Qt::AlignCenter);
    auto* send = new QPushButton(QStringLiteral("Send"), this);
    send->setObjectName(QStringLiteral("sendButton"));
    send->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(reportField_, 1);
    layout->addWidget(new QLabel(QStringLiteral("Description:"), this));
    layout->addWidget(descriptionField_);
    auto* emailRow = new QHBoxLayout;
    emailRow->addWidget(new QLabel(QStringLiteral("E-mail:"), this));
    emailRow->addWidget(emailField_, 1);
    emailRow->addWidget(replyButton_);
    layout->addLayout(emailRow);
    layout->addWidget(privacy);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(send);
    layout->addLayout(buttons);
    resize(640, 560);

    connect(send, &QPushButton::clicked, this, [this] { sendClicked(); });
    connect(cancel, &QPushButton::clicked, this, [this] { cancelClicked(); });
}

PLCrashReportWinController::~PLCrashReportWinController()
{
    // Waits for symbolisation to finish, however long that takes: destroying a joinable
    // std::thread would end the program. A queued call that has not run yet is dropped with the
    // QObject.
    if (symboliser_.joinable())
        symboliser_.join();
}

QString PLCrashReportWinController::reportFieldStringValue() const { return reportField_->toPlainText(); }

// The completion may be empty; finish tests it before calling. It is stored before the window
// shows, so no dismissal can miss it.
void PLCrashReportWinController::openWithCompletionHandler(std::function<void(int)> completion)
{
    completion_ = std::move(completion);
    show();
    raise();
    activateWindow();
}

QString PLCrashReportWinController::emailFieldStringValue() const { return emailField_->text(); }
void PLCrashReportWinController::setEmailFieldStringValue(const QString& text) { emailField_->setText(text); }
QString PLCrashReportWinController::descriptionFieldStringValue() const { return descriptionField_->toPlainText(); }
void PLCrashReportWinController::setDescriptionFieldStringValue(const QString& text) { descriptionField_->setPlainText(text); }
bool PLCrashReportWinController::wantsReply() const { return replyButton_->isChecked(); }
void PLCrashReportWinController::setWantsReply(bool on) { replyButton_->setChecked(on); }

void PLCrashReportWinController::sendClicked()
{
    // An address of blanks counts as none. Returning before finish leaves the window open and
    // finished_ unset, so the user can fill in the address and press Send again.
    if (wantsReply() && emailFieldStringValue().trimmed().isEmpty()) {
        alert(this, QStringLiteral("Need an email address!"),
              QStringLiteral("If you'd like a reply, we need your email address so we know where to send it!"));
        return;
    }
    finish(kSend);
}

void PLCrashReportWinController::cancelClicked()
{
    finish(kCancel);
}

void PLCrashReportWinController::closeEvent(QCloseEvent* event)
{
    // Closing the window counts as Cancel. If finish has already run, its guard makes this call do
    // nothing and the completion does not hear twice.
    finish(kCancel);
    QDialog::closeEvent(event);
}

// The first call wins and later ones return at once, so one dismissal gives at most one feedback
// file, one ticket and one completion call.
void PLCrashReportWinController::finish(int result)
{
    if (finished_)
        return;
    finished_ = true;
    const QString email = emailFieldStringValue().trimmed();
    const QString message = feedbackMessage(descriptionFieldStringValue(), wantsReply());
    hide();
    if (result == kSend) {
        // An empty address leaves the one stored earlier in place; Send without an address is
        // allowed when no reply is wanted.
        if (!email.isEmpty()) {
            UserDefaults& d = UserDefaults::standardUserDefaults();
            d.setObject(email, kEmailKey);
            d.synchronize();
        }
        // The local copy is written before the ticket is attempted, so the answer can be on disk
        // even if no ticket can be made. Failing to write it is logged and does not stop the
        // sending.
        if (!message.isEmpty() && !keepFeedback(record_, email, message))
            PLLog("\t\terr: could not keep the crash report's description beside %s", qPrintable(record_.path));
        sendToHelpDesk(email, message);
    }
    if (completion_)
        completion_(result);
    // Deferred because this runs inside a button's click handler or closeEvent, which still use
    // the window after finish returns.
    deleteLater();
}

// An empty message does not stop the ticket: the version, the record and the log still go out.
void PLCrashReportWinController::sendToHelpDesk(const QString& email, const QString& message)
{
    QString error;
    const std::optional<QByteArray> ticket =
        BugReportAssembly::ticketDocument(email, BugReportAssembly::reportText(QStringLiteral(MIRX_VERSION_STRING), message),
                                          &error, QString::fromLatin1(BugReportAssembly::kCrashReportSubject));
    if (!ticket) {
        PLLog("\t\terr: the crash report's ticket could not be made (%s)", qPrintable(error));
        return;
    }
    QStringList files;
    if (!record_.path.isEmpty())
        files << record_.path;
    // The log file itself goes along, not the 64 KiB tail the window shows.
    const QString log = consoleLogPathFor(record_);
    if (!log.isEmpty())
        files << log;
    // Copied into the callback, since the window and its record_ may be gone when the outcome
    // arrives.
    const QString name = QFileInfo(record_.path).fileName();
    // Nothing here waits: the upload runs on the client's thread; only the log hears how it went.
    BugReportAssembly::sendOrKeep(
        reporter_ ? *reporter_ : GrooveHQReporter::mainReporter(), *ticket, files, BugReportAssembly::systemDescription(),
        PLSupportFolder(QStringLiteral("Bug Reports")), {}, [name](const BugReportAssembly::Delivery& d) {
            if (d.delivered)
                PLLog("\t\tthe crash report %s went to the help desk", qPrintable(name));
            else if (!d.savedFolder.isEmpty())
                PLLog("\t\tthe crash report %s is kept in %s", qPrintable(name), qPrintable(d.savedFolder));
            else
                PLLog("\t\terr: the crash report %s was neither sent nor kept", qPrintable(name));
        });
}

// A wanted reply yields the banner even over a blank description, so the request is not lost.
// Otherwise a blank description gives an empty string and finish writes no feedback file; other
// text is kept untrimmed.
QString PLCrashReportWinController::feedbackMessage(const QString& description, bool wantsReply)
{
    if (wantsReply)
        return QStringLiteral("****    ****    REPLY REQUESTED    ****    ****\r") + description;
    return description.trimmed().isEmpty() ? QString() : description;
}

QString PLCrashReportWinController::feedbackPathFor(const PLCrashRecord& record)
{
    if (record.path.isEmpty())
        return {};
    const QFileInfo fi(record.path);
    QString name = fi.fileName();
    // Both forms of a record's name give the same stem: crash-42.txt and crash-42.shown.txt become
    // crash-42, and a time of 1000 ms then makes feedback-crash-42-1000.txt. An invalid time
    // counts as 0.
    name.remove(QRegularExpression(QStringLiteral("(\\.shown)?\\.txt$")));
    const qint64 ms = record.time.isValid() ? record.time.toMSecsSinceEpoch() : 0;
    return fi.dir().filePath(QStringLiteral("feedback-%1-%2.txt").arg(name).arg(ms));
}

bool PLCrashReportWinController::keepFeedback(const PLCrashRecord& record, const QString& email, const QString& message)
{
    const QString path = feedbackPathFor(record);
    if (path.isEmpty())
        return false;
    // The address and description are the user's own: readable by the user alone.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    QFile f;
    // With AutoCloseHandle the QFile closes the descriptor once open has succeeded; when open
    // fails, the descriptor must be closed here.
    if (!f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    // A line feed in the address becomes a blank so that it stays on the one email line; the
    // message comes last because it may span several.
    const QByteArray text = "record: " + QFileInfo(record.path).fileName().toUtf8() + "\nemail: " +
                            QString(email).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + "\nmessage:\n" +
                            message.toUtf8() + "\n";
    // The flush pushes the buffered bytes out, so a write error such as a full disk is seen here
    // and not lost when the file closes.
    return f.write(text) == text.size() && f.flush();
}

// Takes the list to run from oldest to newest and steps back from its end until a record can be
// read, so an unreadable newest file gives way to the one before it. The window returned deletes
// itself once dismissed.
PLCrashReportWinController* PLCrashReportWinController::showPendingReport(const QString& folder)
{
    const QStringList pending = PLCrashRecord::pendingRecords(folder);
    std::optional<PLCrashRecord> newest;
    for (int i = int(pending.size()) - 1; i >= 0 && !newest; --i)
        newest = PLCrashRecord::read(pending[i]);
    // Shown once, whatever the user answers or whether the program ends before.
    for (const QString& path : pending)
        PLCrashRecord::markShown(path);
    if (!newest)
        return nullptr;
    // The record was read before markShown, so its path still has the old name. It is changed to
    // the shown form, crash-42.txt to crash-42.shown.txt, because the upload is given this path.
    QString shownPath = newest->path;
    shownPath.replace(QRegularExpression(QStringLiteral("\\.txt$")), QStringLiteral(".shown.txt"));
    newest->path = shownPath;
    PLLog("\t\tthe last run crashed (%s): showing its report", qPrintable(QFileInfo(shownPath).fileName()));
    auto* window = new PLCrashReportWinController(*newest, consoleLogFor(*newest));
    window->setEmailFieldStringValue(UserDefaults::standardUserDefaults().stringForKey(kEmailKey));
    window->openWithCompletionHandler({});
    return window;
}
