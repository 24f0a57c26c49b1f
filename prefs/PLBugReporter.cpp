/*
 * Builds the bug report panel and carries a report from the form to the help desk client. Submit
 * queues the work; submitBugReport() then stores the address, gathers the project, ticket, crash
 * records and logs, and hands them to BugReportAssembly::sendOrKeep(). Its callbacks post back to
 * the main thread, where the outcome picks one of three endings: delivered, kept in a folder, or
 * failed. Each ending shows a sheet, and dismissing it hides the panel. The panel is hidden rather
 * than destroyed, so its fields carry over to the next opening unless an ending or
 * beginBugReport() resets them.
 */
#include "prefs/PLBugReporter.h"

#include "MirxVersion.h"
#include "platform/basics/PLLogger.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/models/BugReportAssembly.h"
#include "project/ProjectFileManager.h"
#include "project/presets/ProjPresets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

namespace {

const QString kEmailKey = QStringLiteral("bugReportEmail");
const QString kLastCrashDateKey = QStringLiteral("kGrooveLastCrashDate");
const QString kCurrentProject = QStringLiteral("<Current Project>");

// An alert as a sheet on the panel; `then` runs once it is dismissed.
void sheet(QWidget* parent, const QString& message, const QString& info, std::function<void()> then)
{
    // The box is opened without blocking and deletes itself on close, so what must follow the
    // dismissal belongs in then. With parent as the connection's context, then is not run once the
    // panel has been destroyed.
    auto* box = new QMessageBox(QMessageBox::Information, message, message, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("bugReportAlert"));
    box->setInformativeText(info);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, parent, [then = std::move(then)](int) {
        if (then)
            then();
    });
    box->open();
}

} // namespace

PLBugReporter* PLBugReporter::shared()
{
    // QPointer turns null if the panel is deleted elsewhere, so the next call builds a new one
    // instead of returning a dangling pointer.
    static QPointer<PLBugReporter> reporter;
    if (!reporter)
        reporter = new PLBugReporter(GrooveHQReporter::mainReporter());
    return reporter;
}

// reporter_ is read from ownReporter_, which works because ownReporter_ is declared first in the
// class and so initialized first. Swapping the two declarations would break this.
PLBugReporter::PLBugReporter(HelpDeskSettings settings, QWidget* parent)
    : QDialog(parent), ownReporter_(std::make_unique<GrooveHQReporter>(std::move(settings))), reporter_(ownReporter_.get())
{
    build();
}

PLBugReporter::PLBugReporter(GrooveHQReporter& reporter, QWidget* parent) : QDialog(parent), reporter_(&reporter)
{
    build();
}

void PLBugReporter::build()
{
    setObjectName(QStringLiteral("bugReporterWindow"));
    setWindowTitle(QStringLiteral("Report a Bug"));
    setWindowModality(Qt::ApplicationModal);
    const QString privacyURL = reporter_->settings().privacyPolicyURL;

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    email_ = new QLineEdit(this);
    email_->setObjectName(QStringLiteral("bugEmailField"));
    form->addRow(QStringLiteral("Your e-mail:"), email_);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("What happened, and what were you doing when it did?"), this));
    description_ = new QPlainTextEdit(this);
    description_->setObjectName(QStringLiteral("bugDescriptionField"));
    // Tab moves on to the next field instead of typing a tab into the text.
    description_->setTabChangesFocus(true);
    layout->addWidget(description_, 1);

    auto* projectRow = new QHBoxLayout;
    include_ = new QCheckBox(QStringLiteral("Include project"), this);
    include_->setObjectName(QStringLiteral("includeProjectFileButton"));
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("projectFilePathField"));
    path_->setReadOnly(true);
    browse_ = new QPushButton(QStringLiteral("Browse..."), this);
    browse_->setObjectName(QStringLiteral("projectFileBrowseButton"));
    projectRow->addWidget(include_);
    projectRow->addWidget(path_, 1);
    projectRow->addWidget(browse_);
    layout->addLayout(projectRow);

    auto* statusRow = new QHBoxLayout;
    spinner_ = new QProgressBar(this);
    spinner_->setRange(0, 0);   // indeterminate
    spinner_->setMaximumWidth(80);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusField"));
    status_->setWordWrap(true);   // it may name the folder a report is kept in
    statusRow->addWidget(spinner_);
    statusRow->addWidget(status_, 1);
    layout->addLayout(statusRow);

    privacy_ = new QLabel(this);
    privacy_->setObjectName(QStringLiteral("privacyPolicyField"));
    privacy_->setTextFormat(Qt::RichText);
    privacy_->setOpenExternalLinks(true);
    // Without a usable URL the label stays plain text. Otherwise the address is percent-encoded
    // and then HTML-escaped, because it lands inside a quoted attribute of rich text.
    if (QUrl(privacyURL).isValid() && !privacyURL.isEmpty())
        privacy_->setText(QStringLiteral("<a href=\"%1\">Mirx6 Privacy Policy</a>").arg(QUrl(privacyURL).toString(QUrl::FullyEncoded).toHtmlEscaped()));
    else
        privacy_->setText(QStringLiteral("Mirx6 Privacy Policy"));
    layout->addWidget(privacy_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* submit = new QPushButton(QStringLiteral("Submit"), this);
    submit->setObjectName(QStringLiteral("submitBugReportButton"));
    submit->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(submit);
    layout->addLayout(buttons);
    resize(520, 420);

    connect(include_, &QCheckBox::toggled, this, [this] { includeBugReportProjectClicked(); });
    connect(browse_, &QPushButton::clicked, this, [this] { browseBugReportProjectClicked(); });
    connect(cancel, &QPushButton::clicked, this, [this] { cancelBugReportClicked(); });
    connect(submit, &QPushButton::clicked, this, [this] { submitBugReportClicked(); });
}

PLBugReporter::~PLBugReporter() = default;

// Resets the status line, the check box and the picked project for a new report. The description
// is left alone, so text from a cancelled or failed report is still there on the next opening.
void PLBugReporter::beginBugReport()
{
    status_->hide();
    status_->clear();
    spinner_->hide();
    include_->setChecked(true);
    // setChecked() emits toggled only on a change, so the path field and button are brought in
    // line here for a box that was already on.
    includeBugReportProjectClicked();
    path_->setText(kCurrentProject);
    pickedProject_.clear();
    const QString email = UserDefaults::standardUserDefaults().stringForKey(kEmailKey);
    // With a remembered address the cursor goes straight to the description; with none, whatever
    // the field holds stays.
    if (!email.isEmpty()) {
        email_->setText(email);
        description_->setFocus();
    }
    show();
    raise();
    activateWindow();
}

void PLBugReporter::includeBugReportProjectClicked()
{
    path_->setEnabled(include_->isChecked());
    browse_->setEnabled(include_->isChecked());
}

// Accepts a regular file of up to and including kMaxProjectBytes. The former pick is dropped
// first, so after a refusal the report falls back to the current project, as the path field then
// says.
bool PLBugReporter::pickProjectFile(const QString& path)
{
    pickedProject_.clear();
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > BugReportAssembly::kMaxProjectBytes) {
        PLLog("\t\terr selected project too large for upload");
        path_->setText(kCurrentProject);
        PLRunAlertPanel(QStringLiteral("The project you selected was too large to upload."),
                        QStringLiteral("Please choose a different file to send."), QStringLiteral("Okay"));
        return false;
    }
    pickedProject_ = path;
    path_->setText(path);
    return true;
}

void PLBugReporter::browseBugReportProjectClicked()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("Locate the project file you want to send"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Mirx projects (*.mirx6)"));
    // A picked symbolic link keeps its own path, and so gives the archive its own name rather than
    // the target's.
    dialog->setOption(QFileDialog::DontResolveSymlinks);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The name filter only narrows what the dialog lists; the size check is made in
    // pickProjectFile().
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        if (!file.isEmpty())
            pickProjectFile(file);
    });
    dialog->open();
}

void PLBugReporter::showStatus(const QString& text, bool spinning)
{
    status_->setText(text);
    status_->show();
    spinner_->setVisible(spinning);
}

void PLBugReporter::submitBugReportClicked()
{
    if (uploadInProgress_)
        return;
    // Both calls are queued so that the click handler returns first. Posted events for one object
    // run in order, so the status is set before submitBugReport() starts its blocking work.
    QMetaObject::invokeMethod(this, [this] { showStatus(QStringLiteral("Preparing report..."), true); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, [this] { submitBugReport(); }, Qt::QueuedConnection);
}

// Returns the bytes to send and sets stem, the base name for the archive. A picked file wins over
// the open project. With no result the report still goes out, only without a project.
std::optional<QByteArray> PLBugReporter::projectData(QString* stem)
{
    if (!include_->isChecked())
        return std::nullopt;
    if (!pickedProject_.isEmpty()) {
        QFile f(pickedProject_);
        if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
            PLLog("err: specified project file did not exist");
            return std::nullopt;
        }
        *stem = QFileInfo(pickedProject_).completeBaseName();
        return f.readAll();
    }
    std::shared_ptr<ProjPresets> presets = ProjPresets::mainInstance();
    // A project with no presets gets one before it is written out, so reporting can change the
    // open project.
    if (presets && presets->presets().isEmpty())
        presets->createNewPreset(false);
    ProjectFileManager* files = ProjectFileManager::mainInstance();
    if (!files)
        return std::nullopt;
    PLError error;
    const QByteArray data = PLPropertyList::write(files->_createProjectFileDict(), PLPropertyListFormat::XML, &error);
    if (data.isEmpty()) {
        PLLog("\t\terr: %s in %s", qPrintable(error.localizedDescription()), "-[PLBugReporter createProjectFileDict]");
        return std::nullopt;
    }
    *stem = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return data;
}

void PLBugReporter::submitBugReport()
{
    const QString text = BugReportAssembly::reportText(QStringLiteral(MIRX_VERSION_STRING), description_->toPlainText());
    const QString email = email_->text();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The address is stored before anything can stop the report, so it is remembered even if the
    // user cancels at the size question below. An emptied field is stored too, and
    // beginBugReport() ignores an empty address.
    if (!email.isEmpty())
        defaults.registerDefaults({{kEmailKey, email}});
    defaults.setObject(email, kEmailKey);

    QString stem;
    std::optional<QByteArray> project = projectData(&stem);
    // The limit itself counts as too big here, while pickProjectFile() lets it through: a file of
    // exactly kMaxProjectBytes can be picked but raises this question, and one byte less goes
    // without it. The current project is measured here for the first time.
    if (project && project->size() >= BugReportAssembly::kMaxProjectBytes) {
        PLLog("err: Project file too big for upload");
        const int answer = PLRunAlertPanel(QStringLiteral("The project included was too large to upload."),
                                           QStringLiteral("Please choose a different file to send."),
                                           QStringLiteral("Send Bug Report Anyway"), QStringLiteral("Cancel"));
        // 1000 is the first button, "Send Bug Report Anyway". On any other answer the method
        // leaves before uploadInProgress_ is set, so Submit works again at once.
        if (answer != 1000) {
            PLLog("\t\terr user cancelled bug report because the project was too big");
            return;
        }
        PLLog("\t\terr user sending bug report without project file");
        project.reset();
    }

    QString jsonError;
    const std::optional<QByteArray> ticket = BugReportAssembly::ticketDocument(email, text, &jsonError);
    // Checked before the archive is written, so giving up here leaves no project copy behind.
    if (!ticket) {
        PLRunAlertPanel(QStringLiteral("Unable to send bug report!"),
                        QStringLiteral("There was a problem sending your bug report- please contact PALUND and let them "
                                       "know about this! (%1)")
                            .arg(jsonError),
                        QStringLiteral("OK"));
        cancelBugReportClicked();
        return;
    }

    QStringList files;
    QString archive;
    if (project) {
        const QString folder = archiveFolder_.isEmpty() ? QDir::tempPath() : archiveFolder_;
        archive = BugReportAssembly::writeProjectArchive(BugReportAssembly::gzip(*project), folder, stem);
        // An empty path means no archive was written; the report then goes on without the project.
        if (!archive.isEmpty()) {
            PLLog("\t\tincluding project %s", qPrintable(archive));
            files << archive;
        }
    }
    std::optional<QDateTime> lastSent;
    const QVariant last = defaults.objectForKey(kLastCrashDateKey);
    // A missing date, or one stored as another type, leaves lastSent unset instead of passing on
    // an invalid date.
    if (last.typeId() == QMetaType::QDateTime)
        lastSent = last.toDateTime();
    files << BugReportAssembly::crashReports(PLSupportFolder(QStringLiteral("Crash Reports")), lastSent);
    if (const PLLogger* logger = PLLogger::globalLogger()) {
        QStringList logs;
        for (const QUrl& url : logger->sortedLogURLs())
            logs << url.toLocalFile();
        files << BugReportAssembly::lastConsoleLogs(logs);
    }
    const QString system = BugReportAssembly::systemDescription();

    showStatus(QStringLiteral("Contacting server..."), true);
    // Set before the call because the outcome may come at once. From here until the queued outcome
    // handler clears it, further clicks on Submit are ignored.
    uploadInProgress_ = true;
    // The callbacks can arrive after the panel is gone. They carry this guarded pointer and test
    // it inside the queued lambda, on the main thread where the panel lives.
    QPointer<PLBugReporter> self(this);
    // Queued: with no desk set up the outcome comes at once, on main.
    BugReportAssembly::sendOrKeep(
        *reporter_, *ticket, files, system, PLSupportFolder(QStringLiteral("Bug Reports")),
        [self](HelpDeskUpload::Stage stage) {
            QMetaObject::invokeMethod(qApp, [self, stage] {
                if (!self)
                    return;
                // Every stage other than UploadingLogs is shown as submitted, so a stage added to
                // the enum needs its own branch here.
                if (stage == HelpDeskUpload::Stage::UploadingLogs)
                    self->showStatus(QStringLiteral("Uploading logs..."), true);
                else
                    self->showStatus(QStringLiteral("Report submitted, thank you!"), false);
            }, Qt::QueuedConnection);
        },
        [self, archive](const BugReportAssembly::Delivery& d) {
            // Sent or copied into the kept report by now: a copy of the project is not left in the temporary folder.
            if (!archive.isEmpty())
                QFile::remove(archive);
            QMetaObject::invokeMethod(qApp, [self, d] {
                if (!self)
                    return;
                self->uploadInProgress_ = false;
                if (d.delivered)
                    self->uploadDelivered();
                else if (!d.tried && !d.savedFolder.isEmpty())
                    self->reportKept(d.savedFolder);
                else
                    self->uploadFailed(d.savedFolder);
            }, Qt::QueuedConnection);
        });
    defaults.synchronize();
}

void PLBugReporter::uploadFailed(const QString& savedFolder)
{
    showStatus(QStringLiteral("Upload failed."), false);
    const QString support = reporter_->settings().supportAddress;
    QString info = QStringLiteral("There was a problem contacting PALUND directly- please send an email to %1!").arg(support);
    if (!savedFolder.isEmpty())
        info += QStringLiteral("\n\nReport saved in %1").arg(savedFolder);
    // support is copied into the lambda because the sheet is dismissed long after this method has
    // returned. The description is not cleared, so the user can open the panel and submit again.
    sheet(this, QStringLiteral("Problem sending bug report!"), info, [this, support] {
        if (!support.isEmpty())
            QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:%1?subject=Mirx%20Bug%20Report").arg(support)));
        closePanel();
    });
}

void PLBugReporter::reportKept(const QString& savedFolder)
{
    const QString where = QStringLiteral("Report saved in %1").arg(savedFolder);
    showStatus(where, false);
    const QString support = reporter_->settings().supportAddress;
    QString info = QStringLiteral("No help desk is set up on this computer, so nothing was sent.\n\n%1").arg(where);
    if (!support.isEmpty())
        info += QStringLiteral("\n\nPlease send its files to %1.").arg(support);
    // The report is safe in the folder: the panel starts afresh, as after a delivered one.
    sheet(this, QStringLiteral("Bug report saved"), info, [this] {
        closePanel();
        description_->clear();
        pickedProject_.clear();
    });
}

void PLBugReporter::uploadDelivered()
{
    sheet(this, QStringLiteral("Thank you for your report!"),
          QStringLiteral("We're sorry you ran into problems- a member of the PALUND support team will contact you shortly."),
          [this] {
              // The panel stays up for another 250 ms after the sheet is dismissed. With this as
              // context, the timer does nothing if the panel is destroyed meanwhile.
              QTimer::singleShot(250, this, [this] {
                  closePanel();
                  description_->clear();
                  pickedProject_.clear();
              });
          });
}

void PLBugReporter::closePanel()
{
    hide();
}

// Only hides the panel: an upload already under way goes on, and its outcome still reaches the
// panel.
void PLBugReporter::cancelBugReportClicked()
{
    closePanel();
}

void PLBugReporter::closeEvent(QCloseEvent* event)
{
    closePanel();
    event->accept();
}
