// The slider theme editor: which state it edits, the mark and rounding controls, pushing one
// setting to every state, copy and paste, and the sliders taking the live colours.
#include "ui/items/views/SliderColorManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/slider/SliderUIObjectColors.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

using Well = ThemeColorManager::ColorWell;

// Counts redraw posts for as long as it lives. The handler compares the name itself, so other
// notifications that reach it are not counted. It captures this, so a Posted has to stay where it
// was constructed.
struct Posted {
    Posted()
    {
        token = PLObserverToken(NotificationCenter::defaultCenter().addObserver(QString(), nullptr, [this](const PLNotification& n) {
            if (n.name == QLatin1String("PLRedrawSlidersNotification"))
                ++count;
        }));
    }
    int count = 0;
    PLObserverToken token;
};

// Walks the nested maps one key at a time: "selected/sync/radius" takes three lookups. A missing
// key gives an invalid QVariant whose toMap() is empty, so a path through a removed state ends in
// an invalid value, not a crash.
QVariant at(const QVariantMap& d, const QString& path)
{
    QVariant v = d;
    for (const QString& k : path.split(QLatin1Char('/')))
        v = v.toMap().value(k);
    return v;
}

// All four states start out equal, so a state that differs after an edit must have been written.
// Locked marks are black and unlocked ones white, which lets a test tell which of the two keys the
// mark well shows.
QVariantMap theme()
{
    QVariantMap root;
    for (const char* sel : {"selected", "unselected"}) {
        QVariantMap level;
        for (const char* sync : {"sync", "unsync"}) {
            level.insert(QLatin1String(sync),
                         QVariantMap{{QStringLiteral("SliderColorFill"), QColor(Qt::gray)},
                                     {QStringLiteral("SliderColorIPs"), QColor(Qt::black)},
                                     {QStringLiteral("SliderColorUnlockedIPs"), QColor(Qt::white)},
                                     {QStringLiteral("radius"), 2},
                                     {QStringLiteral("SliderColorPresetTextAttribs"),
                                      QVariantMap{{QStringLiteral("NSColor"), QColor(Qt::black)}, {QStringLiteral("NSFont"), QFont()}}}});
        }
        root.insert(QLatin1String(sel), level);
    }
    return root;
}

// ASSERT_NE returns from this helper only; the calling test records the failure and runs on.
void pick(SliderColorManager& m, const char* well, const QColor& c)
{
    auto* w = m.control<Well>(QString::fromLatin1(well));
    ASSERT_NE(w, nullptr) << well;
    w->setColor(c, true);
}

// click() runs the connected handlers before it returns, so the dictionary can be checked on the
// next line.
void press(SliderColorManager& m, const char* button)
{
    auto* b = m.control<QPushButton>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

} // namespace

TEST(SliderColorManager, EditsTheShownStateAndPushesToAll)
{
    QVariantMap dict = theme();
    SliderColorManager m(&dict);
    m.control<QCheckBox>("inspected")->setChecked(true);
    m.control<QCheckBox>("synced")->setChecked(true);
    // Constructed after the toggles are set, so nothing posted by them enters the counts below.
    Posted posted;
    pick(m, "fill", Qt::red);
    EXPECT_EQ(at(dict, "selected/sync/SliderColorFill").value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(at(dict, "unselected/unsync/SliderColorFill").value<QColor>(), QColor(Qt::gray)) << "only the state shown";
    EXPECT_EQ(posted.count, 1);
    press(m, "pushFillToAllButton");
    for (const char* state : {"selected/sync", "selected/unsync", "unselected/sync", "unselected/unsync"})
        EXPECT_EQ(at(dict, QString::fromLatin1(state) + "/SliderColorFill").value<QColor>(), QColor(Qt::red)) << state;
    // The push writes four states but posts once: one from the pick and one from the push make 2.
    EXPECT_EQ(posted.count, 2);

    // A font name that names no font changes nothing, and still redraws.
    m.control<QLineEdit>("presetTextFont")->setText(QStringLiteral("No Such Font Family 123"));
    // The state shown is selected/sync, so this looks at one that only a push to all states could
    // change.
    const QVariant before = at(dict, "unselected/sync/SliderColorPresetTextAttribs/NSFont");
    press(m, "pushSliderPresetTextFontButton");
    EXPECT_EQ(at(dict, "unselected/sync/SliderColorPresetTextAttribs/NSFont"), before);
    EXPECT_EQ(posted.count, 3);
}

TEST(SliderColorManager, MarksRoundingAndAMissingState)
{
    QVariantMap dict = theme();
    SliderColorManager m(&dict);
    m.pushColorsToUI();
    auto* mark = m.control<Well>("mark");
    EXPECT_EQ(mark->color(), QColor(Qt::black)) << "locked marks while the toggle is off";
    m.control<QCheckBox>("markLockToggle")->setChecked(true);
    EXPECT_EQ(mark->color(), QColor(Qt::white)) << "unlocked marks";
    pick(m, "mark", Qt::green);
    // No state toggle has been touched, so the edit lands in unselected/unsync. Only the unlocked
    // key turns green; the locked one keeps its black.
    EXPECT_EQ(at(dict, "unselected/unsync/SliderColorUnlockedIPs").value<QColor>(), QColor(Qt::green));
    EXPECT_EQ(at(dict, "unselected/unsync/SliderColorIPs").value<QColor>(), QColor(Qt::black));

    m.setRoundingValue(7.6);
    // The stored radius is a whole number with the fraction cut off: 7.6 gives 7, where rounding
    // would give 8. The label still shows the unrounded figure.
    EXPECT_EQ(at(dict, "unselected/unsync/radius"), QVariant(7));
    EXPECT_EQ(m.control<QLabel>("roundingLabel")->text(), "7.600000");
    press(m, "pushSliderRoundingButton");
    EXPECT_EQ(at(dict, "selected/sync/radius"), QVariant(7));

    // Without the state shown, edits do nothing and post nothing.
    dict.remove(QStringLiteral("unselected"));
    Posted posted;
    pick(m, "fill", Qt::blue);
    // An edit must not bring the removed branch back by inserting into it.
    EXPECT_FALSE(dict.contains(QStringLiteral("unselected")));
    EXPECT_EQ(posted.count, 0);
}

TEST(SliderColorManager, PasteTakesTheCopiedStateAsItIsNow)
{
    QVariantMap dict = theme();
    SliderColorManager m(&dict);
    press(m, "paste");   // nothing copied yet
    EXPECT_EQ(dict, theme());
    press(m, "copy");   // unselected/unsync
    pick(m, "fill", Qt::magenta);
    // Moves the panel to selected/unsync, so the paste goes to a different state from the one
    // copied.
    m.control<QCheckBox>("inspected")->setChecked(true);
    Posted posted;
    press(m, "paste");
    EXPECT_EQ(at(dict, "selected/unsync/SliderColorFill").value<QColor>(), QColor(Qt::magenta)) << "the change after copy is pasted";
    EXPECT_EQ(m.control<Well>("fill")->color(), QColor(Qt::magenta)) << "the panel shows it";
    EXPECT_EQ(posted.count, 1);
}

TEST(SliderColorManager, SlidersTakeTheLiveColoursAtTheRedraw)
{
    UIItemsSetUp::classSetUp();
    // The live theme is shared by the whole process, so it is kept here and put back at the end
    // for the tests that run later.
    const QVariantMap saved = SliderUIObject::sliderColorDict();
    SliderUIObject::setSliderColorDict(theme());
    const auto slider = SliderUIObject::create();
    SliderColorManager* m = SliderColorManager::mainInstance();
    ASSERT_EQ(m->colorDict(), &SliderUIObjectColors::shared().live());
    // The application's editor may have been used before, so both toggles are set explicitly; the
    // pick then goes to unselected/unsync, the state the new slider is expected to read.
    m->control<QCheckBox>("inspected")->setChecked(false);
    m->control<QCheckBox>("synced")->setChecked(false);
    pick(*m, "fill", Qt::cyan);
    EXPECT_EQ(slider->relevantColorDict().value(QStringLiteral("SliderColorFill")).value<QColor>(), QColor(Qt::cyan));
    slider->prepareToBeDeleted();
    SliderUIObject::setSliderColorDict(saved);
}
