/*
 * Checks the two ways an alert is answered without a window: by a responder on the seam, and by
 * the log when none is set. The responder and the log sink both refer to test locals, so each test
 * clears what it set before it ends.
 */
#include "platform/foundation/PLRunAlertPanel.h"

#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLLogSink.h"

#include <QList>

#include <gtest/gtest.h>

#include <thread>

TEST(PLRunAlertPanel, AResponderAnswersInsteadOfAWindow)
{
    PLAlertRequest seen;
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest& r) {
        seen = r;
        return PLAlertAnswer{1001, true};
    });
    EXPECT_EQ(PLRunAlertPanel(QStringLiteral("Warning!"), QStringLiteral("Are you sure?"), QStringLiteral("Yes"),
                              QStringLiteral("Keep Cues"), QStringLiteral("Cancel")),
              1001);
    EXPECT_EQ(seen.title, QStringLiteral("Warning!"));
    EXPECT_EQ(seen.button3, QStringLiteral("Cancel"));

    // The request form also returns the suppression flag, which the panel call drops.
    PLAlertRequest r;
    r.title = QStringLiteral("t");
    r.suppressionButton = true;
    EXPECT_TRUE(PLRunAlert(r).suppressed);
    EXPECT_TRUE(seen.suppressionButton);
    PLFoundationSeams::alertResponder.reset();
}

TEST(PLRunAlertPanel, HeadlessRunsLogTheAlertAndTakeTheFirstButton)
{
    // The unit-test main has a QCoreApplication only: no window can be shown.
    QList<QByteArray> lines;
    PLLogSetSink([&](const QByteArray& l) { lines.append(l); });
    EXPECT_EQ(PLRunAlertPanel(QStringLiteral("Warning!"), QStringLiteral("Stop?"), QStringLiteral("Continue Pre-rolling"),
                              QStringLiteral("Stop Pre-rolling")),
              1000);
    // Starts at 0, which is no valid answer, so the 1000 below must come from the call.
    int offMain = 0;
    std::thread([&] { offMain = PLRunAlertPanel(QStringLiteral("Off main"), QStringLiteral("m")); }).join();
    PLLogSetSink(nullptr);
    EXPECT_EQ(offMain, 1000);
    // One line per alert, the worker's included. Fatal on a mismatch, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("Warning!") && lines[0].contains("Stop?") && lines[0].contains("Continue Pre-rolling"));
}

