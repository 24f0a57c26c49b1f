// The step views' theme editor over the live dictionary: its wells show the default theme's step
// colours, and an edit goes into the dictionary and redraws the views in the new colour.
#include "plugins/sequencing/StepSequencer.h"
#include "plugins/sequencing/StepSequencerColorManager.h"
#include "plugins/sequencing/StepSequencerGLView.h"

#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/models/RedrawNotifications.h"

#include <gtest/gtest.h>

using Well = ThemeColorManager::ColorWell;

TEST(StepSequencerColorManager, EditsTheStepColoursAndRedrawsTheViews)
{
    QVariantMap& dict = StepSequencer::_stepSequencerColorDict();
    // A reference to the dictionary the step views share was taken above, so the edit below
    // reaches past this test. This copy is put back at the end; the ASSERTs that could return
    // early all come before the edit.
    const QVariantMap saved = dict;
    StepSequencerColorManager* m = StepSequencer::_stepSequencerColorManager();
    // Compares addresses: the manager must edit this very dictionary, not an equal copy.
    ASSERT_EQ(m->colorDict(), &dict);
    m->pushColorsToUI();
    for (const char* key : {"background", "division", "floatFill", "indexFill", "boolFill", "floatLevelFill", "indexLevelFill",
                            "boolLevelFill"}) {
        ASSERT_TRUE(dict.value(QLatin1String(key)).value<QColor>().isValid()) << key;
        EXPECT_EQ(m->control<Well>(QLatin1String(key))->color().rgb(), dict.value(QLatin1String(key)).value<QColor>().rgb()) << key;
    }
    // Checked apart from the loop because the well's name, "time", differs from its dictionary
    // key, "currentTime".
    EXPECT_EQ(m->control<Well>(QStringLiteral("time"))->color().rgb(), dict.value(QStringLiteral("currentTime")).value<QColor>().rgb());

    // Made before the edit, so its clear colour can match at the end only by following the change.
    StepSequencerGLView view;
    int redraws = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(RedrawNotifications::kStepSeq), nullptr, [&](const PLNotification&) { ++redraws; });
    m->control<Well>(QStringLiteral("background"))->setColor(QColor(9, 80, 7), true);
    EXPECT_EQ(dict.value(QStringLiteral("background")).value<QColor>().rgb(), QColor(9, 80, 7).rgb());
    // Read straight after the edit with no event loop run between, so the notification has to
    // arrive within setColor.
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(view.clearColor().rgb(), QColor(9, 80, 7).rgb()) << "the view follows the theme";
    NotificationCenter::defaultCenter().removeObserver(token);
    dict = saved;
}
