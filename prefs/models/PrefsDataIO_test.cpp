/*
 * Checks how the OSC, rendering and DMX settings models take typed text: what they accept, what
 * they refuse, and what is in force and stored afterwards. Parsers answer an optional, which the
 * tables flatten to a number that no accepted input can give. The edited OSC ports are saved to a
 * defaults file in a temporary folder, while the rendering test uses the shared PrefsDefaults
 * store and so clears its keys first.
 */
#include "prefs/models/PrefsDMX.h"
#include "prefs/models/PrefsDefaults.h"
#include "prefs/models/PrefsOSC.h"
#include "prefs/models/PrefsRendering.h"

#include "app/canvas/Canvas.h"
#include "platform/foundation/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PrefsOSC, PortNumbersOutsideOneTo65535AreRefusedNotWrapped)
{
    // Spaces around the number are allowed. 70000 cut to 16 bits would be 4464, a valid port, so
    // it has to be refused before it is narrowed.
    const struct {
        const char* text;
        int port;   // 0: refused
    } cases[] = {{"1", 1}, {"65535", 65535}, {" 9000 ", 9000}, {"0", 0}, {"70000", 0}, {"-1", 0},
                 {"", 0},  {"12ab", 0},      {"4464.5", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto p = PrefsOSC::parsePort(QString::fromLatin1(c.text));
        EXPECT_EQ(p ? int(*p) : 0, c.port);
    }
}

TEST(PrefsOSC, EditedPortsAreSavedAndRefusedOnesLeaveThePortAsItWas)
{
    // Declared before defaults, and defaults before the manager that is given its address: locals
    // are destroyed in reverse, so each outlives what uses it.
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("Defaults.plist")));
    const M5OSCManager::Ptr osc = M5OSCManager::create(OSCAddressSpace::createWithName(), &defaults);
    PrefsOSC model(osc);
    ASSERT_TRUE(model.addInPort());
    ASSERT_EQ(model.inPortCount(), 1);
    // Whatever port addInPort picked; the refused edit below must leave exactly this one.
    const std::uint16_t was = model.inPortAt(0);
    EXPECT_FALSE(model.setInPort(0, QStringLiteral("70000")));
    EXPECT_EQ(model.inPortAt(0), was);

    ASSERT_TRUE(model.addOutPort());
    // Each field gets a refused value before the accepted one, so the saved entry must show only
    // the accepted ones. A label of spaces alone counts as empty.
    EXPECT_FALSE(model.setOutAddress(0, QStringLiteral("999.1.1.1")));
    EXPECT_FALSE(model.setOutAddress(0, QStringLiteral("host; rm")));
    EXPECT_TRUE(model.setOutAddress(0, QStringLiteral("127.0.0.2")));
    EXPECT_FALSE(model.setOutPort(0, QStringLiteral("0")));
    EXPECT_TRUE(model.setOutPort(0, QStringLiteral("9001")));
    EXPECT_FALSE(model.setOutLabel(0, QStringLiteral("  ")));
    EXPECT_TRUE(model.setOutLabel(0, QStringLiteral("lights")));
    const QVariantList outs = defaults.objectForKey(M5OSCManager::kOutPortsDefaultsKey).toList();
    ASSERT_EQ(outs.size(), 1);
    const QVariantMap out = outs.first().toMap();
    EXPECT_EQ(out.value(QStringLiteral("addressString")).toString(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(out.value(QStringLiteral("port")).toInt(), 9001);
    EXPECT_EQ(out.value(QStringLiteral("portLabel")).toString(), QStringLiteral("lights"));
    model.removeOutPort(0);
    EXPECT_EQ(model.outPortCount(), 0);
    osc->prepareToBeDeleted();
}

TEST(PrefsRendering, CanvasFieldsTakeNumbersAboveZeroAndShowTheValueInForceOtherwise)
{
    using F = PrefsRendering::Field;
    PrefsDefaults::clearKeys(PrefsRendering::keys());
    // fieldUsed puts the text in force and answers what the field should then show. This 1280 is
    // what the three refused widths below fall back to.
    EXPECT_EQ(PrefsRendering::fieldUsed(F::CanvasWidth, QStringLiteral("1280")), QStringLiteral("1280"));
    EXPECT_EQ(Canvas::canvasDefaultSize().width(), 1280.0);
    // The order counts: "600+40" is worked out to 640 and is the last width taken, so 640 is
    // stored at the end. "0" and "-1" come before any frame rate was set and therefore show 30.
    const struct {
        F field;
        const char* text;
        const char* shown;
    } cases[] = {
        {F::CanvasWidth, "0", "1280"},    {F::CanvasWidth, "-5", "1280"}, {F::CanvasWidth, "abc", "1280"},
        {F::CanvasWidth, "600+40", "640"}, {F::CanvasFPS, "0", "30"},    {F::CanvasFPS, "60", "60"},
        {F::LayerFPS, "-1", "30"},        {F::LayerFPS, "24", "24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PrefsRendering::fieldUsed(c.field, QString::fromLatin1(c.text)), QString::fromLatin1(c.shown));
    }
    UserDefaults& d = PrefsDefaults::store();
    EXPECT_EQ(d.doubleForKey(QStringLiteral("defaultCanvasWidth")), 640.0);
    EXPECT_EQ(d.doubleForKey(QStringLiteral("defaultCanvasFPS")), 60.0);
    EXPECT_EQ(d.doubleForKey(QStringLiteral("defaultLayerFPS")), 24.0);
    // Too high a count is brought down to the maximum, not refused.
    EXPECT_EQ(PrefsRendering::setMultisampleCount(99), PrefsRendering::kMaxMultisamples);

    // Restore: the factory values, in force and stored.
    PrefsDefaults::clearKeys(PrefsRendering::keys());
    const PrefsRendering::Shown s = PrefsRendering::load(true);
    EXPECT_EQ(s.canvasWidth, QStringLiteral("1920"));
    EXPECT_EQ(s.canvasFPS, QStringLiteral("30"));
    EXPECT_EQ(s.msaa, 1);
    // Canvas is asked as well, since the texts in s only tell what the pane shows.
    EXPECT_EQ(Canvas::canvasDefaultFPS(), 30.0f);
    EXPECT_EQ(Canvas::canvasDefaultSize(), QSizeF(1920, 1080));
}

TEST(PrefsDMX, AddressesAreSubnetAndUniverseEachZeroToFifteen)
{
    // 15/15 is 15 * 16 + 15 = 255, the highest address. A number without a slash is the combined
    // address, so "17" is the same as "1/1". -1 can stand for a refusal because addresses begin at
    // 0.
    const struct {
        const char* text;
        int address;   // -1: refused
    } cases[] = {{"0/3", 3}, {"1/1", 17}, {" 15 / 15 ", 255}, {"1/16", -1}, {"16/0", -1}, {"-1/0", -1},
                 {"17", 17}, {"255", 255}, {"256", -1},  {"a/b", -1},  {"", -1},     {"1/2/3", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto a = PrefsDMX::parseAddress(QString::fromLatin1(c.text));
        EXPECT_EQ(a ? *a : -1, c.address);
    }
    EXPECT_EQ(PrefsDMX::addressText(17), QStringLiteral("1/1"));
}
