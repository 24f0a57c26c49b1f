/*
 * Drives the notices through a presenter that records them instead of opening windows, so each
 * test decides when a notice is dismissed. The set of shown notices, the presenter and the modal
 * check outlive a single test, so the fixture puts them back after each one.
 */
#include "app/services/PLBackgroundNotice.h"

#include "app/services/ModalVisibility.h"
#include "platform/foundation/PLLogSink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {

// One recorded notice; an empty dismiss means the test has already dismissed it.
struct Shown {
    QString title, message, button;
    std::function<void()> dismiss;
};

class PLBackgroundNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PLBackgroundNotice::setPresenter([this](const QString& t, const QString& m, const QString& b,
                                                std::function<void()> dismissed) {
            shown_.push_back({t, m, b, std::move(dismissed)});
        });
    }
    void TearDown() override
    {
        // Dismissing the leftovers takes their keys out of the shared set; otherwise an equal
        // notice in a later test would be dropped as a duplicate.
        for (Shown& s : shown_)
            if (s.dismiss)
                std::exchange(s.dismiss, nullptr)();
        // The presenter captures this fixture, so it must go before the fixture does.
        PLBackgroundNotice::setPresenter(nullptr);
        PLSetWillFullscreenHideAModalCheck(nullptr);
        PLLogSetSink(nullptr);
    }
    std::vector<Shown> shown_;
};

} // namespace

TEST_F(PLBackgroundNoticeTest, ANoticeOnScreenIsNotShownTwice)
{
    PLBackgroundNotice::showNoticeWithTitle("Warning!", "Low memory", "Okay");
    PLBackgroundNotice::showNoticeWithTitle("Warning!", "Low memory", "Okay");
    PLBackgroundNotice::showNoticeWithTitle("Warning!", "Another problem", "");
    // Three calls give two notices: the second equals the first, while the third differs in its
    // message.
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[0].button, QStringLiteral("Okay"));
    EXPECT_TRUE(shown_[1].button.isEmpty());
    EXPECT_EQ(PLBackgroundNotice::noticeCount(), 2);

    // Emptying the stored callback keeps TearDown() from dismissing the same notice again.
    std::exchange(shown_[0].dismiss, nullptr)();
    EXPECT_EQ(PLBackgroundNotice::noticeCount(), 1);
    PLBackgroundNotice::showNoticeWithTitle("Warning!", "Low memory", "Okay");   // again after dismissal
    EXPECT_EQ(shown_.size(), 3u);
}

TEST_F(PLBackgroundNoticeTest, FullscreenOutputsSuppressNoticesWithoutATrace)
{
    QList<QByteArray> lines;
    PLLogSetSink([&](const QByteArray& l) { lines.append(l); });
    PLSetWillFullscreenHideAModalCheck([] { return true; });
    PLBackgroundNotice::showNoticeWithTitle("Problem loading composition", "Broken", "Whoops!");
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(PLBackgroundNotice::noticeCount(), 0);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains("suppressing notice (fullscreen would hide it): Problem loading composition"));

    PLSetWillFullscreenHideAModalCheck(nullptr);
    // The same title and message are used again on purpose: this passes only if the suppressed
    // notice left no key behind.
    PLBackgroundNotice::showNoticeWithTitle("Problem loading composition", "Broken", "Whoops!");
    EXPECT_EQ(shown_.size(), 1u);
}

TEST_F(PLBackgroundNoticeTest, CallsFromOtherThreadsAreShownOnTheMainThread)
{
    std::thread t([] { PLBackgroundNotice::showNoticeWithTitle("Warning!", "From a worker", "Okay"); });
    t.join();
    // The worker only queues the call, so the main thread has to process events for it to arrive;
    // the ten-second limit ends the wait if it never does.
    const QDeadlineTimer deadline(10000);
    while (shown_.empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].message, QStringLiteral("From a worker"));
}
