/*
 * Exercises the tips controller's launch-date rule, shuffling, button stepping, rotation and text
 * handling. The fixture supplies a fixed clock, eight tips and a private defaults file; a test
 * changes the stored date or the tips file before it calls make(), because the controller reads
 * both while it is built. Timers are observed by letting an event loop run, through PLWaitFor or a
 * dialog's exec(). The static parsing and link functions are driven from tables without the
 * fixture.
 */
#include "project/TOTDController.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"

#include <QDialog>
#include <QFile>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Fixed and in UTC, so a stored date derived from it falls on the same side of the one-day limit
// whenever and in whatever time zone the tests run.
const QDateTime kNow = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
const QString kDateKey = QStringLiteral("tooltipLaunchDate");

class TOTDTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("Defaults.plist")));
        QStringList lines;
        for (int i = 1; i <= 8; ++i)
            lines << QStringLiteral("tip %1").arg(i);
        writeTips(lines.join(QLatin1Char('\n')).toUtf8());
    }

    void writeTips(const QByteArray& data)
    {
        QFile f(tipsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    QString tipsPath() const { return dir_.filePath(QStringLiteral("tips.txt")); }

    // The controller gets a bare pointer to defaults_ and puts its view under parent, so the
    // result has to be destroyed before either of them.
    std::unique_ptr<TOTDController> make(QWidget* parent, int rotationMs = TOTDController::kRotationMs)
    {
        TOTDController::Options o;
        o.defaults = defaults_.get();
        o.tipsPath = tipsPath();
        o.now = [] { return kNow; };
        o.rotationMs = rotationMs;
        o.windowEventDelayMs = 20;
        return std::make_unique<TOTDController>(parent, o);
    }

    QTemporaryDir dir_;
    std::unique_ptr<UserDefaults> defaults_;
    QWidget window_;
};

} // namespace

TEST_F(TOTDTest, TheLaunchDateDecidesTheNewUserTipAndBadDatesAreRewritten)
{
    struct Case {
        const char* name;
        QVariant stored;
        bool newUser;
        bool rewritten;
    } cases[] = {
        {"absent", QVariant(), true, true},
        {"twelve hours back", kNow.addSecs(-12 * 3600), true, false},
        {"two days back", kNow.addDays(-2), false, false},
        {"not a date", QStringLiteral("yesterday"), true, true},
        {"three days ahead (clock set back)", kNow.addDays(3), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults_->setObject(c.stored, kDateKey);
        const auto tips = make(&window_);
        EXPECT_EQ(tips->onlyShowNewUserTip(), c.newUser);
        const QVariant after = defaults_->objectForKey(kDateKey);
        // Equality with kNow is the sign of a rewrite, as none of the stored cases equals kNow
        // itself.
        EXPECT_EQ(after.toDateTime() == kNow, c.rewritten || c.stored == QVariant(kNow));
        if (!c.rewritten) {
            EXPECT_EQ(after, c.stored);
        }
        const QStringList order = tips->tips();
        ASSERT_EQ(order.size(), 8);
        EXPECT_EQ(QSet<QString>(order.begin(), order.end()).size(), 8);
        if (c.newUser) {
            EXPECT_EQ(order.first(), QStringLiteral("tip 1"));
        }
        EXPECT_EQ(tips->shownTip(), order.first());
    }
}

// With an even shuffle of eight tips, forty equal first tips in a row have a chance of (1/8)^39,
// so bad luck does not fail this in practice.
TEST_F(TOTDTest, LaterDaysShuffleAllTips)
{
    defaults_->setObject(kNow.addDays(-2), kDateKey);
    QSet<QString> firsts;
    for (int i = 0; i < 40 && firsts.size() < 2; ++i)
        firsts.insert(make(&window_)->tips().first());
    EXPECT_GE(firsts.size(), 2) << "forty launches all began with the same tip";
}

TEST_F(TOTDTest, ButtonsWrapAroundAndRestartTheRotationOnTheFirstDay)
{
    const auto tips = make(&window_);
    ASSERT_TRUE(tips->onlyShowNewUserTip());
    const QStringList order = tips->tips();
    tips->windowDidBecomeMain();
    // The condition never holds, so this just lets events run for 100 ms, five times the 20 ms
    // after which a start would have come.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(tips->running()) << "the first day rotates nothing by itself";

    // Stepping back from index 0 wraps to 8 - 1 = 7, and the click starts the rotation that the
    // first day held back. Its 10 s period outlasts the 5 s wait below, so no automatic step
    // should get in between.
    tips->prevTipButton()->click();
    EXPECT_EQ(tips->nextTipIndex(), 7);
    EXPECT_EQ(tips->shownTip(), order.last());
    EXPECT_TRUE(tips->running());
    tips->nextTipButton()->click();
    EXPECT_EQ(tips->nextTipIndex(), 0);
    EXPECT_EQ(tips->shownTip(), order.first());
    // The front field holds the shown tip once the fade is over.
    ASSERT_TRUE(PLWaitFor([&] {
        // The two fields take turns in front, so opacity tells which one holds the tip.
        const QLabel* front = tips->fieldA()->graphicsEffect()->property("opacity").toDouble() > 0.99 ? tips->fieldA()
                                                                                                      : tips->fieldB();
        return front->text() == order.first();
    }, std::chrono::seconds(5)));
    tips->windowWillClose();
    EXPECT_TRUE(PLWaitFor([&] { return !tips->running(); }, std::chrono::seconds(5)));
}

TEST_F(TOTDTest, TheRotationGoesOnInsideAModalSession)
{
    defaults_->setObject(kNow.addDays(-2), kDateKey);
    QDialog dialog;
    const auto tips = make(&dialog, 50);
    QStringList seen;
    QObject::connect(tips.get(), &TOTDController::tipShown, &dialog, [&](const QString& t) {
        seen << t;
        if (seen.size() == 3)
            dialog.accept();
    });
    // Queued before exec(), it is delivered by the dialog's own loop, so the rotation both starts
    // and ticks inside the modal session.
    QTimer::singleShot(0, &dialog, [&] { tips->windowDidBecomeMain(); });
    QTimer::singleShot(5000, &dialog, &QDialog::reject);   // a bound, should the timer never fire
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    ASSERT_EQ(seen.size(), 3);
    // Tip 0 was shown during construction, before the connection was made, so the first signal
    // carries tip 1.
    EXPECT_EQ(seen[0], tips->tips().value(1));
    EXPECT_EQ(seen[1], tips->tips().value(2));
}

TEST_F(TOTDTest, AMissingOrEmptyFileLeavesTheFieldsEmptyAndTheButtonsIdle)
{
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "blank lines only");
        if (missing)
            QFile::remove(tipsPath());
        else
            writeTips("\n\r\n  \n");
        const auto tips = make(&window_);
        EXPECT_TRUE(tips->tips().isEmpty());
        // With no tips there is no index to wrap to, and a click must not start the rotation
        // either.
        tips->nextTipButton()->click();
        tips->prevTipButton()->click();
        EXPECT_FALSE(tips->running());
        EXPECT_TRUE(tips->fieldA()->text().isEmpty());
        EXPECT_TRUE(tips->fieldB()->text().isEmpty());
    }
}

TEST(TOTDTips, LinesSplitAtAnyBreakAndNeverGiveAnEmptyTip)
{
    const QByteArray longLine(1 << 20, 'x');
    // The bytes FF and FE are invalid in UTF-8 and give one replacement character apiece. The line
    // of 1,048,576 characters is cut to 2000, and the line after it must still come through.
    struct Case {
        const char* name;
        QByteArray data;
        QStringList want;
    } cases[] = {
        {"blank lines", "a\n\n\nb\n   \n", {"a", "b"}},
        {"CRLF and CR", "a\r\nb\rc\r\n", {"a", "b", "c"}},
        {"invalid UTF-8", "ok\n\xff\xfe\n", {"ok", QString(2, QChar::ReplacementCharacter)}},
        {"a 1 MB line", longLine + "\nshort", {QString(TOTDController::kMaxTipLength, QLatin1Char('x')), "short"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TOTDController::tipsFromData(c.data), c.want);
    }
}

TEST(TOTDTips, OnlyWebLinksBecomeAnchorsAndMarkupStaysText)
{
    // The last two rows fix where an address ends: a closing full stop stays outside the link, and
    // a quote ends the address, so it cannot close the href attribute early.
    struct Case {
        const char* tip;
        const char* html;
    } cases[] = {
        {"[docs](https://x.test/a) and see https://x.test",
         "<a href=\"https://x.test/a\">docs</a> and see <a href=\"https://x.test\">https://x.test</a>"},
        {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
        {"<img src=http://x.test/p.png>", "&lt;img src=<a href=\"http://x.test/p.png\">http://x.test/p.png</a>&gt;"},
        {"[run](javascript:alert(1)) file:///etc/passwd", "[run](javascript:alert(1)) file:///etc/passwd"},
        {"Read http://x.test/a?b=1&c=2.", "Read <a href=\"http://x.test/a?b=1&amp;c=2\">http://x.test/a?b=1&amp;c=2</a>."},
        {"[\"q\"](https://x.test/\"a)", "[&quot;q&quot;](<a href=\"https://x.test/\">https://x.test/</a>&quot;a)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        EXPECT_EQ(TOTDController::tipHtml(QString::fromUtf8(c.tip)), QString::fromUtf8(c.html));
    }
}
