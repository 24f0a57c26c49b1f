// The scratch sensitivity a stored setting gives, and its pixels per second of media time.
#include "ui/controls/ScratchSliderControl.h"

#include <gtest/gtest.h>

// Each row runs through both functions in turn: the stored value becomes a sensitivity, and that
// result is looked up for its pixels per second. Numbers whose integer part is 0, 1 or 2 keep it;
// the absent, out of range, string and NaN rows fall back to 1, hence 180.
TEST(ScratchSliderControl, SensitivityFromTheStoredSetting)
{
    struct Row {
        const char* what;
        QVariant stored;
        int sensitivity;
        double pixelsPerSecond;
    };
    const Row rows[] = {
        {"absent", QVariant(), 1, 180},
        {"0", QVariant(qint64(0)), 0, 90},
        {"1", QVariant(1), 1, 180},
        {"2", QVariant(qint64(2)), 2, 360},
        {"2.7 counts as its integer value", QVariant(2.7), 2, 360},
        {"7", QVariant(7), 1, 180},
        {"-1", QVariant(-1), 1, 180},
        {"a string", QVariant(QStringLiteral("2")), 1, 180},
        {"NaN", QVariant(std::nan("")), 1, 180},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const int s = scratchSensitivityFromValue(r.stored);
        EXPECT_EQ(s, r.sensitivity);
        EXPECT_EQ(scratchPixelsPerSecondForSensitivity(s), r.pixelsPerSecond);
    }
}
