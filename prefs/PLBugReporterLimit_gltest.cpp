#include "prefs/PLBugReporter.h"

#include "platform/foundation/PLFoundationSeams.h"
#include "prefs/models/BugReportAssembly.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

// The size question's edge: a project one byte under the limit goes without being asked about.
TEST(BugReporterLimit, AProjectOneByteUnderTheLimitIsSentWithoutTheQuestion)
{
    QStringList alerts;
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest& r) {
        alerts << r.title;
        return PLAlertAnswer{1001};   // Cancel, had it asked
    });
    QTemporaryDir dir, archives;
    const QString path = dir.filePath(QStringLiteral("under.mirx6"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(BugReportAssembly::kMaxProjectBytes - 1));
    }
    PLBugReporter panel{HelpDeskSettings{}};   // no desk: the report is kept at once
    panel.setArchiveFolderForTests(archives.path());
    panel.beginBugReport();
    ASSERT_TRUE(panel.pickProjectFile(path));
    panel.submitBugReportClicked();
    // Bounded by work, not time: the report is built and then kept, for want of a desk.
    const auto kept = [&panel] { return panel.statusField()->text().startsWith(QLatin1String("Report saved in ")); };
    for (int i = 0; i < 100000 && !kept(); ++i)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(kept()) << qPrintable(panel.statusField()->text());
    EXPECT_TRUE(alerts.isEmpty()) << qPrintable(alerts.join(QLatin1Char(',')));
    PLFoundationSeams::alertResponder.reset();
}
