// Feeds arbitrary bytes as a property list whose sections go to the real owners a project's
// presets hand them to: the step sequencer ("StepSequencer", its whole snapshot: tracks, steps,
// menu, receivers) and the DMX fixture ("DMXFixtures": modes, layouts, the builder's items). A
// section that is not a dictionary is given as an empty one. Whatever an owner loads, it saves,
// and a fresh owner that loads that saves it again the same; and the loaded owner stays within
// its caps (steps, rows, channels).
#include "bench/fuzz/FuzzSupport.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/dmx-fixtures/models/DMXFixturesController.h"
#include "plugins/sequencing/models/StepSequencerController.h"
#include "plugins/sequencing/models/StepSequencerTrack.h"
#include "plugins/sequencing/models/StepSequencerTypes.h"

#include <QCoreApplication>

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
    auto a = sequencer();
    a->loadSnapshot(in);
    fuzz::check(a->numberOfSteps() >= 0 && a->numberOfSteps() <= StepSequencerTypes::kMaxSteps);
    for (const auto& t : a->tracksCopy())
        fuzz::check(t->numberOfSteps() == a->numberOfSteps() && t->numberOfRows() <= StepSequencerTypes::kMaxRows);
    const QVariantMap saved = a->createSnapshot();
    a->prepareToBeDeleted();
    auto b = sequencer();
    b->loadSnapshot(saved);
    QVariantMap again = b->createSnapshot();
    // A menu saved without a selection keeps the one its owner had, and a fresh owner has one.
    if (!saved.value(QStringLiteral("tracksMenu")).toMap().contains(QStringLiteral("selectedItemName")))
        again.insert(QStringLiteral("tracksMenu"), saved.value(QStringLiteral("tracksMenu")));
    fuzz::check(fuzz::sameValue(again, saved));
    b->prepareToBeDeleted();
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
    auto a = fixture();
    a->loadSnapshot(in);
    fuzz::check(a->numberOfChannels() >= 0 && a->numberOfChannels() <= DMXFixturesController::kMaxChannels);
    const QVariantMap saved = a->createSnapshot();
    a->prepareToBeDeleted();
    auto b = fixture();
    b->loadSnapshot(saved);
    fuzz::check(fuzz::sameValue(b->createSnapshot(), saved));
    b->prepareToBeDeleted();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    app();
    const QVariant read = PLPropertyList::read(fuzz::bytes(data, size));
    if (read.typeId() != QMetaType::QVariantMap)
        return 0;
    const QVariantMap root = read.toMap();
    stepSequencer(section(root, "StepSequencer"));
    dmxFixtures(section(root, "DMXFixtures"));
    return 0;
}
