/*
 * Runs one timecode plugin: takes time values from its receiver, hands them to the outputs, and
 * publishes the time, the last reference passed and the rate as OSC nodes. Two paths drive it: the
 * receiver calls back as its delegate with new values, and a shared tick serves the receiver, the
 * outputs, rate changes and the panel text. An engine is made through create(), and joinRegistry()
 * must follow before the lookups by name can find it. propLock_ guards the node holders and the
 * last published values, and is released before nodes or the host are called. Both lists carry
 * their own locks.
 */
#include "plugins/timecode/models/TimecodeEngine.h"

#include "app/services/TheApplication.h"
#include "control/routing/FloatNodeReceiver.h"
#include "platform/basics/PLLiveInstances.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "plugins/timecode/models/LTCGlobalController.h"
#include "plugins/timecode/models/TimecodeEngineNotifications.h"
#include "plugins/timecode/models/TimecodeRefTimesCSV.h"
#include "ui/workspace/models/PLMenuRep.h"
#include "ui/controls/additions/TimeColorStrings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

PLLiveInstances<TimecodeEngine>& registry()
{
    // Allocated once and not deleted, so an engine destroyed late in program exit can still leave
    // the registry.
    static auto* r = new PLLiveInstances<TimecodeEngine>();
    return *r;
}

const QString kRxr = QStringLiteral("rxr");
const QString kRefTimes = QStringLiteral("refTimes1");
const QString kLegacyRefTimes = QStringLiteral("refTimes");
const QString kSortByTime = QStringLiteral("rtSortByTime");
const QString kSenders = QStringLiteral("senders");

constexpr int kNodeString = 5;   // the address space's node type of a string

// Sends one message at the node's current address, so a renamed node is followed. A null node is a
// plain no-op, which lets callers pass the result of a weak lock() unchecked. `fill` runs before
// this returns, so it may capture locals by reference.
void send(const std::shared_ptr<OSCNode>& node, const std::function<void(OSCMessage&)>& fill)
{
    if (!node)
        return;
    if (auto msg = OSCMessage::createWithAddress(node->fullName())) {
        fill(*msg);
        node->dispatchMessage(msg);
    }
}

// The reference files: at most TimecodeRefTimesCSV::kMaxBytes read, written through a temporary
// file in the same folder.
std::optional<QByteArray> readRefTimesFile(const QString& expanded, PLError* error)
{
    QFile f(expanded);
    // `error` must point to an object, since each failure writes to it. The isFile() test turns
    // away folders before the open.
    if (expanded.isEmpty() || !QFileInfo(expanded).isFile() || !f.open(QIODevice::ReadOnly)) {
        *error = PLError(QStringLiteral("TimecodeRefTimesCSVErrorDomain"), 2, QStringLiteral("Couldn't open %1.").arg(expanded));
        return std::nullopt;
    }
    // One byte past the bound: a file that grows while read is refused too.
    const QByteArray data = f.read(TimecodeRefTimesCSV::kMaxBytes + 1);
    if (f.error() != QFileDevice::NoError) {
        *error = PLError(QStringLiteral("TimecodeRefTimesCSVErrorDomain"), 2, f.errorString());
        return std::nullopt;
    }
    return data;   // the reader refuses one past the bound
}

bool writeRefTimesFile(const QString& expanded, const QByteArray& text)
{
    // The chain stops at the first step that fails, a short write included. The target is replaced
    // by commit() alone, so a failure before it leaves the existing file as it was.
    QSaveFile f(expanded);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.commit();
}

} // namespace

// ---------------------------------------------------------------- life

TimecodeEngine::Ptr TimecodeEngine::create(const QString& pluginName, const std::weak_ptr<TimecodeEngineHost>& host,
                                           TimecodeEngineSettings settings)
{
    // Construction and set-up are two steps because shared_from_this() and weak_from_this(), which
    // generalInit() uses, work only once a shared pointer owns the engine.
    auto e = std::make_shared<TimecodeEngine>(Key{}, pluginName, host, std::move(settings));
    e->generalInit();
    return e;
}

TimecodeEngine::TimecodeEngine(Key, const QString& pluginName, const std::weak_ptr<TimecodeEngineHost>& host,
                               TimecodeEngineSettings settings)
    : initialName_(pluginName), settings_(std::move(settings)), redrawThrottler_(settings_.panelClock), host_(host)
{
    redrawThrottler_.setFPS(kPanelFPS);
}

TimecodeEngine::~TimecodeEngine()
{
    // Covers an engine that is dropped without an explicit prepareToBeDeleted(). After an explicit
    // one there is nothing left to do.
    if (!isDeleted())
        prepareToBeDeleted();
}

void TimecodeEngine::generalInit()
{
    // The receiver has to exist before its delegate is set, and pluginName() must already answer
    // here, because createDataSources() builds the addresses from it.
    rxr_ = TimecodePluginReceiver::create(settings_.receiver);
    rxr_->setDelegate(std::static_pointer_cast<TimecodePluginReceiverDelegate>(shared_from_this()));
    pluginSettings_ = TimecodePluginSettings::create(weak_from_this());
    createDataSources();
}

std::shared_ptr<OSCAddressSpace> TimecodeEngine::space() const
{
    return settings_.space ? settings_.space : OSCAddressSpace::mainAddressSpace();
}

void TimecodeEngine::prepareToBeDeleted()
{
    // The exchange lets one caller through, so the teardown runs once even when two threads ask
    // together. From here on the methods that test isDeleted() return early.
    if (deleted_.exchange(true))
        return;
    registry().leave(this);
    // Remembers whether the engine was ever announced: one that did not join the registry goes
    // away without a change notification.
    const bool wasLive = inRegistry_.exchange(false);
    const QString name = pluginName();
    // An empty name would give the address "/", so it is skipped.
    if (!name.isEmpty() && space()->findNodeForAddress(QStringLiteral("/%1").arg(name), false))
        space()->setNode(nullptr, QStringLiteral("/%1").arg(name));
    {
        std::lock_guard g(propLock_);
        containerNode_.reset();
        timecodeDS_.reset();
        timeSinceLastRefDS_.reset();
        lastRefIndexDS_.reset();
        lastRefNameDS_.reset();
        fpsNode_.reset();
        lastPublishedRefName_.clear();
    }
    if (rxr_)
        rxr_->prepareToBeDeleted();
    // The outputs are moved out under the write lock and shut down after it is released, so their
    // teardown does not run with the list locked.
    QList<TimecodePluginSender::Ptr> outs;
    {
        auto w = senders_.writeGuard();
        outs.swap(senders_.array());
    }
    for (const auto& s : outs)
        s->prepareToBeDeleted();
    if (wasLive)
        NotificationCenter::defaultCenter().post(PLTimecodePluginsChangedNotification);
}

void TimecodeEngine::setHost(const std::weak_ptr<TimecodeEngineHost>& host)
{
    std::lock_guard g(propLock_);
    host_ = host;
}

QString TimecodeEngine::pluginName() const
{
    // The host is locked into a strong pointer under propLock_ and asked after it is released, so
    // the host's own code does not run inside the lock. Without a host, or with an empty answer,
    // the name given at creation stands in.
    std::shared_ptr<TimecodeEngineHost> h;
    {
        std::lock_guard g(propLock_);
        h = host_.lock();
    }
    if (h) {
        const QString name = h->timecodePluginName();
        if (!name.isEmpty())
            return name;
    }
    return initialName_;
}

void TimecodeEngine::post(const QString& name, const QVariantMap& info) const
{
    NotificationCenter::defaultCenter().post(name, this, info);
}

// ---------------------------------------------------------------- live engines and the tick

void TimecodeEngine::joinRegistry()
{
    // The exchange makes a second call harmless: the engine joins once and the change is announced
    // once.
    if (isDeleted() || inRegistry_.exchange(true))
        return;
    registry().join(weak_from_this());
    NotificationCenter::defaultCenter().post(PLTimecodePluginsChangedNotification);
}

QList<TimecodeEngine::Ptr> TimecodeEngine::liveInstances() { return registry().live(); }

TimecodeEngine::Ptr TimecodeEngine::findTimecodeNamed(const QString& name)
{
    // A null name finds nothing. Engines that are being deleted but still listed are passed over,
    // so a name taken over by a new engine resolves to that one.
    if (name.isNull())
        return nullptr;
    for (const Ptr& e : liveInstances())
        if (!e->isDeleted() && e->pluginName() == name)
            return e;
    return nullptr;
}

TimecodeEngine::Ptr TimecodeEngine::firstTimecodePluginInstance()
{
    const QList<Ptr> live = liveInstances();
    return live.isEmpty() ? nullptr : live.first();
}

QStringList TimecodeEngine::timecodePluginNames()
{
    QStringList names;
    for (const Ptr& e : liveInstances())
        if (!e->isDeleted())
            names.append(e->pluginName());
    return names;
}

std::optional<double> TimecodeEngine::timecodeFPSNamed(const QString& name)
{
    const Ptr e = findTimecodeNamed(name);
    // No value means there is no such engine, which differs from an engine whose rate is 0.
    return e ? std::optional<double>(e->fps()) : std::nullopt;
}

std::shared_ptr<PLMenuRep> TimecodeEngine::menuRepOfTimecodePlugins()
{
    auto menu = PLMenuRep::create(QStringLiteral("QWER"));
    menu->setAutoenablesItems(false);
    const QStringList titles = timecodePluginNames();
    // With no engines the menu holds just the placeholder title. Otherwise a "-" entry comes
    // first, so the first engine sits at position 1.
    if (titles.isEmpty()) {
        menu->addItemWithTitle(QString::fromLatin1(kNoTimecodeTitle));
        return menu;
    }
    menu->addItemWithTitle(QStringLiteral("-"));
    for (const QString& t : titles)
        menu->addItemWithTitle(t);
    return menu;
}

void TimecodeEngine::threadedTimecodeCallback()
{
    // The shared LTC buffers are processed before the engines tick, so the receivers see this
    // round's data. An exception there is logged and swallowed, because otherwise it would cost
    // every engine its tick.
    try {
        LTCGlobalController::global().processBufferQueues();
    } catch (const std::exception& e) {
        PLLog("\t\terr in %s, caught exception %s", "threadedTimecodeCallback", e.what());
    } catch (...) {
        PLLog("\t\terr in %s, caught exception %s", "threadedTimecodeCallback", "(unknown)");
    }
    registry().runEach("threadedTimecodeCallback", [](TimecodeEngine& e) { e.threadProc(); },
                       [](const TimecodeEngine& e) { return e.isDeleted(); });
}

void TimecodeEngine::threadProc()
{
    if (isDeleted())
        return;
    // The throttler limits the panel text alone. The receiver, the outputs and the rate check
    // below run on each tick.
    const bool refresh = redrawThrottler_.timeForAnotherFrame();
    rxr_->pushValToDelegateIfAppropriate();
    {
        // The read lock is held while the outputs tick, so none of them can be taken from the list
        // midway. An output must therefore not add or remove senders from its tick.
        auto r = senders_.readGuard();
        for (const auto& s : senders_.array())
            s->tick();
    }
    const double fps = rxr_->sourceSMPTEFPS();
    bool fpsChanged = false;
    {
        std::lock_guard g(propLock_);
        // createDataSources() resets the stored rate to -1, which makes this differ and sends the
        // rate to fresh nodes even if the source has not changed.
        fpsChanged = fps != lastPublishedFPS_;
    }
    if (fpsChanged)
        publishFPS(fps);
    if (refresh) {
        const QString text = rxr_->smpteString();
        // The text and its map are not posted when nobody observes them, which keeps an engine
        // without an open panel cheap.
        if (!text.isNull() && NotificationCenter::defaultCenter().hasObservers(TimecodeEngineNotifications::UpdateTimecodeText))
            post(TimecodeEngineNotifications::UpdateTimecodeText, {{QStringLiteral("text"), text}, {QStringLiteral("fps"), fps}});
    }
}

void TimecodeEngine::publishFPS(double fps)
{
    std::shared_ptr<OSCNode> node;
    {
        std::lock_guard g(propLock_);
        // Stored before sending, so the next tick compares against this rate and does not send it
        // again.
        lastPublishedFPS_ = fps;
        node = fpsNode_.lock();
    }
    send(node, [fps](OSCMessage& m) { m.addFloat(float(fps)); });
}

// ---------------------------------------------------------------- source, outputs

TimecodePluginReceiver::Ptr TimecodeEngine::rxr() const { return rxr_; }

QList<TimecodePluginSender::Ptr> TimecodeEngine::senders() const { return senders_.lockCreateArrayCopy(); }

TimecodePluginSender::Ptr TimecodeEngine::createSender()
{
    if (isDeleted())
        return nullptr;
    auto s = TimecodePluginSender::create(settings_.senders);
    // The type and the owning plugin are set before the output enters the list, because the tick
    // may reach it from the moment it is added.
    s->setType(TimecodePluginSender::KindMTC);
    s->setPlugin(weak_from_this());
    senders_.lockAddObject(s);
    post(TimecodeEngineNotifications::SettingsChanged);
    return s;
}

void TimecodeEngine::deleteSenderAtIndex(std::int64_t index)
{
    if (isDeleted())
        return;
    // Declared outside the lock's scope so that the removed output stays alive and is shut down
    // after the list is released.
    TimecodePluginSender::Ptr gone;
    {
        auto w = senders_.writeGuard();
        auto& a = senders_.array();
        // The range is checked under the same lock as the removal, so the list cannot shrink in
        // between.
        if (index < 0 || index >= a.size())
            return;
        gone = a.takeAt(index);
    }
    gone->prepareToBeDeleted();
    post(TimecodeEngineNotifications::SettingsChanged);
}

std::shared_ptr<TimecodePluginSettings> TimecodeEngine::pluginSettings() const
{
    return isDeleted() ? nullptr : pluginSettings_;
}

double TimecodeEngine::fps() const { return rxr_ ? rxr_->sourceSMPTEFPS() : 0; }

QString TimecodeEngine::dataSourceAddressPath() const
{
    if (isDeleted())
        return QString();
    std::shared_ptr<OSCNode> node;
    {
        std::lock_guard g(propLock_);
        node = timecodeDS_.lock();
    }
    // A live node reports its own address, which stays right after a rename in the address space.
    // The built path serves when the node is gone.
    return node ? node->fullName() : QStringLiteral("/%1/Timecode").arg(pluginName());
}

// ---------------------------------------------------------------- nodes

void TimecodeEngine::createDataSources()
{
    if (isDeleted())
        return;
    const QString name = pluginName();
    const auto sp = space();
    const auto container = sp->findNodeForAddress(QStringLiteral("/%1").arg(name), true);
    if (container)
        container->setNodeType(OSCNodeDirectory);
    // Fills one holder unless its node is still alive, so calling createDataSources() again
    // repairs what is missing and keeps the rest. propLock_ is released around the lookup in the
    // address space and taken again to store the result.
    const auto make = [&](std::weak_ptr<OSCNode>& holder, const QString& leaf, int type) {
        {
            std::lock_guard g(propLock_);
            if (!holder.expired())
                return;
        }
        const auto node = sp->findNodeForAddress(QStringLiteral("/%1/%2").arg(name, leaf), true);
        if (!node)
            return;
        node->setNodeType(type);
        std::lock_guard g(propLock_);
        holder = node;
    };
    make(timecodeDS_, QStringLiteral("Timecode"), OSCNodeTypeFloat);
    make(timeSinceLastRefDS_, QStringLiteral("Time since last ref"), OSCNodeTypeFloat);
    make(lastRefIndexDS_, QStringLiteral("Last ref index"), OSCNodeTypeFloat);
    make(lastRefNameDS_, QStringLiteral("Last ref name"), kNodeString);
    make(fpsNode_, QStringLiteral("FPS"), OSCNodeTypeFloat);
    std::shared_ptr<OSCNode> fpsNode;
    {
        std::lock_guard g(propLock_);
        containerNode_ = container;
        // Forgetting what was published makes the next received value send the reference index and
        // name again, even if both are the same as before.
        lastRefPublished_ = false;
        lastPublishedFPS_ = -1;   // published again on the next tick
        fpsNode = fpsNode_.lock();
    }
    if (fpsNode)
        fpsNode->setHiddenInMenu(true);
}

void TimecodeEngine::pluginRenamed(const QString& oldName, const QString& newName)
{
    if (isDeleted())
        return;
    // The subtree is renamed first so that existing nodes move along with their identity. Creating
    // first would set up missing nodes under the new name before the old ones arrive. The host
    // must already answer with the new name, since createDataSources() asks pluginName() and does
    // not use newName.
    if (!oldName.isEmpty() && !newName.isEmpty() && oldName != newName)
        space()->renameAddress(QStringLiteral("/%1").arg(oldName), QStringLiteral("/%1").arg(newName));
    createDataSources();
    NotificationCenter::defaultCenter().post(PLTimecodePluginsChangedNotification);
}

void TimecodeEngine::removeDataSourceNodes()
{
    QList<std::shared_ptr<OSCNode>> nodes;
    {
        std::lock_guard g(propLock_);
        // Strong pointers are gathered and the holders emptied under the lock, then the nodes are
        // taken out of the address space without it. The container is not among them and stays.
        for (auto* holder : {&timecodeDS_, &timeSinceLastRefDS_, &lastRefIndexDS_, &lastRefNameDS_, &fpsNode_}) {
            if (auto n = holder->lock())
                nodes.append(std::move(n));
            holder->reset();
        }
    }
    const auto sp = space();
    for (const auto& n : nodes) {
        const QString address = n->fullName();
        if (!address.isEmpty())
            sp->setNode(nullptr, address);
    }
}

void TimecodeEngine::setUIItemDescription(const QString& description)
{
    if (isDeleted())
        return;
    if (const auto f = rxr_->floatRxr())
        f->setReceiverDescription(QStringLiteral("%1 (internal)").arg(description));
}

// ---------------------------------------------------------------- panel actions

void TimecodeEngine::playPauseButtonUsed(bool paused)
{
    if (isDeleted())
        return;
    if (paused)
        rxr_->pause();
    else
        rxr_->play();
    // Posted for play as well as pause, after the receiver has acted, so an observer that reads
    // the state back gets the new one.
    post(TimecodeEngineNotifications::SourceTypeChanged);
}

void TimecodeEngine::resetButtonUsed(std::int64_t selectedRefIndex)
{
    if (isDeleted())
        return;
    const RefTimePtr r = refTimes_.lockObjectAtIndex(selectedRefIndex);
    // A selected reference wins; without one at that index the receiver goes back to its own start
    // time.
    rxr_->seekToTime(r ? r->time() : rxr_->startTimeInSeconds());
}

void TimecodeEngine::smpteFieldUsed(const QString& text)
{
    // Typing a time works for a generated source alone. The other kinds follow their input, so the
    // text is ignored, as is an empty field.
    if (isDeleted() || rxr_->type() != TimecodePluginReceiver::KindGenerated || text.isEmpty())
        return;
    rxr_->seekToTimeInSeconds(timeInSecondsForSMPTEString(text, rxr_->sourceSMPTEFPS()));
}

void TimecodeEngine::refTimesPUBUsed(std::int64_t selectedRefIndex)
{
    if (isDeleted() || rxr_->type() != TimecodePluginReceiver::KindGenerated)
        return;
    if (const RefTimePtr r = refTimes_.lockObjectAtIndex(selectedRefIndex))
        rxr_->seekToTime(r->time());
}

QString TimecodeEngine::smpteString() const { return isDeleted() ? QString() : rxr_->smpteString(); }

// ---------------------------------------------------------------- reference times

void TimecodeEngine::refTimesChanged(bool sort)
{
    // `sort` is true after changes that can break time order, such as an added or edited
    // reference, and false after removals, which cannot. The list must be unlocked on entry,
    // because sorting takes its write lock. Sorting comes before the notification so that
    // observers read the final order.
    if (sort)
        sortRefTimes();
    post(TimecodeEngineNotifications::RefTimesChanged);
}

TimecodeEngine::RefTimePtr TimecodeEngine::createRefTime()
{
    if (isDeleted())
        return nullptr;
    const RefTimePtr r = TimecodePluginRefTime::create(createUniqueRefTimeName(), 0);
    refTimes_.lockAddObject(r);
    refTimesChanged(true);
    return r;
}

void TimecodeEngine::deleteRefTimeAtIndex(std::int64_t index)
{
    if (isDeleted())
        return;
    {
        auto w = refTimes_.writeGuard();
        auto& a = refTimes_.array();
        if (index < 0 || index >= a.size())
            return;
        a.removeAt(index);
    }
    refTimesChanged(false);
}

void TimecodeEngine::deleteRefTimes(const QList<RefTimePtr>& refs)
{
    if (isDeleted() || refs.isEmpty())
        return;
    {
        auto w = refTimes_.writeGuard();
        // Matches by pointer, not by name or time, so an equal-looking reference that was not
        // passed in is kept. Pointers that are not in the list are ignored.
        refTimes_.array().removeIf([&](const RefTimePtr& r) { return refs.contains(r); });
    }
    refTimesChanged(false);
}

void TimecodeEngine::deleteAllRefTimes()
{
    if (isDeleted())
        return;
    refTimes_.lockRemoveAllObjects();
    refTimesChanged(false);
}

QString TimecodeEngine::createUniqueRefTimeName() const
{
    // The names are collected once under the read lock, then tried without it.
    QSet<QString> names;
    {
        auto r = refTimes_.readGuard();
        for (const RefTimePtr& ref : refTimes_.array())
            if (ref)
                names.insert(ref->name());
    }
    // Gives the lowest free number: with "Ref Time 1" and "Ref Time 3" present it returns "Ref
    // Time 2". The loop ends because the set is finite.
    for (qint64 i = 1;; ++i) {
        const QString n = QStringLiteral("Ref Time %1").arg(i);
        if (!names.contains(n))
            return n;
    }
}

bool TimecodeEngine::isRefTimeNameUnique(const QString& name) const
{
    if (name.isNull())
        return false;
    auto r = refTimes_.readGuard();
    // An exact, case-sensitive comparison; null entries in the list do not count.
    return std::none_of(refTimes_.array().cbegin(), refTimes_.array().cend(),
                        [&](const RefTimePtr& ref) { return ref && ref->name() == name; });
}

QString TimecodeEngine::_uniqueRefTimeNameForName(const QString& name) const
{
    if (name.isEmpty())
        return createUniqueRefTimeName();
    if (isRefTimeNameUnique(name))
        return name;
    // The first repeat gets 2: with "Verse" taken the result is "Verse 2", then "Verse 3". Each
    // try takes the read lock anew, so the caller must not hold the list's write lock.
    for (qint64 i = 2;; ++i) {
        const QString n = QStringLiteral("%1 %2").arg(name).arg(i);
        if (isRefTimeNameUnique(n))
            return n;
    }
}

bool TimecodeEngine::sortRefTimesByTime() const
{
    std::lock_guard g(propLock_);
    return sortRefTimesByTime_;
}

void TimecodeEngine::setSortRefTimesByTime(bool sort)
{
    if (isDeleted())
        return;
    bool was;
    {
        std::lock_guard g(propLock_);
        was = sortRefTimesByTime_;
        sortRefTimesByTime_ = sort;
    }
    // Only the step from off to on reorders the list and notifies. Switching off leaves the
    // references in the order they have.
    if (!was && sort)
        refTimesChanged(true);
}

void TimecodeEngine::sortRefTimes()
{
    if (isDeleted() || !sortRefTimesByTime())
        return;
    // The sort flag is read before this lock is taken, so propLock_ is not acquired inside the
    // list lock.
    auto w = refTimes_.writeGuard();
    auto& a = refTimes_.array();
    // Stable, so references at the same time keep their relative order over repeated sorts. A null
    // entry sorts as time 0.
    std::stable_sort(a.begin(), a.end(), [](const RefTimePtr& x, const RefTimePtr& y) {
        return (x ? x->time() : 0) < (y ? y->time() : 0);
    });
}

void TimecodeEngine::moveRefTimesAtIndexes(const std::set<std::int64_t>& indexes, std::int64_t toIndex)
{
    // A manual order makes no sense while the list is kept sorted by time, so the move is refused
    // then.
    if (isDeleted() || indexes.empty() || sortRefTimesByTime())
        return;
    {
        auto w = refTimes_.writeGuard();
        auto& a = refTimes_.array();
        // The set is ordered, so its first and last members bound all the others. toIndex may
        // equal the size, which means the end of the list. One bad index cancels the whole move.
        if (*indexes.begin() < 0 || *indexes.rbegin() >= a.size() || toIndex < 0 || toIndex > a.size())
            return;
        QList<RefTimePtr> moved;
        // toIndex refers to the list before removal, so it shrinks by the number of moved items in
        // front of it. Moving {0, 2} of A B C D to 4 leaves B D, and 4 - 2 = 2 puts A and C at the
        // end: B D A C.
        std::int64_t below = 0;
        for (const std::int64_t i : indexes) {
            moved.append(a.at(i));
            if (i < toIndex)
                ++below;
        }
        // Removal runs from the highest index down, since each removal shifts the items behind it.
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
            a.removeAt(*it);
        qsizetype at = toIndex - below;
        for (const RefTimePtr& r : moved)
            a.insert(at++, r);
    }
}

std::int64_t TimecodeEngine::indexOfLastRefTimeAtOrBefore(double t) const
{
    const bool sorted = sortRefTimesByTime();
    auto r = refTimes_.readGuard();
    return TimecodePluginRefTime::indexOfLastRefTimeAtOrBefore(t, refTimes_.array(), sorted);
}

void TimecodeEngine::refTimeEdited()
{
    // An edit may change the time, so the list is sorted again before the notification.
    if (!isDeleted())
        refTimesChanged(true);
}

QStringList TimecodeEngine::refTimesPUBTitles() const
{
    if (isDeleted())
        return {};
    const double fps = rxr_->sourceSMPTEFPS();
    QStringList titles;
    for (const RefTimePtr& r : refTimes())
        if (r)
            titles.append(QStringLiteral("%1- %2").arg(r->name(), smpteStringForTimeInSeconds(r->time(), fps)));
    return titles;
}

std::int64_t TimecodeEngine::refTimesPUBSelectedIndex() const
{
    if (isDeleted())
        return -1;
    const std::int64_t i = indexOfLastRefTimeAtOrBefore(rxr_->lastReceivedTimeInSeconds());
    // The search's own "not found" value is turned into -1, the panel's sign for no selection.
    return i == TimecodePluginRefTime::kNotFound ? -1 : i;
}

// Adds one reference without sorting or notifying, so that an import can do both once at its end.
// The caller must call refTimesChanged() if anything was added.
bool TimecodeEngine::_addRefTimeNamed(const QString& name, double t, double tolerance)
{
    if (isDeleted() || !std::isfinite(t))
        return false;
    // A reference with the same name within the tolerance is a duplicate and is refused. With
    // "Verse" at 10 s, another "Verse" at 10 s is dropped, but one at 20 s is added as "Verse 2".
    // A null name skips this test and gets a generated name.
    if (!name.isNull()) {
        auto r = refTimes_.readGuard();
        for (const RefTimePtr& ref : refTimes_.array())
            if (ref && std::abs(ref->time() - t) <= tolerance && ref->name() == name)
                return false;
    }
    refTimes_.lockAddObject(TimecodePluginRefTime::create(_uniqueRefTimeNameForName(name), t));
    return true;
}

std::int64_t TimecodeEngine::addRefTimes(const QVariantList& refs)
{
    if (isDeleted())
        return 0;
    std::int64_t added = 0;
    for (const QVariant& v : refs) {
        // Entries that are not maps, or have no numeric time, are skipped; the rest are still
        // added.
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap m = v.toMap();
        const auto t = PLSnapshotValue::number(m.value(QStringLiteral("time")));
        if (!t)
            continue;
        const QVariant n = m.value(QStringLiteral("name"));
        // An empty name becomes null here, so it skips the duplicate test in _addRefTimeNamed().
        const QString name = n.typeId() == QMetaType::QString && !n.toString().isEmpty() ? n.toString() : QString();
        const auto f = PLSnapshotValue::number(m.value(QStringLiteral("fps")));
        const double fps = f && *f > 0 ? *f : 30;
        // The tolerance is half a frame at the entry's own rate plus a microsecond for rounding:
        // 0.020001 s at 25 fps. Without a positive rate 30 is used.
        if (_addRefTimeNamed(name, *t, 0.5 / fps + 0.000001))
            ++added;
    }
    if (added > 0)
        refTimesChanged(true);
    return added;
}

bool TimecodeEngine::writeRefTimesToCSVFileAtPath(const QString& path) const
{
    if (path.isNull() || isDeleted())
        return false;
    // The names and times are copied into rows first, so the file is written without the list
    // being locked.
    QList<TimecodeRefTimeRow> rows;
    for (const RefTimePtr& r : refTimes())
        if (r)
            rows.append({r->name(), r->time()});
    const QString expanded = TheApplication::expandTilde(path);
    if (!writeRefTimesFile(expanded, TimecodeRefTimesCSV::textForRefTimes(pluginName(), fps(), rows))) {
        PLLog("err: %s, could not init csv writer for %s", "-[TimecodePlugin writeRefTimesToCSVFileAtPath:]",
              qPrintable(expanded));
        return false;
    }
    return true;
}

std::int64_t TimecodeEngine::importRefTimesFromCSVFileAtPath(const QString& path)
{
    // -1 stands for failure, while 0 means that the file was read but brought nothing new.
    if (path.isNull() || isDeleted())
        return -1;
    PLError e;
    const QString expanded = TheApplication::expandTilde(path);
    std::optional<TimecodeRefTimesCSVImport> import;
    // Either step can leave `import` empty, and the one that failed has put its reason in `e`,
    // which is logged below.
    if (const auto data = readRefTimesFile(expanded, &e))
        import = TimecodeRefTimesCSV::read(*data, fps(), &e);
    if (!import) {
        PLLog("err: %s, could not read %s: %s", "-[TimecodePlugin importRefTimesFromCSVFileAtPath:]",
              qPrintable(expanded), qPrintable(e.localizedDescription()));
        return -1;
    }
    std::int64_t added = 0;
    for (const TimecodeRefTimeRow& row : import->rows)
        if (_addRefTimeNamed(row.name, row.time, import->tolerance))
            ++added;
    // One sort and one notification cover the whole file, however many rows came in.
    if (added > 0)
        refTimesChanged(true);
    return added;
}

std::int64_t TimecodeEngine::lastPublishedRefIndex() const
{
    std::lock_guard g(propLock_);
    return lastPublishedRefIndex_;
}

QString TimecodeEngine::lastPublishedRefName() const
{
    std::lock_guard g(propLock_);
    return lastPublishedRefName_;
}

// ---------------------------------------------------------------- snapshots

QVariantMap TimecodeEngine::createLocalPresetSnapshot() const
{
    if (isDeleted())
        return {};
    QVariantMap s;
    s.insert(kRxr, rxr_->createSnapshot());
    // The references are written in list order, so a manual order survives when sorting is off.
    QVariantList refs;
    for (const RefTimePtr& r : refTimes())
        if (r)
            refs.append(r->createSnapshot());
    s.insert(kRefTimes, refs);
    s.insert(kSortByTime, sortRefTimesByTime());
    QVariantList outs;
    for (const auto& o : senders())
        outs.append(o->createSnapshot());
    // The key is left out when there are no outputs. Loading treats a missing key as an empty
    // list, so both give an engine without outputs.
    if (!outs.isEmpty())
        s.insert(kSenders, outs);
    return s;
}

void TimecodeEngine::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (isDeleted())
        return;
    // The present outputs are taken out and shut down before anything is loaded, so they do not
    // receive values from the newly loaded source.
    QList<TimecodePluginSender::Ptr> old;
    {
        auto w = senders_.writeGuard();
        old.swap(senders_.array());
    }
    for (const auto& o : old)
        o->prepareToBeDeleted();
    // The receiver is loaded ahead of the references, because the legacy ones below are converted
    // with its display rate. Without a map under this key the receiver keeps its settings.
    if (const QVariant r = snapshot.value(kRxr); r.typeId() == QMetaType::QVariantMap)
        rxr_->loadSnapshot(r.toMap());

    QList<RefTimePtr> refs;
    // If both keys are present the current one wins, and the legacy list is not read.
    const bool current = snapshot.contains(kRefTimes);
    const QVariantList entries = snapshot.value(current ? kRefTimes : kLegacyRefTimes).toList();
    const double legacyFPS = double(rxr_->displayFPS());
    for (const QVariant& v : entries) {
        // Caps what a snapshot can bring in; the entries after the limit are dropped.
        if (refs.size() >= kMaxRefTimes)
            break;
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        auto ref = std::make_shared<TimecodePluginRefTime>();
        if (current)
            ref->loadSnapshot(v.toMap());
        else
            ref->loadLegacySnapshot(v.toMap(), legacyFPS);
        refs.append(std::move(ref));
    }
    const QVariant sort = snapshot.value(kSortByTime);
    {
        std::lock_guard g(propLock_);
        // A missing or unusable flag means sorted. It is set before refTimesChanged() below, which
        // therefore follows the loaded setting and not the earlier one.
        sortRefTimesByTime_ = PLSnapshotValue::boolean(sort).value_or(true);
    }
    {
        auto w = refTimes_.writeGuard();
        // The new list is built completely before this swap, so readers see either the old
        // references or the new ones. The old ones are released when the function ends, outside
        // the lock.
        refTimes_.array().swap(refs);
    }
    refTimesChanged(true);

    for (const QVariant& v : snapshot.value(kSenders).toList()) {
        // The limit is checked against the live list before each addition.
        if (senders_.lockCount() >= kMaxSenders)
            break;
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        // createSender() gives the output its defaults and puts it in the list, then its snapshot
        // is loaded over them. It returns null once the engine is being deleted, which ends the
        // loop.
        const auto s = createSender();
        if (!s)
            break;
        s->loadSnapshot(v.toMap());
        s->setPlugin(weak_from_this());
    }
    post(TimecodeEngineNotifications::SourceTypeChanged);
    post(TimecodeEngineNotifications::SettingsChanged);
}

// ---------------------------------------------------------------- as the source's delegate

void TimecodeEngine::receiverGotNewValue(TimecodePluginReceiver* receiver, double t)
{
    // An infinite or NaN time is dropped here, before it can reach the outputs, the nodes or the
    // reference search.
    if (!receiver || isDeleted() || !std::isfinite(t))
        return;
    {
        // The outputs get the value first, ahead of the OSC messages and the reference search.
        auto r = senders_.readGuard();
        for (const auto& s : senders_.array())
            s->gotNewValue(t);
    }
    // Strong pointers are taken under one short lock, so the nodes cannot vanish while they are
    // used and the messages go out with propLock_ free.
    std::shared_ptr<OSCNode> timecode, since, index, name;
    bool sorted;
    {
        std::lock_guard g(propLock_);
        timecode = timecodeDS_.lock();
        since = timeSinceLastRefDS_.lock();
        index = lastRefIndexDS_.lock();
        name = lastRefNameDS_.lock();
        sorted = sortRefTimesByTime_;
    }
    send(timecode, [t](OSCMessage& m) { m.addDouble(t); });

    std::int64_t i;
    RefTimePtr ref;
    {
        // The search and the fetch share one read lock, so the index still belongs to the same
        // list when the reference is taken.
        auto r = refTimes_.readGuard();
        i = TimecodePluginRefTime::indexOfLastRefTimeAtOrBefore(t, refTimes_.array(), sorted);
        if (i >= 0 && i < refTimes_.array().size())
            ref = refTimes_.array().at(i);
    }
    // The time and the time since the reference go out with every value; without a reference the
    // latter is 0.
    const double sinceRef = ref ? t - ref->time() : 0;
    send(since, [sinceRef](OSCMessage& m) { m.addDouble(sinceRef); });

    // The OSC nodes get index 0 and an empty name when no reference applies, while the panel gets
    // -1. Passing from none to the first reference thus leaves the published index at 0, but sends
    // its name and posts the panel change.
    const std::int64_t publishIndex = ref ? i : 0;
    QString publishName = ref ? ref->name() : QString();
    // A null name is made empty so that the message carries an ordinary empty string.
    if (publishName.isNull())
        publishName = QStringLiteral("");
    bool indexChanged, nameChanged, shownChanged;
    const std::int64_t shown = ref ? i : -1;
    {
        std::lock_guard g(propLock_);
        // Comparing and storing happen under one lock, so two values arriving together cannot both
        // report the same change. The sending follows after it.
        indexChanged = !lastRefPublished_ || publishIndex != lastPublishedRefIndex_;
        nameChanged = !lastRefPublished_ || publishName != lastPublishedRefName_;
        lastRefPublished_ = true;
        lastPublishedRefIndex_ = publishIndex;
        lastPublishedRefName_ = publishName;
        shownChanged = shown != lastShownRefIndex_;
        lastShownRefIndex_ = shown;
    }
    // The index is clamped because an OSC integer has 32 bits.
    if (indexChanged)
        send(index, [publishIndex](OSCMessage& m) { m.addInt(std::int32_t(std::clamp<std::int64_t>(publishIndex, 0, INT32_MAX))); });
    if (nameChanged)
        send(name, [&publishName](OSCMessage& m) { m.addString(publishName); });
    if (shownChanged)
        post(TimecodeEngineNotifications::RefIndexChanged, {{QStringLiteral("index"), qint64(shown)}});
}

void TimecodeEngine::receiverFpsChanged(TimecodePluginReceiver* receiver, double fps)
{
    // Publishes at once without waiting for the tick. publishFPS() stores the rate, so the tick
    // finds no difference unless the source has changed again.
    if (receiver && !isDeleted() && std::isfinite(fps))
        publishFPS(fps);
}

void TimecodeEngine::receiverTypeChanged(TimecodePluginReceiver* receiver)
{
    if (!receiver || isDeleted())
        return;
    // A new source kind is also a changed setting, so both kinds of observer are told.
    post(TimecodeEngineNotifications::SourceTypeChanged);
    post(TimecodeEngineNotifications::SettingsChanged);
}

void TimecodeEngine::receiverSettingsChanged(TimecodePluginReceiver* receiver)
{
    if (receiver && !isDeleted())
        post(TimecodeEngineNotifications::SettingsChanged);
}

QString TimecodeEngine::receiverForbiddenAddress(TimecodePluginReceiver* receiver)
{
    (void)receiver;
    // Names the engine's own timecode output, because a source listening there would be fed its
    // own values.
    return dataSourceAddressPath();
}
