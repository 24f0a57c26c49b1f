/*
 * Drives the curve theme's colour wells and font slider and checks what they write into the shared
 * dictionary of curve colours. A ThemeGuard restores that dictionary after each test, and a
 * RedrawCounter counts the redraw notifications that one change sends. The wells are tested from a
 * table of control names and key paths, the slider with the text attributes taken out.
 */
#include "plugins/timing/WaveformColorManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "plugins/timing/models/PLWaveform.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

// Puts the curve colours back after a test.
struct ThemeGuard {
    QVariantMap saved = PLWaveform::_waveformColorDict();
    ~ThemeGuard() { PLWaveform::_waveformColorDict() = saved; }
};

struct RedrawCounter {
    int posts = 0;
    // The null sender takes posts from anyone. The handler captures this, so the destructor has to
    // remove the observer.
    NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(PLWaveform::kRedrawNotification), nullptr, [this](const PLNotification&) { ++posts; });
    ~RedrawCounter() { NotificationCenter::defaultCenter().removeObserver(token); }
};

TEST(WaveformColorManager, EachWellWritesItsKeyAndPostsOnce)
{
    PLWaveform::initialize();
    ThemeGuard guard;
    WaveformColorManager* manager = WaveformColorManager::mainInstance();
    ASSERT_EQ(manager->colorDict(), &PLWaveform::_waveformColorDict());
    manager->pushColorsToUI();
    const struct {
        const char* well;
        QStringList path;
    } cases[] = {
        {"background", {"background"}},       {"division", {"division"}},
        {"curve", {"curve"}},                 {"inspectedCurve", {"inspectedCurve"}},
        {"recordingCurve", {"recordingStroke"}}, {"handleFill", {"handleFill"}},
        {"controlPointFill", {"controlPointFill"}}, {"handleStroke", {"handleStroke"}},
        {"time", {"currentTime"}},            {"levelFill", {"levelFill"}},
        {"levelSelectedFill", {"levelSelectedFill"}}, {"textColor", {"textAttribs", "NSColor"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto* well = manager->control<ThemeColorManager::ColorWell>(QString::fromLatin1(c.well));
        ASSERT_TRUE(well) << c.well;
        // The red part differs for each well (10, 11, 12 and so on), so a colour left by an
        // earlier well cannot pass.
        const QColor colour(10 + n, 20, 30);
        ++n;
        RedrawCounter counter;
        well->setColor(colour, true);
        EXPECT_EQ(counter.posts, 1) << c.well;
        // Each key of the path goes one map deeper; only textColor has two, textAttribs and then
        // NSColor.
        QVariant v = PLWaveform::_waveformColorDict();
        for (const QString& key : c.path)
            v = v.toMap().value(key);
        EXPECT_EQ(v.value<QColor>(), colour) << c.well;
    }
}

TEST(WaveformColorManager, WithoutTextAttributesTheFontIsNotStored)
{
    PLWaveform::initialize();
    ThemeGuard guard;
    PLWaveform::_waveformColorDict().remove(QStringLiteral("textAttribs"));
    WaveformColorManager* manager = WaveformColorManager::mainInstance();
    auto* size = manager->control<QSlider>(QStringLiteral("textFontSize"));
    auto* label = manager->control<QLabel>(QStringLiteral("textFontSizeLabel"));
    ASSERT_TRUE(size && label);
    RedrawCounter counter;
    manager->fontAttributeChanged(size);
    EXPECT_FALSE(PLWaveform::_waveformColorDict().contains(QStringLiteral("textAttribs")));
    // With no attributes to read, the label shows size 0, which %f prints as 0.000000, and the
    // redraw is still posted.
    EXPECT_EQ(label->text(), QString::asprintf("%f", 0.0));
    EXPECT_EQ(counter.posts, 1);
}

}  // namespace
