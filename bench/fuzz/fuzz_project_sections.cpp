// Feeds arbitrary bytes as a property list whose sections go to the real owners a project's
// presets hand them to: the step sequencer ("StepSequencer", its whole snapshot: tracks, steps,
// menu, receivers), the DMX fixture ("DMXFixtures": modes, layouts, the builder's items), the cue
// list ("CueList": settings, data sources, cues) and a layer ("Layer": fade, source, effects,
// composition). An owner whose key is missing is not made (a layer is slow to make); a section
// that is not a dictionary is given as an empty one. Whatever an owner loads, it saves, and a
// fresh owner that loads that saves it again the same; the step sequencer and the fixture stay
// within their caps (steps, rows, channels).
#include "bench/fuzz/FuzzSupport.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/cues/models/CuesEngine.h"
#include "plugins/dmx-fixtures/models/DMXFixturesController.h"
#include "plugins/sequencing/models/StepSequencerController.h"
#include "plugins/sequencing/models/StepSequencerTrack.h"
#include "plugins/sequencing/models/StepSequencerTypes.h"
#include "render/layers/Layer.h"

#include <QCoreApplication>

#include <utility>

namespace {

QVariantMap section(const QVariantMap& root, const char* key)
{
    const QVariant v = root.value(QLatin1String(key));
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

void app()
{
    static int argc = 1;
    static char name[] = "fuzz_project_sections";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
}

// What a fresh owner saves of a section, and what another fresh owner saves of that; `caps`
// checks the first owner once loaded.
template <class Make, class Load, class Save, class Caps>
std::pair<QVariantMap, QVariantMap> roundTrip(const QVariantMap& in, Make make, Load load, Save save, Caps caps)
{
    auto a = make();
    load(*a, in);
    caps(*a);
    const QVariantMap saved = save(*a);
    a->prepareToBeDeleted();
    auto b = make();
    load(*b, saved);
    const QVariantMap again = save(*b);
    b->prepareToBeDeleted();
    return {saved, again};
}

const auto noCaps = [](const auto&) {};

StepSequencerController::Ptr sequencer()
{
    StepSequencerControllerSettings s;
    s.randomSeed = 7;
    s.addressSpace = OSCAddressSpace::createWithName();
    auto c = StepSequencerController::create(s);
    c->setBaseNodeName(QStringLiteral("Step Sequencer"));
    c->setUIItemDescription(QStringLiteral("Plugin 'Step Sequencer'"));
    c->resetToDefault();
    return c;
}

void stepSequencer(const QVariantMap& in)
{
    auto [saved, again] = roundTrip(
        in, sequencer, [](StepSequencerController& c, const QVariantMap& m) { c.loadSnapshot(m); },
        [](StepSequencerController& c) { return c.createSnapshot(); },
        [](StepSequencerController& c) {
            fuzz::check(c.numberOfSteps() >= 0 && c.numberOfSteps() <= StepSequencerTypes::kMaxSteps);
            for (const auto& t : c.tracksCopy())
                fuzz::check(t->numberOfSteps() == c.numberOfSteps() && t->numberOfRows() <= StepSequencerTypes::kMaxRows);
        });
    // A menu saved without a selection keeps the one its owner had, and a fresh owner has one.
    if (!saved.value(QStringLiteral("tracksMenu")).toMap().contains(QStringLiteral("selectedItemName")))
        again.insert(QStringLiteral("tracksMenu"), saved.value(QStringLiteral("tracksMenu")));
    fuzz::check(fuzz::sameValue(again, saved));
}

// As the plugin makes its fixture: the first mode chosen.
DMXFixturesController::Ptr fixture()
{
    auto c = DMXFixturesController::create();
    c->populateModesMenu();
    return c;
}

void dmxFixtures(const QVariantMap& in)
{
    const auto [saved, again] = roundTrip(
        in, fixture, [](DMXFixturesController& c, const QVariantMap& m) { c.loadSnapshot(m); },
        [](DMXFixturesController& c) { return c.createSnapshot(); },
        [](DMXFixturesController& c) {
            fuzz::check(c.numberOfChannels() >= 0 && c.numberOfChannels() <= DMXFixturesController::kMaxChannels);
        });
    fuzz::check(fuzz::sameValue(again, saved));
}

// The list's own clocks stay still, so that nothing of the run depends on the time.
CuesEngine::Ptr cueEngine()
{
    CuesEngineSettings s;
    s.hostClock = [] { return std::uint64_t(0); };
    s.wallClock = [] { return 0.0; };
    s.starterContent = false;
    return CuesEngine::create(QStringLiteral("Cue List"), {}, s);
}

void cueList(const QVariantMap& in)
{
    const auto [saved, again] = roundTrip(
        in, cueEngine, [](CuesEngine& e, const QVariantMap& m) { e.loadLocalPresetSnapshot(m); },
        [](CuesEngine& e) { return e.createLocalPresetSnapshot(); }, noCaps);
    fuzz::check(fuzz::sameValue(again, saved));
}

void layer(const QVariantMap& in)
{
    const auto [saved, again] = roundTrip(
        in, [] { return Layer::create(); }, [](Layer& l, const QVariantMap& m) { l.loadSnapshot(m); },
        [](Layer& l) { return l.createSnapshot(); }, noCaps);
    fuzz::check(fuzz::sameValue(again, saved));
}

} // namespace

// Qt keeps a default collator per thread that no thread-exit ever frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:QCollator::defaultCompare\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    app();
    const QVariant read = PLPropertyList::read(fuzz::bytes(data, size));
    if (read.typeId() != QMetaType::QVariantMap)
        return 0;
    const QVariantMap root = read.toMap();
    const auto feed = [&](const char* key, void (*owner)(const QVariantMap&)) {
        if (root.contains(QLatin1String(key)))
            owner(section(root, key));
    };
    feed("StepSequencer", stepSequencer);
    feed("DMXFixtures", dmxFixtures);
    feed("CueList", cueList);
    feed("Layer", layer);
    return 0;
}
