#include "prefs/PLCrashReportWinController.h"

#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

PLCrashRecord recordIn(const QTemporaryDir& dir)
{
    PLCrashRecord r = *PLCrashRecord::parse("Mirx 6\ncrash: fatal signal\nsignal: 11 (SIGSEGV)\nbacktrace:\nend\n");
    r.path = dir.filePath(QStringLiteral("crash-42.shown.txt"));
    return r;
}

} // namespace

TEST(PLCrashReportWin, SendKeepsTheAnswerBesideTheRecordAndCancelKeepsNothing)
{
    QTemporaryDir dir;
    UserDefaults& d = UserDefaults::standardUserDefaults();
    d.setObject(QVariant(), QStringLiteral("crashReporterEmail"));

    {
        auto* w = new PLCrashReportWinController(recordIn(dir), QStringLiteral("log line"));
        int result = -1;
        w->openWithCompletionHandler([&result](int r) { result = r; });
        w->setDescriptionFieldStringValue(QStringLiteral("typed"));
        w->setEmailFieldStringValue(QStringLiteral("a@b.test"));
        w->cancelClicked();
        EXPECT_EQ(result, PLCrashReportWinController::kCancel);
        EXPECT_FALSE(d.hasKey(QStringLiteral("crashReporterEmail")));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("feedback-42.txt"))));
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
        QTimer::singleShot(0, [&alert] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                alert = box->text();
                box->accept();
            }
        });
        w->sendClicked();
        EXPECT_EQ(alert, QStringLiteral("Need an email address!"));
        EXPECT_EQ(result, -1);
        w->setEmailFieldStringValue(QStringLiteral("a@b.test"));
        w->sendClicked();
        EXPECT_EQ(result, PLCrashReportWinController::kSend);
        EXPECT_EQ(d.stringForKey(QStringLiteral("crashReporterEmail")), QStringLiteral("a@b.test"));
        QFile f(dir.filePath(QStringLiteral("feedback-42.txt")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray kept = f.readAll();
        EXPECT_TRUE(kept.contains("record: crash-42.shown.txt\nemail: a@b.test\n"));
        EXPECT_TRUE(kept.contains("****    ****    REPLY REQUESTED    ****    ****\rit froze"));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(f.fileName()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    d.setObject(QVariant(), QStringLiteral("crashReporterEmail"));
}

TEST(PLCrashReportWin, TheDescriptionTakesAPasteOf550CharactersAndRefusesALongerOne)
{
    PLCrashReporterDescriptionField field;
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
