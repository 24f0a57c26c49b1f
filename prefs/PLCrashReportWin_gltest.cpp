/*
 * Drives the crash report window and its description field as a user would, and checks what
 * reaches the disk, the defaults and a recording help desk. Dismissed windows are left to their
 * own deleteLater, and the tests flush DeferredDelete events themselves because no event loop is
 * running. Alerts block in exec, so a zero timer is set beforehand to read and accept the box. The
 * tests that send store an address under crashReporterEmail and clear it when done.
 */
#include "prefs/PLCrashReportWinController.h"

#include "platform/foundation/PLPaths.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/models/tests/RecordingReporter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

// The path has the shown form and the time is 1000 ms, so the feedback file is
// feedback-crash-42-1000.txt. Only the path is set; no file is written there.
PLCrashRecord recordIn(const QTemporaryDir& dir)
{
    PLCrashRecord r = *PLCrashRecord::parse("Mirx 6\ncrash: fatal signal\nsignal: 11 (SIGSEGV)\nbacktrace:\nend\n");
    r.path = dir.filePath(QStringLiteral("crash-42.shown.txt"));
    r.time = QDateTime::fromMSecsSinceEpoch(1000);
    return r;
}

} // namespace

TEST(PLCrashReportWin, SendKeepsTheAnswerBesideTheRecordAndCancelKeepsNothing)
{
    QTemporaryDir dir;
    UserDefaults& d = UserDefaults::standardUserDefaults();
    // A null value clears any address left from before, which the hasKey check after Cancel
    // depends on.
    d.setObject(QVariant(), QStringLiteral("crashReporterEmail"));

    {
        auto* w = new PLCrashReportWinController(recordIn(dir), QStringLiteral("log line"));
        // -1 is neither kSend nor kCancel, so it shows that the completion has not been called.
        int result = -1;
        w->openWithCompletionHandler([&result](int r) { result = r; });
        w->setDescriptionFieldStringValue(QStringLiteral("typed"));
        w->setEmailFieldStringValue(QStringLiteral("a@b.test"));
        w->cancelClicked();
        EXPECT_EQ(result, PLCrashReportWinController::kCancel);
        EXPECT_FALSE(d.hasKey(QStringLiteral("crashReporterEmail")));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("feedback-crash-42-1000.txt"))));
        // Deletes the window now, joining its worker, while the variable its completion refers to
        // still exists.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    {
        auto* w = new PLCrashReportWinController(recordIn(dir), QString());
        int result = -1;
        w->openWithCompletionHandler([&result](int r) { result = r; });
        w->setDescriptionFieldStringValue(QStringLiteral("it froze"));
        w->setWantsReply(true);
        // A reply without an address: the alert, and the window stays.
        QString alert;
        // Fires inside the alert's own event loop, which sendClicked starts below; without it that
        // call would wait for a user.
        QTimer::singleShot(0, [&alert] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                alert = box->text();
                box->accept();
            }
        });
        w->sendClicked();
        EXPECT_EQ(alert, QStringLiteral("Need an email address!"));
        // The refused Send did not reach finish, so the same window can send once the address is
        // there.
        EXPECT_EQ(result, -1);
        w->setEmailFieldStringValue(QStringLiteral("a@b.test"));
        w->sendClicked();
        EXPECT_EQ(result, PLCrashReportWinController::kSend);
        EXPECT_EQ(d.stringForKey(QStringLiteral("crashReporterEmail")), QStringLiteral("a@b.test"));
        QFile f(dir.filePath(QStringLiteral("feedback-crash-42-1000.txt")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray kept = f.readAll();
        EXPECT_TRUE(kept.contains("record: crash-42.shown.txt\nemail: a@b.test\n"));
        // The banner ends in a carriage return, not a line feed, and the description follows
        // directly.
        EXPECT_TRUE(kept.contains("****    ****    REPLY REQUESTED    ****    ****\rit froze"));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(f.fileName()).constData(), &info), 0);
        // Masking with 0777 drops the file type bits and leaves the permissions.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    d.setObject(QVariant(), QStringLiteral("crashReporterEmail"));
}

TEST(PLCrashReportWin, SendSendsTheAnswerAndTheRecordToTheHelpDeskOrKeepsThemAndCancelSendsNothing)
{
    QTemporaryDir dir;
    const PLCrashRecord record = recordIn(dir);
    {
        // The record needs to exist with some content, because a kept report leaves out files that
        // are missing or empty.
        QFile f(record.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Mirx 6\ncrash: fatal signal\nend\n");
    }
    // One full pass through a window, from opening to deletion, with the given reporter, which
    // must outlive it.
    const auto answer = [&record](GrooveHQReporter& reporter, bool send) {
        auto* w = new PLCrashReportWinController(record, QString());
        w->setReporter(&reporter);
        w->openWithCompletionHandler({});
        w->setDescriptionFieldStringValue(QStringLiteral("it froze on launch"));
        w->setEmailFieldStringValue(QStringLiteral("a@b.test"));
        if (send)
            w->sendClicked();
        else
            w->cancelClicked();
        // Checked before the deferred delete is flushed, while w still points to a live window.
        EXPECT_TRUE(w->isHidden()) << "the window waits for nothing";
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    RecordingReporter desk;
    answer(desk, false);
    EXPECT_TRUE(desk.calls.isEmpty()) << "Cancel sends nothing";
    answer(desk, true);
    // The indexes below rest on this order: calls[0] is the ticket, calls[2] the files and
    // calls[3] the system description.
    ASSERT_EQ(desk.ops(), (QStringList{"ticket", "messages", "files", "text"}));
    const QJsonObject ticket = QJsonDocument::fromJson(desk.calls[0].data).object();
    EXPECT_EQ(ticket.value("subject").toString(), "Crash Report");
    EXPECT_EQ(ticket.value("to").toString(), "a@b.test");
    EXPECT_EQ(ticket.value("email").toString(), "a@b.test");
    // The body is the version, a full stop, two blanks and the description; matching only the end
    // keeps the test free of the version. No reply was asked for, so no banner comes before the
    // text.
    EXPECT_TRUE(ticket.value("body").toString().endsWith(QLatin1String(".  it froze on launch"))) << desk.calls[0].data.constData();
    EXPECT_EQ(desk.calls[2].files.value(0), record.path);
    EXPECT_EQ(desk.calls[3].name, "system_profile");

    // No desk set up: nothing sent, the record and the ticket kept in the support folder.
    RecordingReporter none{HelpDeskSettings{}};
    const QString reports = PLSupportFolder(QStringLiteral("Bug Reports"));
    // The support folder may already hold kept reports, so the new one is found as the difference
    // between the listings before and after.
    const QStringList before = QDir(reports).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    answer(none, true);
    EXPECT_TRUE(none.calls.isEmpty());
    QStringList added = QDir(reports).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : before)
        added.removeAll(name);
    ASSERT_EQ(added.size(), 1);
    const QDir kept(QDir(reports).filePath(added[0]));
    EXPECT_TRUE(kept.exists(QStringLiteral("crash-42.shown.txt")));
    QFile keptTicket(kept.filePath(QStringLiteral("ticket.json")));
    ASSERT_TRUE(keptTicket.open(QIODevice::ReadOnly));
    EXPECT_TRUE(keptTicket.readAll().contains("it froze on launch"));
    UserDefaults::standardUserDefaults().setObject(QVariant(), QStringLiteral("crashReporterEmail"));
}

TEST(PLCrashReportWin, FeedbackOfARecordOfALaterRunWithTheSamePidKeepsItsOwnFile)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        qint64 ms;
        const char* feedback;
    };
    // The first two share a name and differ in time alone; the third lacks .shown, and the last is
    // a hang record whose own number stays in the name.
    for (const Case c : {Case{"crash-42.shown.txt", 1000, "feedback-crash-42-1000.txt"},
                         Case{"crash-42.shown.txt", 2000, "feedback-crash-42-2000.txt"},
                         Case{"crash-42.txt", 3000, "feedback-crash-42-3000.txt"},
                         Case{"hang-42-1.txt", 4000, "feedback-hang-42-1-4000.txt"}}) {
        PLCrashRecord r = recordIn(dir);
        r.path = dir.filePath(QLatin1String(c.name));
        r.time = QDateTime::fromMSecsSinceEpoch(c.ms);
        EXPECT_EQ(PLCrashReportWinController::feedbackPathFor(r), dir.filePath(QLatin1String(c.feedback)));
        // Each answer's text is its expected file name, so reading a file back shows which answer
        // it holds.
        ASSERT_TRUE(PLCrashReportWinController::keepFeedback(r, QString(), QString::fromLatin1(c.feedback)));
    }
    // The first answer survives the second run with the same pid.
    QFile first(dir.filePath(QStringLiteral("feedback-crash-42-1000.txt")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_TRUE(first.readAll().contains("message:\nfeedback-crash-42-1000.txt\n"));
    PLCrashRecord none;
    EXPECT_TRUE(PLCrashReportWinController::feedbackPathFor(none).isEmpty());
}

TEST(PLCrashReportWin, TheFramesAreSymbolisedOffTheMainThreadAndThenShown)
{
    QTemporaryDir dir;
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    // The record points at a function loaded in this very process and carries this process's own
    // map, so the worker can resolve the address to a name.
    const QByteArray text = "Mirx 6\ncrash: hang\nbacktrace:\nraw line[0x" +
                            QByteArray::number(qulonglong(reinterpret_cast<quintptr>(&qVersion)), 16) +
                            "]\nmaps:\n" + maps.readAll() + "end\n";
    PLCrashRecord r = *PLCrashRecord::parse(text);
    r.path = dir.filePath(QStringLiteral("hang-42-1.txt"));
    auto* w = new PLCrashReportWinController(r, QStringLiteral("the log"));
    // The result comes through the event queue, so the raw line normally still shows here; the
    // test allows either state.
    EXPECT_TRUE(w->framesSymbolised() || w->reportFieldStringValue().contains(QLatin1String("raw line[0x")));
    // processEvents delivers the worker's queued result. The sleeps alone allow 60 seconds (6000
    // times 10 ms) before the test gives up.
    for (int i = 0; i < 6000 && !w->framesSymbolised(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(w->framesSymbolised());
    const QString shown = w->reportFieldStringValue();
    EXPECT_TRUE(shown.contains(QLatin1String("qVersion"))) << shown.left(400).toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String("Console log:\nthe log")));
    // The window was never dismissed, so no deleteLater is pending and it is deleted directly.
    delete w;
}

TEST(PLCrashReportWin, TheDescriptionTakesAPasteOf550CharactersAndRefusesALongerOne)
{
    PLCrashReporterDescriptionField field;
    // 550 is kMaxPaste itself, the longest paste let in; the 551 below is the shortest refused.
    QApplication::clipboard()->setText(QString(550, QLatin1Char('a')));
    field.paste();
    EXPECT_EQ(field.toPlainText().size(), 550);
    QString alert;
    QTimer::singleShot(0, [&alert] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            alert = box->text();
            box->accept();
        }
    });
    QApplication::clipboard()->setText(QString(551, QLatin1Char('b')));
    field.paste();
    EXPECT_EQ(alert, QStringLiteral("Hang on a second...."));
    EXPECT_EQ(field.toPlainText().size(), 550) << "nothing of it pasted";
    EXPECT_FALSE(field.acceptDrops());
}
