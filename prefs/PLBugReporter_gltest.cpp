/*
 * Runs the panel against reporters that cannot deliver, so each submitted report ends up in a
 * folder the tests can inspect. The fixture records alert titles and answers them with a number
 * the test sets. Submitting is asynchronous, so every test has to run the event loop, through
 * spin() or PLWaitFor(), before it looks at the result. The size tests pin the two edges of the
 * limit, the others what is written, kept and removed.
 */
#include "prefs/PLBugReporter.h"

#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLPaths.h"
#include "platform/testing/PLWaitFor.h"
#include "prefs/models/BugReportAssembly.h"
#include "prefs/models/tests/RecordingReporter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

// Processes events until the time is up, with no early exit. It suits checks that something did
// not happen, where there is no condition to wait for.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Resizing sets the length without the test having to build the contents. The checks are EXPECT
// because ASSERT can only be used in functions returning void.
QString fileOfSize(const QTemporaryDir& dir, const QString& name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_TRUE(f.resize(size));
    return path;
}

class BugReporterPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads answer through this at each alert, so a test can change it between two
        // submissions. TearDown() resets the responder because it must not outlive the fixture.
        PLFoundationSeams::alertResponder.set([this](const PLAlertRequest& r) {
            alerts << r.title;
            return PLAlertAnswer{answer};
        });
        panel = std::make_unique<PLBugReporter>(HelpDeskSettings{});   // no desk: every upload fails at once
        panel->setArchiveFolderForTests(archives.path());
        panel->beginBugReport();
    }
    void TearDown() override { PLFoundationSeams::alertResponder.reset(); }

    QTemporaryDir dir, archives;
    QStringList alerts;
    int answer = 1000;
    std::unique_ptr<PLBugReporter> panel;
};

} // namespace

TEST_F(BugReporterPanel, APickAtTheLimitIsKeptOneByteOverIsRefused)
{
    EXPECT_EQ(panel->projectFilePathField()->text(), "<Current Project>");
    // The pick compares with "greater than", so exactly kMaxProjectBytes passes and
    // kMaxProjectBytes + 1 is the smallest size refused.
    const QString atLimit = fileOfSize(dir, QStringLiteral("limit.mirx6"), BugReportAssembly::kMaxProjectBytes);
    EXPECT_TRUE(panel->pickProjectFile(atLimit));
    EXPECT_EQ(panel->projectFilePathField()->text(), atLimit);
    EXPECT_TRUE(alerts.isEmpty());
    const QString over = fileOfSize(dir, QStringLiteral("over.mirx6"), BugReportAssembly::kMaxProjectBytes + 1);
    EXPECT_FALSE(panel->pickProjectFile(over));
    EXPECT_EQ(alerts, QStringList{"The project you selected was too large to upload."});
    EXPECT_EQ(panel->projectFilePathField()->text(), "<Current Project>");
}

TEST_F(BugReporterPanel, AProjectAtTheLimitAsksAndCancelKeepsThePanelPreparing)
{
    // The same size that a pick accepts is questioned on submit, where the comparison includes the
    // limit.
    panel->pickProjectFile(fileOfSize(dir, QStringLiteral("limit.mirx6"), BugReportAssembly::kMaxProjectBytes));
    answer = 1001;   // Cancel
    panel->submitBugReportClicked();
    spin(200);
    EXPECT_EQ(alerts, QStringList{"The project included was too large to upload."});
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->statusField()->text(), "Preparing report...");
    // Cancel returns before the archive step, so the folder has to be empty.
    EXPECT_TRUE(QDir(archives.path()).isEmpty());

    // Sent anyway: it goes on without the project (and is kept, with no desk set up).
    answer = 1000;
    alerts.clear();
    panel->submitBugReportClicked();
    spin(300);
    EXPECT_EQ(alerts, QStringList{"The project included was too large to upload."});
    EXPECT_TRUE(QDir(archives.path()).isEmpty());
    EXPECT_TRUE(panel->statusField()->text().startsWith(QLatin1String("Report saved in "))) << qPrintable(panel->statusField()->text());
    EXPECT_FALSE(panel->uploadInProgress());
}

TEST_F(BugReporterPanel, WithTheBoxOffNoProjectIsReadAndNoArchiveWritten)
{
    panel->pickProjectFile(fileOfSize(dir, QStringLiteral("small.mirx6"), 100));
    // Unchecking emits toggled, which disables the path field; the pick itself is remembered but
    // not read.
    panel->includeProjectFileButton()->setChecked(false);
    EXPECT_FALSE(panel->projectFilePathField()->isEnabled());
    panel->submitBugReportClicked();
    spin(300);
    EXPECT_TRUE(QDir(archives.path()).isEmpty());
    EXPECT_TRUE(alerts.isEmpty());

    // With it on, the picked file travels under its own name, and no copy stays behind where it was written.
    panel->beginBugReport();
    // beginBugReport() turned the box back on and forgot the pick, so the file is picked again. It
    // also cleared the status, so the wait below cannot match the text of the first report.
    panel->pickProjectFile(dir.filePath(QStringLiteral("small.mirx6")));
    panel->submitBugReportClicked();
    const QString saved = QStringLiteral("Report saved in ");
    ASSERT_TRUE(PLWaitFor([&] { return panel->statusField()->text().startsWith(saved); }))
        << qPrintable(panel->statusField()->text());
    const QString folder = panel->statusField()->text().mid(saved.size());
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("small.mirx6.zip")))) << qPrintable(folder);
    // The archive is removed before the outcome is posted, so it is already gone once the status
    // names the folder.
    EXPECT_TRUE(QDir(archives.path()).isEmpty());
}

TEST_F(BugReporterPanel, AReportNotSentIsKeptAndThePanelSaysWhere)
{
    // Declared before the panels that use them, since a panel does not own a reporter passed by
    // reference.
    RecordingReporter noDesk{HelpDeskSettings{}}, noTicket;
    noTicket.ticketReply = "<html>busy</html>";
    struct Row {
        const char* what;
        GrooveHQReporter& reporter;
        const char* status;   // its start
        const char* sheet;
    } rows[] = {
        {"no desk set up", noDesk, "Report saved in ", "Bug report saved"},
        {"a reply that makes no ticket", noTicket, "Upload failed.", "Problem sending bug report!"},
    };
    for (const Row& row : rows) {
        PLBugReporter kept(row.reporter);
        kept.setArchiveFolderForTests(archives.path());
        kept.beginBugReport();
        kept.includeProjectFileButton()->setChecked(false);
        kept.bugDescriptionField()->setPlainText(QStringLiteral("the output froze"));
        kept.submitBugReportClicked();
        QMessageBox* sheet = nullptr;
        // The predicate assigns sheet as it polls, so the pointer is set once the wait succeeds.
        ASSERT_TRUE(PLWaitFor([&] { return (sheet = kept.findChild<QMessageBox*>(QStringLiteral("bugReportAlert"))); }))
            << row.what;
        EXPECT_TRUE(kept.statusField()->text().startsWith(QLatin1String(row.status))) << row.what;
        EXPECT_EQ(sheet->text(), QLatin1String(row.sheet)) << row.what;
        const QString info = sheet->informativeText();
        const qsizetype at = info.indexOf(QLatin1String("Report saved in "));
        ASSERT_GE(at, 0) << row.what << ": " << qPrintable(info);
        // "Report saved in " is 16 characters long, so the path starts at at + 16. It ends at the
        // next newline, since an address line may follow it.
        const QString folder = info.mid(at + 16).section(QLatin1Char('\n'), 0, 0);
        // Canonical paths are compared so that a symbolic link on the way to the support folder
        // makes no difference.
        EXPECT_EQ(QFileInfo(folder).dir().canonicalPath(), QDir(PLSupportFolder(QStringLiteral("Bug Reports"))).canonicalPath());
        QFile ticket(QDir(folder).filePath(QStringLiteral("ticket.json")));
        ASSERT_TRUE(ticket.open(QIODevice::ReadOnly)) << row.what;
        EXPECT_TRUE(ticket.readAll().contains("the output froze")) << row.what;
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("system_profile.txt")))) << row.what;
        // Accepting the box emits finished, which runs the follow-up that hides the panel.
        sheet->accept();
        EXPECT_TRUE(PLWaitFor([&] { return kept.isHidden(); })) << row.what;
    }
    // The sheets are message boxes of the panel's own and do not pass through the alert responder.
    EXPECT_TRUE(alerts.isEmpty());
}
