/*
 * Feeds the same periods to both lookups, then checks the fallback for unusable ones.
 */
#include "platform/basics/PLNominalFPS.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(PLNominalFPS, RefreshPeriodsToNominalRates)
{
    // 59.94 shows the tables parting, and 23.976, in neither, goes to 24. Rates beyond the ends
    // land on 24 or 120.
    struct Row { double hz; double nominal; qint64 whole; } rows[] = {
        {60, 60, 60},         {59.94, 59.94, 60},   {29.97, 29.97, 30}, {24, 24, 24},
        {23.976, 24, 24},     {50, 50, 50},         {144, 120, 120},    {1000, 120, 120},
        {1, 24, 24},          {120, 120, 120},
    };
    for (const Row& r : rows) {
        // Exact equality holds because results are table entries, not computed values.
        EXPECT_EQ(NominalRenderingFPSForRefreshPeriod(1.0 / r.hz), r.nominal) << r.hz << " Hz";
        EXPECT_EQ(NominalNonDropRenderingFPSForRefreshPeriod(1.0 / r.hz), r.whole) << r.hz << " Hz";
    }
    for (double unknown : {0.0, -1.0, double(NAN), double(INFINITY)}) {
        EXPECT_EQ(NominalRenderingFPSForRefreshPeriod(unknown), 30);
        EXPECT_EQ(NominalNonDropRenderingFPSForRefreshPeriod(unknown), 30);
    }
}
