/*
 * ReceiverTest gives each test a private address space with MIDI and OSC managers, installs those
 * managers in NodeReceiverIO and creates one RecordingOwner. Input enters through dispatch() or
 * the virtual MIDI source, passes through the receivers a test binds in that space, and ends up in
 * the owner's lists and counters, where the test checks it. Output to MIDI is read back through
 * sentToSynth(). FakeChain and FakeInspector are plugged in by tests that need a value effect or
 * an inspector. The installed managers, the learn flag and the two seams are process-wide, so
 * TearDown has to clear them before the next test.
 */
#pragma once
// Fakes shared by the receiver tests: owners that record what they are told, stand-ins for a
// value-effect chain and an inspector, and a fixture with a private address space and input
// managers of its own.
#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/ColorNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/NodeReceiverIO.h"
#include "control/routing/NumFXChainProtocol.h"
#include "control/routing/PLHardwareLearn.h"
#include "control/routing/RoutingSeams.h"
#include "control/routing/SliderFloatNodeReceiver.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/PLMIDIVirtualBackend.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCOutPort.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// A message with one value, or several.
inline OSCMessage::Ptr floatMsg(const QString& address, float v)
{
    auto m = OSCMessage::createWithAddress(address);
    m->addFloat(v);
    return m;
}

// The values keep the order of the list; an empty list gives a message without values.
inline OSCMessage::Ptr msgWith(const QString& address, const QList<OSCValue::Ptr>& values)
{
    auto m = OSCMessage::createWithAddress(address);
    for (const auto& v : values)
        m->addValue(v);
    return m;
}

// Records every call of every receiver protocol.
struct RecordingOwner : SliderFloatReceiverDelegateProtocol, BoolReceiverDelegateProtocol, StringReceiverDelegateProtocol,
                        ColorReceiverDelegateProtocol {
    // Taken by the float and bool value callbacks, so a test reading values or bools while another
    // thread may deliver holds it as well.
    std::mutex lock;
    std::vector<double> values;
    std::vector<bool> bools;
    // Toggles arrive through a callback of their own and leave bools unchanged.
    std::atomic<int> toggles = 0;
    std::atomic<int> noActions = 0;
    QStringList strings;
    QList<QColor> colors;
    // One counter for the float, bool, string and colour callbacks together; the base protocol's
    // callback counts in baseEnableChanges instead, so a test can tell which one ran.
    std::atomic<int> enableChanges = 0;
    std::atomic<int> targetChanges = 0;
    std::atomic<int> baseEnableChanges = 0;
    std::atomic<int> rawMessages = 0;   // also counted on input threads
    std::atomic<int> renames = 0;
    std::atomic<int> deletions = 0;
    QStringList refusedPaths;   // isPathSafe answers NO for these

    // Optional answers of a float owner.
    std::optional<double> current;
    std::optional<double> fps;
    bool slider = false;
    bool quad = false;
    // Returned both by minEnv/maxEnv and by the variants that are asked for a particular receiver.
    double lo = 0.0, hi = 1.0;
    std::optional<std::pair<double, double>> range;   // linear range conversion

    // base
    void receiverEnableFlagChanged(const std::shared_ptr<OSCNode>&) override { ++baseEnableChanges; }
    void receivedOSCMessage(const std::shared_ptr<OSCMessage>&, PLNodeReceiver*) override { ++rawMessages; }
    void nodeReceiverNodeNameChanged(PLNodeReceiver*, const std::shared_ptr<OSCNode>&) override { ++renames; }
    void nodeReceiverNodeDeleted(PLNodeReceiver*, const std::shared_ptr<OSCNode>&) override { ++deletions; }
    // float
    void floatReceiverValueReceived(FloatNodeReceiver*, double v) override
    {
        std::lock_guard g(lock);
        values.push_back(v);
    }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override { ++enableChanges; }
    // Compares whole path strings, so refusing "/a" still allows "/a/b".
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const QString& p) override { return !refusedPaths.contains(p); }
    std::optional<double> doubleValue() const override { return current; }
    // With range {20, 220} the ranged value 70 becomes (70 - 20) / 200 = 0.25. The two ends must
    // differ, since their difference is the divisor. Without a range the owner gives no answer.
    std::optional<double> convertRangedToVal(double x) const override
    {
        if (!range)
            return std::nullopt;
        return (x - range->first) / (range->second - range->first);
    }
    // The inverse of convertRangedToVal: with range {20, 220}, 0.25 becomes 20 + 0.25 * 200 = 70.
    // Values outside 0..1 are not clamped.
    std::optional<double> convertValToRanged(double v) const override
    {
        if (!range)
            return std::nullopt;
        return range->first + v * (range->second - range->first);
    }
    std::optional<double> SMPTEFPS() const override { return fps; }
    bool isASliderUIObject() const override { return slider; }
    double minEnv() const override { return lo; }
    double maxEnv() const override { return hi; }
    bool isACompositeeQuadVertex() const override { return quad; }
    double minEnvForRxr(FloatNodeReceiver*) const override { return lo; }
    double maxEnvForRxr(FloatNodeReceiver*) const override { return hi; }
    void sliderFloatReceiverTargetChanged(SliderFloatNodeReceiver*) override { ++targetChanges; }
    // bool
    void boolReceiverValueReceived(BoolNodeReceiver*, bool v) override
    {
        std::lock_guard g(lock);
        bools.push_back(v);
    }
    void boolReceiverToggleReceived(BoolNodeReceiver*) override { ++toggles; }
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver*) override { ++noActions; }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override { ++enableChanges; }
    bool boolReceiverIsPathSafe(BoolNodeReceiver*, const QString& p) override { return !refusedPaths.contains(p); }
    // string and colour
    void stringReceiverValueReceived(StringNodeReceiver*, const QString& v) override { strings << v; }
    void stringReceiverEnableFlagChanged(StringNodeReceiver*) override { ++enableChanges; }
    bool stringReceiverIsPathSafe(StringNodeReceiver*, const QString& p) override { return !refusedPaths.contains(p); }
    void colorReceiverValueReceived(ColorNodeReceiver*, const QColor& c) override { colors << c; }
    void colorReceiverEnableFlagChanged(ColorNodeReceiver*) override { ++enableChanges; }
    bool colorReceiverIsPathSafe(ColorNodeReceiver*, const QString& p) override { return !refusedPaths.contains(p); }
};

// One owner shared as every protocol: the receivers hold it weakly through the base protocol.
inline std::weak_ptr<PLNodeReceiverDelegateProtocol> asDelegate(const std::shared_ptr<RecordingOwner>& o)
{
    // The result does not keep the owner alive, so the test must hold its shared_ptr for as long
    // as it expects calls.
    return std::static_pointer_cast<PLNodeReceiverDelegateProtocol>(o);
}

// A chain whose one modifier is a function of the carried value.
struct FakeChain : NumFXChainProtocol {
    // Passes the value through until a test replaces it; with v * 0.5 a carried 0.8 becomes 0.4.
    std::function<double(double)> fn = [](double v) { return v; };
    // The fields down to items are canned answers: running the chain changes none of them, so a
    // test sets the state it wants a receiver to see.
    bool needs = false;
    bool consistently = false;
    double sinceLast = 0.0;
    // Zero makes the chain report no enabled object as well as a count of 0.
    int items = 1;
    int runs = 0;
    bool tornDown = false;
    QVariantMap loaded;
    QString uiDescription;
    // Works in place: the result replaces the carrier's working value, which the caller reads back
    // afterwards.
    void passPtrThruChain(NumFXValueCarrier& c) override
    {
        ++runs;
        c.setPersistentNumFXVal(fn(c.persistentNumFXVal()));
    }
    bool needsEval() const override { return needs; }
    bool evalConsistently() const override { return consistently; }
    double timeSinceLastEval() const override { return sinceLast; }
    bool hasAtLeastOneEnabledObject() const override { return items > 0; }
    int count() const override { return items; }
    // A fixed snapshot with one empty item, whatever items says, so a test can recognise it inside
    // a receiver's own snapshot.
    QVariantMap createSnapshot() const override { return {{QStringLiteral("itemArray"), QVariantList{QVariantMap{}}}}; }
    void loadSnapshot(const QVariantMap& s) override { loaded = s; }
    void setUIItemDescription(const QString& d) override { uiDescription = d; }
    void prepareToBeDeleted() override { tornDown = true; }
};

// Keeps the list and the receivers' inspected flags in step: a receiver is flagged when it enters
// shown and unflagged when it is taken out.
struct FakeInspector : NodeReceiverPaneProtocol {
    QList<std::shared_ptr<PLNodeReceiver>> shown;
    int refreshes = 0;
    std::vector<double> levels;
    void inspectThisObject(const std::shared_ptr<PLNodeReceiver>& r) override
    {
        // Old flags are cleared before the new one is set, so a receiver that was already shown
        // still ends up flagged.
        for (const auto& o : shown)
            o->setInspected(false);
        shown = {r};
        r->setInspected(true);
    }
    void inspectThisObjectToo(const std::shared_ptr<PLNodeReceiver>& r) override
    {
        // Adds without looking for duplicates; uninspectThisObject removes all entries of a
        // receiver at once.
        shown << r;
        r->setInspected(true);
    }
    void uninspectThisObject(PLNodeReceiver* r) override
    {
        // Erasing may drop the list's reference to r, which is still used on the next statement,
        // so the caller must keep the receiver alive.
        shown.removeIf([r](const auto& o) { return o.get() == r; });
        r->setInspected(false);
    }
    void uninspectAll() override
    {
        // The copy keeps the receivers alive while their flags are cleared, and shown is already
        // empty if one of them asks for the inspected object meanwhile.
        const auto old = shown;
        shown.clear();
        for (const auto& o : old)
            o->setInspected(false);
    }
    // Null when nothing is inspected, because value(0) of an empty list gives a
    // default-constructed pointer.
    std::shared_ptr<PLNodeReceiver> firstInspectedObject() const override { return shown.value(0); }
    void setNeedsRefresh(bool) override { ++refreshes; }
    void updateLevelViewImmediately(double v) override { levels.push_back(v); }
};

// A private address space, and input managers of the test's own: MIDI over a virtual backend
// with the device "Synth" (a source and a destination "Synth:Port A"), OSC with no outputs, both
// on a defaults store of their own. Removed again afterwards.
class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("Defaults.plist")));
        space = OSCAddressSpace::createWithName();
        backend = std::make_shared<PLMIDIVirtualBackend>();
        // The ports exist before the manager is created on this backend, so they are there from
        // its start.
        synthOut = backend->addDestination(QStringLiteral("Synth"), QStringLiteral("Port A"));
        synthIn = backend->addSource(QStringLiteral("Synth"), QStringLiteral("Port A"));
        M5MIDIManagerSettings settings;
        settings.midi.clientName = QStringLiteral("MirxReceiverTest");
        // The virtual backend is the only one listed, so the tests do not depend on the MIDI
        // devices of the machine.
        settings.midi.backends = {backend};
        settings.space = space;
        settings.defaults = defaults.get();
        midi = M5MIDIManager::create(settings);
        osc = M5OSCManager::create(space, defaults.get());
        ASSERT_TRUE(midi && osc);
        NodeReceiverIO::setMIDIManager(midi);
        NodeReceiverIO::setOSCManager(osc);
        owner = std::make_shared<RecordingOwner>();
    }
    void TearDown() override
    {
        // The managers are taken out of NodeReceiverIO before they are torn down, so it no longer
        // hands them out while they shut down.
        NodeReceiverIO::setMIDIManager(nullptr);
        NodeReceiverIO::setOSCManager(nullptr);
        midi->prepareToBeDeleted();
        osc->prepareToBeDeleted();
        // A test may have changed these globals; left set, they would carry over into the next
        // test.
        PLHardwareLearn::setHardwareLearnFlag(false);
        RoutingSeams::createNumFXChain.reset();
        RoutingSeams::isB7SliderSnapDict.reset();
    }
    // Goes straight into the address space, without a socket or the OSC manager.
    void dispatch(const OSCMessage::Ptr& m) { space->dispatchMessage(m); }
    // The MIDI messages that reached "Synth:Port A", as bytes.
    QList<QByteArray> sentToSynth() const { return backend->receivedAtDestination(synthOut); }

    static inline const QString kSynth = QStringLiteral("Synth:Port A");
    // Members are destroyed in reverse order, so the managers go before the defaults store they
    // were given as a raw pointer, and the store goes before the directory that holds its file.
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    OSCAddressSpace::Ptr space;
    std::shared_ptr<PLMIDIVirtualBackend> backend;
    // The backend's own names for the two ports, seen from the test: synthOut receives what the
    // manager sends, synthIn is where input would come from.
    QString synthOut, synthIn;
    M5MIDIManager::Ptr midi;
    M5OSCManager::Ptr osc;
    std::shared_ptr<RecordingOwner> owner;
};
