// The audio analysis colour editor over a dictionary of its own: the switch chooses which
// filter colours the wells edit, and every edit asks the views to redraw.
#include "plugins/audioanalysis/AAColorManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <gtest/gtest.h>

#include <QCheckBox>

using Well = ThemeColorManager::ColorWell;

TEST(AAColorManager, TheSwitchChoosesTheSelectedOrTheOtherFiltersColours)
{
    QVariantMap dict = ThemeColorStore::defaultColorsDictForKey(QString::fromLatin1(ThemeColorStore::kAAColorDict));
    ASSERT_TRUE(dict.contains(QStringLiteral("inspectedFilter")));
    const QVariantMap before = dict;
    AAColorManager m(&dict);
    int redraws = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(RedrawNotifications::kAA), nullptr, [&](const PLNotification&) { ++redraws; });

    auto curveOf = [&](const char* which) {
        return dict.value(QLatin1String(which)).toMap().value(QStringLiteral("filterCurve")).value<QColor>();
    };
    m.control<QCheckBox>(QStringLiteral("inspectedToggle"))->setChecked(true);
    m.control<Well>(QStringLiteral("filterCurve"))->setColor(QColor(10, 200, 30), true);
    EXPECT_EQ(curveOf("inspectedFilter").rgb(), QColor(10, 200, 30).rgb());
    EXPECT_EQ(dict.value(QStringLiteral("filter")), before.value(QStringLiteral("filter")));

    m.control<QCheckBox>(QStringLiteral("inspectedToggle"))->setChecked(false);
    // The wells now show the other filters' colours.
    EXPECT_EQ(m.control<Well>(QStringLiteral("filterCurve"))->color().rgb(), curveOf("filter").rgb());
    m.control<Well>(QStringLiteral("waveBG"))->setColor(QColor(1, 2, 3), true);
    EXPECT_EQ(dict.value(QStringLiteral("waveBG")).value<QColor>().rgb(), QColor(1, 2, 3).rgb());
    EXPECT_EQ(redraws, 2);
    NotificationCenter::defaultCenter().removeObserver(token);
}
