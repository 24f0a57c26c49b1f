/*
 * Turns incoming MIDI into OSC messages on nodes of the address space: at the dedicated address
 * when the source key has a published name, under /MIDI otherwise. receivedMIDI builds the same
 * key text that sourceKeyForType writes and componentsForSourceKey reads back, so a change to one
 * has to be made in all three. create constructs the manager and then runs generalInit, which
 * subscribes to poll and setup notifications; prepareToBeDeleted undoes this. Source enable states
 * pass through the defaults around each setup change, saved before it and loaded after it.
 */
#include "control/input/M5MIDIManager.h"

#include "control/input/InputSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <cmath>
#include <mutex>
#include <optional>

const QString M5MIDIManager::kSourcesEnabledDefaultsKey = QStringLiteral("midiSourcesEnabledDict2");
// Read only while the newer key holds no value, see loadSourceEnableStatesFromDefaults. Saving
// writes the newer key alone.
const QString M5MIDIManager::kLegacySourcesEnabledDefaultsKey = QStringLiteral("midiSourcesEnabledDict");
const QString M5MIDIManager::kDetectNodeKey = QStringLiteral("node");
const QString M5MIDIManager::kDetectMessageKey = QStringLiteral("message");
// Whoever posts a poll notification must put a std::shared_ptr<PLMIDIPollTarget> under this key;
// with another type the target reads as null and the notification is ignored.
const QString M5MIDIManager::kPollTargetKey = QStringLiteral("target");

namespace {

const QString kMIDI = QStringLiteral("MIDI");
const QString kMTC = QStringLiteral("MTC");
const QString kType = QStringLiteral("type");
const QString kChannel = QStringLiteral("channel");
const QString kNumber = QStringLiteral("number");
const QString kDevice = QStringLiteral("device");

// Where a message goes (see the table in the header).
enum class Route { None, Channel, Timecode, Device };

// A whole number written with ASCII digits only, at most `max`; nullopt otherwise.
std::optional<int> decimal(QStringView s, int max)
{
    // The empty test matters too: without it "ctrl []" would read as controller 0.
    if (s.isEmpty() || s.size() > 9)
        return std::nullopt;   // nine digits cannot overflow an int
    int v = 0;
    for (QChar c : s) {
        // Compared with the ASCII range because QChar::isDigit also accepts digits of other
        // scripts, for which subtracting '0' below would give a wrong value.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        v = v * 10 + (c.unicode() - '0');
    }
    if (v > max)
        return std::nullopt;
    return v;
}

QString trimmedOfSlashes(const QString& s)
{
    // Slashes inside the text stay: "//a/b/" gives "a/b". For a text of slashes only, b reaches
    // the end, the second loop does not run, and the result is empty.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char('/'))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char('/'))
        --e;
    return s.mid(b, e - b);
}

// Entries of `add` replace those of `into`; dictionaries in both are merged the same way.
void recursivelyAddThisDict(QVariantMap& into, const QVariantMap& add)
{
    // For example {d: {a: 1, b: 2}} with {d: {b: 3}} added gives {d: {a: 1, b: 3}}. Where either
    // side is not a dictionary, the added value replaces the old one whole.
    for (auto it = add.constBegin(); it != add.constEnd(); ++it) {
        const auto mine = into.find(it.key());
        if (mine != into.end() && mine->metaType().id() == QMetaType::QVariantMap
            && it->metaType().id() == QMetaType::QVariantMap) {
            // toMap returns a copy, so the merged dictionary has to be written back into the
            // entry.
            QVariantMap sub = mine->toMap();
            recursivelyAddThisDict(sub, it->toMap());
            *mine = sub;
        } else {
            into.insert(it.key(), *it);
        }
    }
}

} // namespace

// --- class-level

namespace {
// The lock guards both fields. made turns true once, when mainManager collects the settings, and
// does not go back.
struct MainSettings {
    std::mutex lock;
    bool made = false;
    std::optional<M5MIDIManagerSettings> given;
};
MainSettings& mainSettings()
{
    static auto* s = new MainSettings;   // never destroyed, as the manager
    return *s;
}
} // namespace

bool M5MIDIManager::setMainManagerSettings(M5MIDIManagerSettings settings)
{
    // Works only before the first call of mainManager; a second call before that replaces the
    // settings of the first. Checking made under the lock ensures that settings are either picked
    // up or refused with false, and do not vanish unnoticed.
    MainSettings& m = mainSettings();
    std::lock_guard g(m.lock);
    if (m.made)
        return false;
    m.given = std::move(settings);
    return true;
}

const M5MIDIManager::Ptr& M5MIDIManager::mainManager()
{
    // Never destroyed: its threads and sockets live until the process ends, and a teardown during
    // exit would meet objects that are already gone.
    static const Ptr* manager = new Ptr([] {
        std::optional<M5MIDIManagerSettings> given;
        {
            // The lock is released before create runs, so a caller of setMainManagerSettings gets
            // its false at once and does not wait for the whole set-up.
            MainSettings& m = mainSettings();
            std::lock_guard g(m.lock);
            m.made = true;
            given.swap(m.given);
        }
        if (given)
            return create(std::move(*given));
        // space and defaults are not set here; the constructor then falls back to the main address
        // space and the standard store.
        M5MIDIManagerSettings s;
        s.midi.clientName = QStringLiteral("Mirx6");
        s.midi.backends = PLMIDIManager::systemBackends(s.midi.clientName);
        s.midi.rescanInterval = 1.0;
        return create(std::move(s));
    }());
    return *manager;
}

M5MIDIManager::Ptr M5MIDIManager::create(M5MIDIManagerSettings settings)
{
    // Constructing alone registers no observers; generalInit does that, so managers should be made
    // through here.
    auto m = std::make_shared<M5MIDIManager>(std::move(settings));
    m->generalInit();
    return m;
}

QString M5MIDIManager::naturalNameForMIDINoteValue(int note)
{
    // The table starts at A, hence the shift by 3: note 60 gives 63 % 12 = 3, a C, and ceil(25 /
    // 12) = 3, so "C3". Note 59 gives "B2", as the octave steps up between B and C.
    static const char* const names[] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
    // Widened so that adding 3 cannot overflow for a note near the largest int.
    const long long n = note;
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again: note -4 gives -1, then 11, a G#.
    const int index = int(((n + 3) % 12 + 12) % 12);
    const long long octave = static_cast<long long>(std::ceil((n - 35) / 12.0));
    return QString::fromLatin1(names[index]) + QString::number(octave);
}

QVariantMap M5MIDIManager::componentsForSourceKey(const QString& key)
{
    // Type 0 stands for "not a MIDI key". The others are 1 note, 2 controller, 3 pitch wheel, 4
    // channel pressure, 5 program change and 6 timecode, the same numbers sourceKeyForType takes.
    const QVariantMap none{{kType, qint64(0)}};
    const QString k = normalizedSourceKey(key);
    if (k.isNull())
        return none;
    const QStringList parts = OSCAddressSpace::addressArrayForString(k);
    // Tested before the two-component rule below, because a device name may itself contain
    // slashes: "/Desk/Port 1/MTC" gives the device "Desk/Port 1".
    if (parts.size() >= 2 && parts.last() == kMTC) {
        const QString device = trimmedOfSlashes(k.left(k.lastIndexOf(QLatin1Char('/'))));
        if (device.isEmpty())
            return none;
        return {{kType, qint64(6)}, {kDevice, device}};
    }
    if (parts.size() != 2)
        return none;
    const QString& ch = parts.at(0);
    if (!ch.startsWith(QLatin1String("ch. ")))
        return none;
    // Channels count from 1 in keys: "ch. 17" fails the maximum here and "ch. 0" the test below.
    const std::optional<int> channel = decimal(QStringView(ch).mid(4), 16);
    if (!channel || *channel < 1)
        return none;
    const QString& leaf = parts.at(1);
    const auto channelOnly = [&](int type) {
        return QVariantMap{{kType, qint64(type)}, {kChannel, qint64(*channel)}};
    };
    if (leaf == QLatin1String("pitch wheel"))
        return channelOnly(3);
    if (leaf == QLatin1String("channel pressure"))
        return channelOnly(4);
    if (leaf == QLatin1String("pgm.chg."))
        return channelOnly(5);
    static const std::pair<const char*, int> numbered[] = {{"ctrl [", 2}, {"note [", 1}};
    for (const auto& [prefix, type] : numbered) {
        const QLatin1String p(prefix);
        if (!leaf.startsWith(p) || !leaf.endsWith(QLatin1Char(']')) || leaf.size() < p.size() + 1)
            continue;
        // Takes what stands between the brackets: "note [60]" has 9 characters and its prefix 6,
        // so 9 - 6 - 1 = 2 characters remain, "60".
        const std::optional<int> number = decimal(QStringView(leaf).mid(p.size(), leaf.size() - p.size() - 1), 127);
        if (!number)
            continue;
        return {{kType, qint64(type)}, {kChannel, qint64(*channel)}, {kNumber, qint64(*number)}};
    }
    return none;
}

QString M5MIDIManager::sourceKeyForType(int type, int channel, int number, const QString& device)
{
    // Handled before the range checks because timecode has neither channel nor number; whatever is
    // passed for them is ignored.
    if (type == 6) {
        const QString d = trimmedOfSlashes(device);
        return d.isEmpty() ? QString() : QStringLiteral("/%1/MTC").arg(d);
    }
    if (type < 1 || type > 5 || channel < 1 || channel > 16)
        return QString();
    // Only notes and controllers carry a number, so the other types accept any value here and
    // leave it out of the key.
    if ((type == 1 || type == 2) && (number < 0 || number > 127))
        return QString();
    switch (type) {
    case 1: return QStringLiteral("/ch. %1/note [%2]").arg(channel).arg(number);
    case 2: return QStringLiteral("/ch. %1/ctrl [%2]").arg(channel).arg(number);
    case 3: return QStringLiteral("/ch. %1/pitch wheel").arg(channel);
    case 4: return QStringLiteral("/ch. %1/channel pressure").arg(channel);
    default: return QStringLiteral("/ch. %1/pgm.chg.").arg(channel);
    }
}

bool M5MIDIManager::sourceKeyLooksLikeMIDISource(const QString& key)
{
    return componentsForSourceKey(key).value(kType).toLongLong() != 0;
}

OSCNode::Ptr M5MIDIManager::nodeFromDetectNotification(const PLNotification& n)
{
    // Null when the entry is absent, which happens for messages that reached no node; observers
    // have to check for it.
    return n.userInfo.value(kDetectNodeKey).value<OSCNode::Ptr>();
}

PLMIDIMessage::Ptr M5MIDIManager::messageFromDetectNotification(const PLNotification& n)
{
    return n.userInfo.value(kDetectMessageKey).value<PLMIDIMessage::Ptr>();
}

// --- set-up and teardown

M5MIDIManager::M5MIDIManager(M5MIDIManagerSettings settings)
    : PLMIDIManager(std::move(settings.midi))
    , space_(settings.space ? std::move(settings.space) : OSCAddressSpace::mainAddressSpace())
    , defaults_(settings.defaults ? settings.defaults : &UserDefaults::standardUserDefaults())
    , pollThreadLoop_(std::make_unique<PLThreadLoop>(kPollInterval, [this] { bang(); }))
{
    // Built from the members, not from settings: settings.space may have been moved from, and the
    // members already hold the fallbacks.
    _makeDedicatedSources(M5DedicatedSourceKind::midi(), space_, defaults_);
}

M5MIDIManager::~M5MIDIManager()
{
    // The poll loop's function and two of the observers hold a bare this, so they must be gone
    // before the members are. An owner may have called this earlier, so it has to bear a second
    // run.
    prepareToBeDeleted();
}

void M5MIDIManager::generalInit()
{
    // The observers are in place before the base class sets itself up, so a notification posted
    // during that set-up already reaches them.
    NotificationCenter& nc = NotificationCenter::defaultCenter();
    registerObserver_ = PLObserverToken(nc.addObserver(PLMIDIRegisterForPollNotification, nullptr,
                                                       [this](const PLNotification& n) { _registerForPoll(n); }));
    unregisterObserver_ = PLObserverToken(nc.addObserver(PLMIDIUnregisterForPollNotification, nullptr,
                                                         [this](const PLNotification& n) { _unregisterForPoll(n); }));
    aboutToChangeObserver_ = PLObserverToken(nc.addObserver(PLMIDISetupAboutToChangeNotification, nullptr,
                                                            [](const PLNotification&) { InputSeams::midiSetupAboutToChange(); }));
    changedObserver_ = PLObserverToken(nc.addObserver(MirxMIDISetupChangedNotification, nullptr,
                                                      [](const PLNotification&) { InputSeams::midiSetupChanged(); }));
    PLMIDIManager::generalInit();
}

void M5MIDIManager::prepareToBeDeleted()
{
    // The observers go first: a late register notification could otherwise start the poll loop
    // again after it was stopped. The base class is torn down last, when no poll target is running
    // any more.
    registerObserver_.reset();
    unregisterObserver_.reset();
    aboutToChangeObserver_.reset();
    changedObserver_.reset();
    pollThreadLoop_->stopAndWaitUntilDone();
    PLMIDIManager::prepareToBeDeleted();
}

void M5MIDIManager::setupChanged()
{
    NotificationCenter& nc = NotificationCenter::defaultCenter();
    // Saved while the source list is still the old one. Once the base class has dealt with the
    // change, the states are loaded onto the new list, and only then are observers told that the
    // change is complete.
    saveSourceEnableStatesToDefaults();
    nc.post(PLMIDISetupAboutToChangeNotification, this);
    PLMIDIManager::setupChanged();
    loadSourceEnableStatesFromDefaults();
    nc.post(MirxMIDISetupChangedNotification, this);
}

// --- incoming MIDI

void M5MIDIManager::receivedMIDI(const QList<PLMIDIMessage::Ptr>& messages, const PLMIDINode::Ptr& fromNode)
{
    if (messages.isEmpty() || !fromNode || deleted())
        return;
    const OSCNode::Ptr midi = space_->findLocalNodeNamed(kMIDI, true);
    if (!midi)
        return;
    midi->setNodeType(OSCNodeDirectory);
    const QString source = fromNode->fullName();
    NotificationCenter& nc = NotificationCenter::defaultCenter();

    for (const PLMIDIMessage::Ptr& m : messages) {
        if (!m)
            continue;
        // The message counts channels from 0, node names and keys from 1.
        const QString channelName = QStringLiteral("ch. %1").arg(m->channel() + 1);
        const OSCNode::Ptr channelNode = midi->findLocalNodeNamed(channelName, true);

        Route route = Route::None;
        QString leaf;
        double value = 0;
        switch (m->type()) {
        // Note off lands on the same node as note on and sends 0 whatever its release velocity, so
        // one node follows the key down and up. Key pressure, 0xA0, shares that node as well.
        case 0x80: route = Route::Channel; leaf = QStringLiteral("note [%1]").arg(m->data1()); value = 0; break;
        case 0x90:
        case 0xA0: route = Route::Channel; leaf = QStringLiteral("note [%1]").arg(m->data1()); value = m->doubleValue(); break;
        case 0xB0:
            route = Route::Channel;
            // A negative result means the message is not part of a 14-bit pair and is handled as a
            // plain 7-bit controller.
            if (int controller = 0, paired = fromNode->_fourteenBitControl(*m, controller); paired >= 0) {
                // Both halves of a 14-bit pair land on the pair's controller.
                leaf = QStringLiteral("ctrl [%1]").arg(controller);
                // 16383 is the largest 14-bit value, so the result runs from 0 to 1.
                value = paired / 16383.0;
            } else {
                leaf = QStringLiteral("ctrl [%1]").arg(m->data1());
                value = m->doubleValue();
            }
            break;
        case 0xC0: route = Route::Channel; leaf = QStringLiteral("pgm.chg."); value = m->doubleValue(); break;
        case 0xD0: route = Route::Channel; leaf = QStringLiteral("channel pressure"); value = m->data1() / 127.0; break;
        case 0xE0:
            route = Route::Channel;
            leaf = QStringLiteral("pitch wheel");
            // data2 holds the upper seven bits: a centred wheel sends 64 and 0, which gives 8192 /
            // 16383, just above 0.5.
            value = ((m->data2() << 7) | m->data1()) / 16383.0;
            break;
        case 0xF0:
            // Other system exclusive messages keep Route::None: they reach no node, but are still
            // announced below.
            if (m->isFullFrameSMPTE())
                route = Route::Timecode;
            break;
        case 0xF1: route = Route::Timecode; break;
        // The song position is sent as the raw count, 0 to 16383, and is not scaled to 1 like the
        // channel values.
        case 0xF2: route = Route::Device; leaf = QStringLiteral("songpos"); value = (m->data2() << 7) | m->data1(); break;
        case 0xF8: route = Route::Device; leaf = QStringLiteral("clock"); value = 1; break;
        case 0xFA: route = Route::Device; leaf = QStringLiteral("start"); value = 1; break;
        case 0xFB: route = Route::Device; leaf = QStringLiteral("continue"); value = 1; break;
        case 0xFC: route = Route::Device; leaf = QStringLiteral("stop"); value = 1; break;
        default: break;
        }

        OSCNode::Ptr target;
        bool dedicated = false;
        bool positionKnown = true;
        if (route == Route::Channel || route == Route::Timecode) {
            // The lookup does not normalise, so this text must match the stored key character for
            // character, including "ch. " and the brackets.
            const QString key = route == Route::Channel ? QStringLiteral("/%1/%2").arg(channelName, leaf)
                                                        : QStringLiteral("/%1/MTC").arg(source);
            const QString published = dedicated_->_publishedNameForSourceKey(key);
            if (!published.isNull()) {
                dedicated = true;
                // Looks the node up without creating it. If it is absent, no message goes out, but
                // the notification below is still posted as a dedicated one.
                target = space_->findNodeForAddress(dedicated_->dedicatedAddressForPublishedName(published));
            } else if (route == Route::Channel) {
                if (channelNode)
                    target = channelNode->findLocalNodeNamed(leaf, true);
            } else if (const OSCNode::Ptr device = midi->findLocalNodeNamed(source, true)) {
                target = device->findLocalNodeNamed(kMTC, true);
            }
            if (route == Route::Timecode) {
                value = fromNode->MTCQuarterFrameSMPTEAsDouble();
                // Pieces before the first whole position carry none: the node hears nothing yet.
                positionKnown = fromNode->MTCFPS() > 0;
            }
        } else if (route == Route::Device) {
            if (const OSCNode::Ptr device = midi->findLocalNodeNamed(source, true))
                target = device->findLocalNodeNamed(leaf, true);
        }

        if (target && positionKnown) {
            if (OSCMessage::Ptr msg = OSCMessage::createWithAddress(target->fullName())) {
                // A channel node is shared by all devices and its address does not name them, so
                // the source's name travels with the message.
                msg->setMsgInfo(source);
                msg->addDouble(value);
                target->dispatchMessage(msg);
            }
        }

        // Song position, clock, start, continue and stop have no source key and so cannot be
        // dedicated; no detect notification is posted for them.
        if (route == Route::Device)
            continue;
        QVariantMap info{{kDetectMessageKey, QVariant::fromValue(m)}};
        // Left out when there is no target. Timecode whose position is not yet known is announced
        // with its node all the same, although the node got no message.
        if (target)
            info.insert(kDetectNodeKey, QVariant::fromValue(target));
        nc.post(dedicated ? PLMIDIDedicatedNotification : PLMIDIDetectNotification, m.get(), info);
    }
}

// --- enable states

void M5MIDIManager::saveSourceEnableStatesToDefaults()
{
    // With no sources there is nothing to record, and the stored states stay as they are.
    if (sourceArray().lockCount() == 0)
        return;
    QVariantMap stored = defaults_->dictionaryForKey(kSourcesEnabledDefaultsKey);
    // Merged into the stored dictionary, not put in its place, so that sources missing from the
    // present snapshot keep the state saved for them.
    recursivelyAddThisDict(stored, createSnapshot().value(QStringLiteral("fullSrc")).toMap());
    defaults_->setObject(stored, kSourcesEnabledDefaultsKey);
    defaults_->synchronize();
}

void M5MIDIManager::clearEnableStatesFromDefaults()
{
    if (sourceArray().lockCount() == 0)
        return;
    // An empty dictionary is stored and the key is not removed: it still counts as a valid value
    // when loading, which keeps the states under the older key from coming back.
    defaults_->setObject(QVariantMap(), kSourcesEnabledDefaultsKey);
    defaults_->synchronize();
}

void M5MIDIManager::loadSourceEnableStatesFromDefaults()
{
    const QVariant states = defaults_->objectForKey(kSourcesEnabledDefaultsKey);
    if (states.isValid()) {
        loadSnapshot({{QStringLiteral("fullSrc"), states}});
        return;
    }
    // The older states go in under "src" where the newer ones use "fullSrc". The next save writes
    // them under the newer key, after which this branch is no longer reached.
    const QVariant older = defaults_->objectForKey(kLegacySourcesEnabledDefaultsKey);
    if (older.isValid())
        loadSnapshot({{QStringLiteral("src"), older}});
}

// --- look-ups

QString M5MIDIManager::defaultEchoDestNameForSrcNamed(const QString& name) const
{
    if (name.isEmpty())
        return QString();
    // The full name is tried before the shorter one on the source side. A destination with the
    // same full name is preferred, then one of the same device; null when neither exists.
    PLMIDINode::Ptr src = findSourceNodeWithFullName(name);
    if (!src)
        src = findSourceNodeNamed(name);
    if (!src)
        return QString();
    PLMIDINode::Ptr dest = findDestNodeWithFullName(src->fullName());
    if (!dest)
        dest = findDestNodeWithDeviceName(src->deviceName());
    return dest ? dest->fullName() : QString();
}

QVariantMap M5MIDIManager::componentsForPublishedName(const QString& name) const
{
    if (name.isNull())
        return {};
    // An unknown name gives an empty map, whereas a known name whose key does not have the MIDI
    // form gives a map with type 0.
    const QString key = dedicated_->sourceKeyForPublishedNameIgnoringCase(name);
    if (key.isNull())
        return {};
    return componentsForSourceKey(key);
}

// --- poll loop

void M5MIDIManager::bang()
{
    // Runs on each pass of the poll loop, so a target that takes long in its bang delays the
    // others.
    pollArray_.lockBruteForceMakeObjectsPerform([](const std::shared_ptr<PLMIDIPollTarget>& t) {
        if (t)
            t->bang();
    });
}

bool M5MIDIManager::pollLoopRunning() const
{
    return pollThreadLoop_->isRunning();
}

void M5MIDIManager::_registerForPoll(const PLNotification& n)
{
    const auto target = n.userInfo.value(kPollTargetKey).value<std::shared_ptr<PLMIDIPollTarget>>();
    if (!target || deleted())
        return;
    // Compared by identity, so a target that registers twice is still called once per pass and
    // needs only one unregister.
    if (!pollArray_.lockContainsIdenticalPtr(target))
        pollArray_.lockAddObject(target);
    // Called for each registration, also when the loop is already running. The target is added
    // first, so the first pass finds it.
    pollThreadLoop_->start();
}

void M5MIDIManager::_unregisterForPoll(const PLNotification& n)
{
    const auto target = n.userInfo.value(kPollTargetKey).value<std::shared_ptr<PLMIDIPollTarget>>();
    // Taking out the last target does not stop the loop; it goes on over an empty list until
    // prepareToBeDeleted.
    if (target)
        pollArray_.lockRemoveIdenticalPtr(target);
}
