/*
 * Works the shared inspector's controls as a user would and checks that each edit reaches the
 * inspected plugin's state, its snapshot and its published taps. Inspected gives each test one
 * live plugin, while type and frameOf supply the typing and the render passes. Edits travel from a
 * control to the plugin directly, but a state set in code reaches the controls only through
 * refresh(), so the tests call it before they read or click. The inspector outlives the single
 * test, so each plugin has to be uninspected before it is torn down.
 */
#include "analysis/plugins/ScopesInsp.h"

#include "analysis/plugins/Scopes.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "ui/controls/PLPopUpButton.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSlider>
#include <QThread>

#include <functional>

namespace {

using Insp = ScopesStateInspector;

struct Inspected {
    Scopes::Ptr scopes;
    std::shared_ptr<Insp> insp;
    // refresh() comes last, once the plugin is inspected, so that the controls start from this
    // plugin's state and not from what an earlier test left in the shared inspector.
    explicit Inspected(const QString& name)
    {
        Scopes::classSetUp();
        insp = Insp::sharedInspector();
        scopes = Scopes::create();
        scopes->setPluginName(name);
        scopes->setInspected(true);
        insp->refresh();
    }
    // Runs even when an ASSERT leaves the test early. Uninspecting comes before the teardown so
    // that the shared inspector does not go on editing a plugin that is being deleted.
    ~Inspected()
    {
        scopes->setInspected(false);
        scopes->prepareToBeDeleted();
    }
};

// QLineEdit::setText alone never emits editingFinished, so the signal that ends a user's edit is
// sent by hand.
void type(QLineEdit* f, const QString& text)
{
    f->setText(text);
    emit f->editingFinished();
}

// Runs a pass, polls the tap, sleeps 5 ms and tries again, up to 400 times: at least two seconds
// before it gives up. It returns null on timeout, so callers must check the frame before using it.
std::shared_ptr<PLMTLTextureImage> frameOf(Scopes& s, const QString& tapName)
{
    auto rx = PLTapReceive::create(tapName);
    for (int i = 0; i < 400; ++i) {
        s.renderCallback();
        if (auto f = rx->allocAndSafelyGetBuffer())
            return f;
        QThread::msleep(5);
    }
    return nullptr;
}

}

TEST(ScopesStateInspector, EveryControlEditsItsFieldOfTheLiveState)
{
    REQUIRE_GPU();
    Inspected t("InspEdit");
    ASSERT_TRUE(t.insp);
    ASSERT_EQ(t.insp->firstInspectedObject(), t.scopes);
    // One edit and its proof: act works a control, took looks for the result in the plugin's
    // state, and what names the case when it fails.
    struct Case {
        const char* what;
        std::function<void(Insp&)> act;
        std::function<bool(const ScopesState&)> took;
    };
    // A click flips the box, so the outcome depends on what the box showed before. The same helper
    // therefore also turns the tap graticules on, as that box starts unticked.
    const auto untick = [](Insp::Toggle w) { return [w](Insp& i) { i.toggle(w)->click(); }; };
    // Sliders count in hundredths: 250 is stored as a gain of 2.5, 1200 as a point size of 12. The
    // size cases start from 1024 x 1024 and 1920 x 1080 and expect the side that was not typed to
    // keep its value.
    const Case cases[] = {
        {"parade off", untick(Insp::EnableParade), [](auto& s) { return !s.enableParadeScope; }},
        {"point off", untick(Insp::EnablePoint), [](auto& s) { return !s.enablePointScope; }},
        {"vector off", untick(Insp::EnableVector), [](auto& s) { return !s.enableVectorScope; }},
        {"video off", untick(Insp::EnableVideo), [](auto& s) { return !s.enableVideoPreview; }},
        {"all off", untick(Insp::EnableAll), [](auto& s) { return !s.enableAllScopes; }},
        {"publish off", untick(Insp::PublishToTaps), [](auto& s) { return !s.publishToTaps; }},
        {"colorize off on all three", untick(Insp::Colorize),
         [](auto& s) {
             // One box writes three nested states; a single scope left colorized fails the case.
             return !s.paradeScopeState.colorize && !s.pointScopeState.colorize && !s.vectorScopeState.colorize;
         }},
        {"view graticules off", untick(Insp::GratInPrev), [](auto& s) { return !s.showGraticuleInPrev; }},
        {"tap graticules on", untick(Insp::GratInTaps), [](auto& s) { return s.showGraticuleInTaps; }},
        {"scope width", [](Insp& i) { type(i.field(Insp::ScopeWidth), "300"); },
         [](auto& s) { return s.scopeRenderSize == QSizeF(300, 1024); }},
        {"scope height", [](Insp& i) { type(i.field(Insp::ScopeHeight), "250.5"); },
         [](auto& s) { return s.scopeRenderSize == QSizeF(1024, 250.5); }},
        {"combined width keeps the height", [](Insp& i) { type(i.field(Insp::AllWidth), "800"); },
         [](auto& s) { return s.allScopesRenderSize == QSizeF(800, 1080); }},
        {"combined height", [](Insp& i) { type(i.field(Insp::AllHeight), "600"); },
         [](auto& s) { return s.allScopesRenderSize == QSizeF(1920, 600); }},
        {"parade layout", [](Insp& i) { i.modePopUp(Insp::ParadeMode)->selectItemAtIndex(1, true); },
         [](auto& s) { return s.paradeScopeState.drawLayout == 1; }},
        {"point plot mode", [](Insp& i) { i.modePopUp(Insp::PointMode)->selectItemAtIndex(1, true); },
         [](auto& s) { return s.pointScopeState.plotMode == 1; }},
        {"vector plot mode", [](Insp& i) { i.modePopUp(Insp::VectorMode)->selectItemAtIndex(1, true); },
         [](auto& s) { return s.vectorScopeState.plotMode == 1; }},
        {"waveform gain", [](Insp& i) { i.slider(Insp::ParadeGain)->setValue(250); },
         [](auto& s) { return s.paradeScopeState.gain == 2.5; }},
        {"point size", [](Insp& i) { i.slider(Insp::PointSize)->setValue(1200); },
         [](auto& s) { return s.pointScopeState.pointSize == 12.0; }},
        {"point gain", [](Insp& i) { i.slider(Insp::PointGain)->setValue(75); },
         [](auto& s) { return s.pointScopeState.gain == 0.75; }},
        {"vector gain", [](Insp& i) { i.slider(Insp::VectorGain)->setValue(50); },
         [](auto& s) { return s.vectorScopeState.gain == 0.5; }},
    };
    for (const Case& c : cases) {
        // Each case starts from the defaults, otherwise edits would add up: the height case
        // expects a width of 1024, not the 300 typed just before it.
        t.scopes->setScopesState(ScopesState::create());
        // Without this the boxes and fields would still show the previous case, and a click could
        // flip the wrong way.
        t.insp->refresh();
        c.act(*t.insp);
        QCoreApplication::processEvents();
        const ScopesState now = t.scopes->scopesState();
        EXPECT_TRUE(c.took(now)) << c.what;
        // Guards the table itself: a took that already holds for the default state would pass
        // without any edit.
        EXPECT_NE(now, ScopesState::create()) << c.what << ": nothing else may absorb the edit";
        // The edit survives the plugin's snapshot.
        auto copy = Scopes::create();
        // The copy starts from the defaults, so it can equal the edited state only if the snapshot
        // carried the edit.
        copy->loadSnapshot(t.scopes->createSnapshot());
        EXPECT_EQ(copy->scopesState(), now) << c.what;
        copy->prepareToBeDeleted();
    }
}

TEST(ScopesStateInspector, RefreshShowsTheStateAndBadSizesAreRefused)
{
    REQUIRE_GPU();
    Inspected t("InspShow");
    auto st = ScopesState::create();
    st.enablePointScope = false;
    st.showGraticuleInTaps = true;
    // The fraction must stay in the state though the field shows 640: the comparison with st
    // further down would fail if refresh() wrote the shown text back.
    st.allScopesRenderSize = QSizeF(640.9, 360);
    st.vectorScopeState.plotMode = 1;
    st.pointScopeState.pointSize = 4;
    t.scopes->setScopesState(st);
    t.insp->refresh();
    EXPECT_FALSE(t.insp->toggle(Insp::EnablePoint)->isChecked());
    EXPECT_TRUE(t.insp->toggle(Insp::GratInTaps)->isChecked());
    EXPECT_EQ(t.insp->field(Insp::AllWidth)->text(), "640");   // fractions cut off
    EXPECT_EQ(t.insp->modePopUp(Insp::VectorMode)->selectedItemIndex(), 1);
    EXPECT_EQ(t.insp->slider(Insp::PointSize)->value(), 400);
    // Showing a value is not an edit.
    EXPECT_EQ(t.scopes->scopesState(), st);

    // Covers zero, a negative, plain text, no text, a size far too large and not-a-number. The
    // last two can parse as numbers, so refusing them takes a range check and not just a failed
    // conversion.
    for (const char* bad : {"0", "-5", "abc", "", "1e9", "nan"}) {
        type(t.insp->field(Insp::ScopeWidth), QString::fromLatin1(bad));
        EXPECT_EQ(t.scopes->scopesState(), st) << bad;
        // A refused entry also leaves the field: it shows the stored width again, so the text
        // never disagrees with the state.
        EXPECT_EQ(t.insp->field(Insp::ScopeWidth)->text(), "1024") << bad;
    }
}

TEST(ScopesStateInspector, EditsReachTheTapsAndTheViewModes)
{
    REQUIRE_GPU();
    auto src = PLTapSend::create("Insp Source", 2);
    ASSERT_TRUE(src);
    src->setBuffer(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(64, 36, Qt::red)));
    Inspected t("InspTaps");
    // The plugin finds its input by tap name, so this must match the name the source was created
    // with.
    t.scopes->sourceTap()->setName("Insp Source");

    type(t.insp->field(Insp::ScopeWidth), "120");
    type(t.insp->field(Insp::ScopeHeight), "90");
    // Both sizes are typed before this test runs its first pass, so the first frame received
    // should already be 120 x 90.
    const auto point = frameOf(*t.scopes, "InspTaps- Point");
    ASSERT_TRUE(point);
    EXPECT_EQ(point->width(), 120);
    EXPECT_EQ(point->height(), 90);

    // Unticking the video cell keeps the taps; unticking the combined view drops its tap.
    t.insp->toggle(Insp::EnableVideo)->click();
    EXPECT_EQ(t.scopes->tapNames(),
              (QStringList{"InspTaps- Waveform", "InspTaps- Point", "InspTaps- Vector", "InspTaps- All"}));
    t.insp->toggle(Insp::EnableAll)->click();
    EXPECT_EQ(t.scopes->tapNames(), (QStringList{"InspTaps- Waveform", "InspTaps- Point", "InspTaps- Vector"}));
    t.insp->toggle(Insp::EnablePoint)->click();
    EXPECT_EQ(t.scopes->tapNames(), (QStringList{"InspTaps- Waveform", "InspTaps- Vector"}));
    // Looks beyond the plugin's own list: the tap must also be gone from the lookup that receivers
    // use.
    EXPECT_FALSE(PLTapSend::findTapNamed("InspTaps- Point"));

    // Uninspected, the controls no longer reach the plugin.
    t.scopes->setInspected(false);
    // The box can still be clicked, but there is no inspected object left to receive the edit, so
    // the state must stay as it was.
    EXPECT_FALSE(t.insp->firstInspectedObject());
    const auto before = t.scopes->scopesState();
    t.insp->toggle(Insp::EnableParade)->click();
    EXPECT_EQ(t.scopes->scopesState(), before);
    src->prepareToBeDeleted();
}
