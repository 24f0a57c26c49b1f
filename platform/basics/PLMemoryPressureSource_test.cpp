/*
 * Table-driven checks of the parser and the event filter, run without opening a pressure file or
 * making a notifier.
 */
#include "platform/basics/PLMemoryPressureSource.h"

#include <gtest/gtest.h>

using namespace PLMemoryPressureSource;

TEST(PLMemoryPressureSource, TheSomeTotalIsReadFromThePressureFile)
{
    struct Case {
        const char* text;
        std::optional<qint64> total;
    };
    // The second row puts the "full" line first, so taking the first total in the text would give
    // 5 instead of 7. The nullopt rows cover a missing, a negative and a non-numeric total, and
    // empty text.
    const Case cases[] = {
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=22398020\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=11059697\n",
         22398020},
        {"full avg10=0.00 avg60=0.00 avg300=0.00 total=5\nsome avg10=1.00 avg60=0.00 avg300=0.00 total=7\n", 7},
        {"some avg10=0.00 avg60=0.00 avg300=0.00\n", std::nullopt},
        {"some avg10=0.00 total=-4\n", std::nullopt},
        {"some avg10=0.00 total=lots\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(someStalledMicroseconds(QByteArrayView(c.text)), c.total) << c.text;
}

TEST(PLMemoryPressureSource, AnEventCountsOnlyWithTheTriggersStallBehindIt)
{
    struct Case {
        std::optional<qint64> before, now;
        bool real;
    };
    // The rows at 199999 and 200000 microseconds pin the bound as inclusive.
    const Case cases[] = {
        {22398020, 22398020 + 60000, false},   // the registration's event on a quiet machine
        {1000, 1000 + kStallMicroseconds - 1, false},
        {1000, 1000 + kStallMicroseconds, true},
        {1000, 1000 + 5 * kStallMicroseconds, true},
        {std::nullopt, 1000, true},   // unreadable: the kernel's word stands
        {1000, std::nullopt, true},
    };
    // The -1 only stands for an unreadable counter in the failure message.
    for (const Case& c : cases)
        EXPECT_EQ(stalledEnough(c.before, c.now), c.real) << c.before.value_or(-1) << " " << c.now.value_or(-1);
}
