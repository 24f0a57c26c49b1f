/*
 * Checks how the scopes' settings survive being saved and loaded, and what is derived from them. A
 * state is turned into a variant map and read back, and values that are malformed or out of range
 * must fall back to defaults instead of reaching the scopes. The remaining tests cover the tap
 * names the enabled scopes ask for and the gain handed to the shaders.
 */
#include "analysis/models/ScopeSnapshotValues.h"
#include "analysis/models/ScopesState.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ScopesState, SnapshotRoundTripsEveryField)
{
    auto s = ScopesState::create();
    s.enablePointScope = false;
    s.visibleScope = 2;
    s.showGraticuleInTaps = true;
    s.gratColor = QColor::fromRgbF(0.5f, 0.25f, 1.f, 0.75f);
    s.scopeRenderSize = QSizeF(512, 256);
    s.allScopesRenderSize = QSizeF(1280, 720);
    s.paradeScopeState.drawLayout = 1;
    s.paradeScopeState.gain = 1.5;
    s.pointScopeState.plotMode = 1;
    s.vectorScopeState.drawType = 0;
    s.vectorScopeState.elementSize = 2.5;
    // Comparing whole states also catches a changed field that the snapshot forgets, since it
    // would come back with its default.
    EXPECT_EQ(ScopesState::createWithSnapshot(s.createSnapshot()), s);
    EXPECT_EQ(s.createSnapshot().value("scopeSize").toString(), "{512, 256}");
}

TEST(ScopesState, BadSnapshotValuesGiveDefaults)
{
    const auto d = ScopesState::create();
    // The entries fail in different ways: a wrong type, a negative or NaN side, a string in place
    // of a nested map, an unknown name. In "{0, 720}" one bad side discards the whole size, giving
    // 1280x720 and not a mix of both.
    const QVariantMap bad{
        {"enableParade", "yes"},        {"whichScope", QVariantList{}},  {"gratColor", QByteArray("\x01\x02", 2)},
        {"scopeSize", "{-1, 1e9}"},     {"displaySize", "{nan, 10}"},     {"paradeScope", "not a map"},
        {"pointScope", QVariantMap{{"kPointScopeGainKey", NAN}, {"kPointScopeRenderSizeKey", 7}}},
        {"vectorScope", QVariantMap{{"kVectorScopeSceneStateGainKey", INFINITY},
                                    {"kVectorScopeSceneStateDrawTypeKey", "Unknown DrawType"},
                                    {"kVectorScopeSceneStateMaxAnalysisResolutionKey", "{0, 720}"}}},
    };
    const auto s = ScopesState::createWithSnapshot(bad);
    EXPECT_EQ(s.enableParadeScope, d.enableParadeScope);
    EXPECT_EQ(s.visibleScope, d.visibleScope);
    EXPECT_EQ(s.gratColor, ScopeSnapshotValues::defaultGratColor());
    EXPECT_EQ(s.scopeRenderSize, d.scopeRenderSize);
    EXPECT_EQ(s.allScopesRenderSize, d.allScopesRenderSize);
    EXPECT_EQ(s.paradeScopeState, d.paradeScopeState);
    EXPECT_EQ(s.pointScopeState.gain, 0.25);
    EXPECT_EQ(s.pointScopeState.renderSize, QSizeF(1024, 1024));
    EXPECT_EQ(s.vectorScopeState.gain, 0.25);
    EXPECT_EQ(s.vectorScopeState.drawType, 0);
    EXPECT_EQ(s.vectorScopeState.maxAnalysisResolution, QSizeF(1280, 720));
}

// Layout names match by exact case, so "parade" falls back to layout 0. A bad value resets its own
// field alone: the NaN gain becomes 1.0 while the size beside it is still read as 300x200.
TEST(ScopesState, WaveformStateKeysAndLayoutNames)
{
    struct Case {
        QVariantMap snap;
        int layout;
        double gain;
        QSizeF render;
    } cases[] = {
        {{{"kParadeScopeDrawLayoutKey", "Parade"}}, 1, 1.0, {160, 120}},
        {{{"kParadeScopeDrawLayoutKey", "parade"}}, 0, 1.0, {160, 120}},
        {{{"kParadeScopeGain", NAN}, {"kParadeScopeRenderSizeKey", "{300, 200}"}}, 0, 1.0, {300, 200}},
        {{{"kParadeScopeGain", 0.5}, {"kParadeScopeAnalysisHeightKey", -3}}, 0, 0.5, {160, 120}},
    };
    for (const auto& c : cases) {
        const auto s = PLMTLParadeScopeState::createWithSnapshot(c.snap);
        EXPECT_EQ(s.drawLayout, c.layout);
        EXPECT_EQ(s.gain, c.gain);
        EXPECT_EQ(s.renderSize, c.render);
        EXPECT_EQ(s.analysisHeight, 256u);
    }
    EXPECT_EQ(ParadeScopeDrawLayoutName(7), "Unknown ParadeScopeDrawLayout");
    // Equality compares the gain as a double, so a state holding NaN does not even equal itself;
    // loading must therefore replace NaN.
    PLMTLParadeScopeState nan;
    nan.gain = NAN;
    EXPECT_FALSE(nan == nan);
}

TEST(ScopesState, TapNamesFollowTheEnabledScopes)
{
    auto s = ScopesState::create();
    EXPECT_EQ(s.wantedTapNames("Live"), (QStringList{"Live- Waveform", "Live- Point", "Live- Vector", "Live- All"}));
    s.enableParadeScope = s.enablePointScope = s.enableVectorScope = false;
    EXPECT_EQ(s.wantedTapNames("Live"), QStringList{"Live- All"});   // the video cell alone
    // The "All" tap needs something to show: with the preview off as well it is not asked for,
    // although enableAllScopes is still true.
    s.enableVideoPreview = false;
    EXPECT_TRUE(s.wantedTapNames("Live").isEmpty());
    EXPECT_TRUE(s.enableAllScopes);
}

TEST(ScopesState, VectorGainReachesShadersClamped)
{
    PLMTLVectorScopeState v;
    // The state keeps the gain as it was set; the limit of 0 to 1 is applied on the way out, so
    // 1.7 arrives as 1.
    for (auto [g, want] : {std::pair{1.7, 1.f}, {-0.2, 0.f}, {0.25, 0.25f}}) {
        v.gain = g;
        EXPECT_EQ(v.shaderGain(), want);
    }
}
