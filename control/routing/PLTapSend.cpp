/*
 * Implements the producer end of a video tap: a named object in a process-wide sorted list that
 * holds the newest frame and passes it to receivers. The factories fill in a tap and hand it to
 * initCleanup, which puts it in the list and offers it to all receivers. setBuffer swaps the frame
 * and calls the every-frame receivers on the producer's thread; the others pull the frame when
 * they want it. Changes are made under a lock, while receivers, delegates and observers are called
 * after it is released, because they may call back into the tap. Teardown marks the tap deleted
 * first, then leaves the list, then tells its receivers.
 */
#include "control/routing/PLTapSend.h"

#include "control/routing/PLAssociatedAudioSource.h"
#include "control/routing/PLTapLayerProducer.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSendDelegate.h"
#include "control/routing/PLTapServer.h"
#include "control/routing/PLTapTypeInfo.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/pipewire/PLPipeWire.h"
#include "platform/basics/PLFPSCalc.h"
#include "platform/basics/PLHandOffRing.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Silences the notifications only; receivers are still told directly through newTapCreated,
// tapRenamed and tapDeleted.
std::atomic<bool> notificationsSuppressed{false};

std::mutex menuInfoLock;   // guards menuInfoPending
bool menuInfoPending = false;

// Frames a tap let go of, released here rather than on a producer's thread (a pooled texture
// going home takes the pool's lock; the last reference frees). Never destroyed: taps released
// during exit still find it.
PLHandOffWorker<std::shared_ptr<PLMTLTextureImage>, 256>& frameReleaser()
{
    static auto* worker = new PLHandOffWorker<std::shared_ptr<PLMTLTextureImage>, 256>(
        [](std::shared_ptr<PLMTLTextureImage>&) {});
    return *worker;
}

// Unstamped frames (NaN) carry the same time as one another.
bool sameFrameTime(double a, double b)
{
    // NaN never equals itself, so a plain == would treat each unstamped frame as a new one.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

QString nameOrNull(const QString& s)
{
    return s.isNull() ? QStringLiteral("(null)") : s;
}

} // namespace


// ---- Class-wide state

void PLTapSend::setTapSendNotificationsSuppressed(bool flag)
{
    notificationsSuppressed.store(flag);
}

bool PLTapSend::tapSendNotificationsSuppressed()
{
    return notificationsSuppressed.load();
}

// ---- Creation

PLTapSend::PLTapSend(Key, qint64 type)
    : type_(type), lastSentBufferTimestamp_(std::numeric_limits<double>::quiet_NaN())
{
    receivers_.setZwrFlag(true);
    everyFrameReceivers_.setZwrFlag(true);
    frameReleaser();   // made here, never first on a producer's thread
}

std::size_t PLTapSend::framesAwaitingRelease()
{
    // The worker is shared, so this counts the waiting frames of all taps together.
    return frameReleaser().waiting();
}

void PLTapSend::releaseLater(std::shared_ptr<PLMTLTextureImage> frame)
{
    // Moved in: the worker may let go before this returns. A full ring (the worker far behind)
    // leaves the frame to be released here rather than kept alive.
    if (frame)
        frameReleaser().tryPush(std::move(frame));
}

// Builds a tap completely before it becomes visible: the name and the fields set by `setUp` must
// be in place when initCleanup sorts it into the list and receivers see it. Returns null when the
// name is tested and already taken.
std::shared_ptr<PLTapSend> PLTapSend::makeTap(const QString& name, qint64 type, bool checkName,
                                              const std::function<void(PLTapSend&)>& setUp)
{
    auto tap = std::make_shared<PLTapSend>(Key{}, type);
    {
        std::lock_guard<std::mutex> g(tap->nameLock_);
        tap->name_ = name;
    }
    if (setUp)
        setUp(*tap);
    // A refused tap dies here with initialized_ still false, so its destructor skips the teardown
    // and nobody hears of a tap that was never listed.
    if (!tap->initCleanup(checkName))
        return nullptr;
    return tap;
}

std::shared_ptr<PLTapSend> PLTapSend::create(const QString& name, qint64 type)
{
    // A null name is refused; an empty one is not null and goes through the same name test as
    // others.
    if (name.isNull())
        return nullptr;
    return makeTap(name, type, true, {});
}

std::shared_ptr<PLTapSend> PLTapSend::create(const QString& name, qint64 type, const QString& subgroupTitle,
                                             qint64 priority, const QImage& thumbnail,
                                             const QString& toolTipString)
{
    if (name.isNull())
        return nullptr;
    // Trimming and scaling happen before the tap exists, so the lambda holds nameLock_ only for
    // plain assignments.
    const QString title = TrimmedStringOrNil(subgroupTitle);
    const QImage icon = TapMenuIconFromImage(thumbnail);
    return makeTap(name, type, true, [&](PLTapSend& t) {
        std::lock_guard<std::mutex> g(t.nameLock_);
        t.subgroupTitle_ = title;
        t.subgroupTitleSet_ = true;   // also for a blank title: the tap then has no group
        t.subgroupPriority_ = priority;
        t.tapThumbnailSource_ = thumbnail;
        t.tapThumbnail_ = icon;
        t.toolTipString_ = toolTipString;
    });
}

std::shared_ptr<PLTapSend> PLTapSend::createWithLayerPtr(const QString& name,
                                                         const std::shared_ptr<MirxObject>& layerPtr, bool preFXFlag)
{
    if (!layerPtr || name.isNull())
        return nullptr;
    // The canvas test comes first and ignores preFXFlag. A group layer with the flag set gives
    // GroupPreFX, an ordinary layer without it gives Layer.
    qint64 type;
    if (layerPtr->isCanvas())
        type = PLTapType::MainOutput;
    else if (layerPtr->isAGroupLayer())
        type = preFXFlag ? PLTapType::GroupPreFX : PLTapType::Group;
    else
        type = preFXFlag ? PLTapType::LayerPreFX : PLTapType::Layer;
    return makeTap(name, type, true, [&](PLTapSend& t) {
        std::lock_guard<std::mutex> g(t.holderLock_);
        t.layerPtrHolder_ = layerPtr;
    });
}

// Shared by the factories for input producers; `holder` selects the weak pointer that receives the
// producer. The name is not tested here, so a name already in use does not stop an input from
// getting its tap, and null comes back only for a null producer.
std::shared_ptr<PLTapSend> PLTapSend::makeProducerTap(const QString& name, qint64 type,
                                                      std::weak_ptr<MirxObject> PLTapSend::*holder,
                                                      const std::shared_ptr<MirxObject>& producer)
{
    if (!producer)
        return nullptr;
    return makeTap(name, type, false, [&](PLTapSend& t) {
        std::lock_guard<std::mutex> g(t.holderLock_);
        t.*holder = producer;
    });
}

std::shared_ptr<PLTapSend> PLTapSend::createWithPluginPtr(const QString& name, const std::shared_ptr<MirxObject>& plugin)
{
    return makeProducerTap(name, PLTapType::Plugin, &PLTapSend::pluginPtrHolder_, plugin);
}

std::shared_ptr<PLTapSend> PLTapSend::createWithVidInPtr(const QString& name, const std::shared_ptr<MirxObject>& vidIn)
{
    return makeProducerTap(name, PLTapType::VideoInput, &PLTapSend::vidInPtrHolder_, vidIn);
}

std::shared_ptr<PLTapSend> PLTapSend::createWithBmVidInPtr(const QString& name, const std::shared_ptr<MirxObject>& bmVidIn)
{
    return makeProducerTap(name, PLTapType::BlackmagicInput, &PLTapSend::bmVidInPtrHolder_, bmVidIn);
}

std::shared_ptr<PLTapSend> PLTapSend::createWithDisplayVidInPtr(const QString& name,
                                                                const std::shared_ptr<MirxObject>& displayVidIn)
{
    return makeProducerTap(name, PLTapType::DisplayInput, &PLTapSend::displayVidInPtrHolder_, displayVidIn);
}

std::shared_ptr<PLTapSend> PLTapSend::createWithWindowPtr(const QString& name, const std::shared_ptr<MirxObject>& window)
{
    return makeProducerTap(name, PLTapType::WindowInput, &PLTapSend::windowPtrHolder_, window);
}

std::shared_ptr<PLTapSend> PLTapSend::createWithNdiVidInPtr(const QString& name, const std::shared_ptr<MirxObject>& ndiVidIn)
{
    return makeProducerTap(name, PLTapType::NDIInput, &PLTapSend::ndiVidInPtrHolder_, ndiVidIn);
}

// Puts the finished tap in the list and announces it; returns false, with nothing changed, when
// the name is taken. It needs shared_from_this, so it cannot run from the constructor: a
// shared_ptr must own the tap already.
bool PLTapSend::initCleanup(bool checkName)
{
    const QString myName = name();
    {
        // Declared before the guard and so destroyed after it. If a reference taken in the loop
        // turns out to be the last one, the tap's destructor runs prepareToBeDeleted, which needs
        // this same list lock.
        KeepAlive keep;
        auto g = tapList().writeGuard();
        MutNRLockArray<PLTapSend>& list = tapList();
        // The name test and the insertion are one step, so two taps made at once on two threads
        // can never both take a name.
        if (checkName) {
            for (const auto& h : list.array()) {
                std::shared_ptr<PLTapSend> t = h.object();
                if (!t)
                    continue;
                keep.append(t);
                // A tap in teardown can still be in the list for a moment; its name already counts
                // as free, so a replacement can be made at once.
                if (!t->deleted() && t->name() == myName)
                    return false;
            }
        }
        list.addObject(shared_from_this());
        PLTapSendList::sortLocked(keep);
        initialized_ = true;
    }
    // From here on the list lock is released, so observers and receivers can look up taps or
    // create new ones.
    postListChanged();
    const auto self = shared_from_this();
    // All receivers are offered the tap, whatever name they want; each decides for itself whether
    // to connect. The copy holds strong references, so none can go away during the loop.
    for (const auto& r : PLTapReceive::tapArray().lockCreateArrayCopyFromObjects())
        r->newTapCreated(self);
    return true;
}

// ---- Teardown

PLTapSend::~PLTapSend()
{
    // Covers a tap that is dropped without an explicit teardown. A tap refused by initCleanup was
    // never listed and has nothing to undo.
    if (initialized_ && !deleted_.load())
        prepareToBeDeleted();
}

void PLTapSend::prepareToBeDeleted()
{
    // The exchange lets one caller through, so two threads, or an explicit call followed by the
    // destructor, run the teardown once. The flag is set before anything is taken apart, since
    // setBuffer and setEnableSyphon test it to avoid adding something afterwards.
    if (!initialized_ || deleted_.exchange(true))
        return;
    // Cleared first, so the delegate is not called for the receivers that leave below.
    setDelegate(nullptr);
    stopSyphonServer();
    {
        std::lock_guard<std::mutex> g(holderLock_);
        layerPtrHolder_.reset();
        pluginPtrHolder_.reset();
        vidInPtrHolder_.reset();
        bmVidInPtrHolder_.reset();
        displayVidInPtrHolder_.reset();
        windowPtrHolder_.reset();
        ndiVidInPtrHolder_.reset();
    }
    buffer_.store(nullptr);
    {
        // The tap leaves the list before its receivers are told: one that looks its name up in
        // response must not find this tap again, and may already create a new one with the same
        // name.
        auto g = tapList().writeGuard();
        // From the destructor our own holder is already empty: the purge drops it.
        tapList().removeIdenticalPtr(this);
        tapList().purgeEmptyHolders();
    }
    // Loops over a copy because receivers take themselves out of these lists in response. They get
    // a plain pointer, as no shared_ptr can be made to a tap that is in its destructor.
    for (const auto& r : receivers_.lockCreateArrayCopyFromObjects())
        r->tapDeleted(this);
    for (const auto& r : everyFrameReceivers_.lockCreateArrayCopyFromObjects())
        r->tapDeleted(this);
    postListChanged();
}

QString PLTapSend::description() const
{
    return QStringLiteral("<PLTapSend %1>").arg(nameOrNull(name()));
}

// ---- Frames

void PLTapSend::setBuffer(const std::shared_ptr<PLMTLTextureImage>& frame)
{
    if (deleted_.load())
        return;
    // The swap is one atomic step, so a reader gets either the old frame or the new one, and two
    // producers never release the same old frame twice.
    std::shared_ptr<PLMTLTextureImage> old = buffer_.exchange(frame);
    // A new frame hands the old one to the worker. Clearing lets go at once when others hold it
    // too (only a count moves), so a producer that stops leaves its last frame to its owners.
    if (frame || (old && old.use_count() == 1))
        releaseLater(std::move(old));
    else
        old.reset();
    // Teardown sets deleted_ before it clears buffer_. Either it clears the frame stored above, or
    // the flag is seen here and the frame is taken out again.
    if (deleted_.load()) {
        releaseLater(buffer_.exchange(nullptr));   // teardown dropped the frame meanwhile: keep none
        return;
    }
    if (!frame)
        return;
    const double time = frame->time();
    // Stores the new time and compares it with the previous one in a single step. Frames with
    // times 1, 2, 2, 3 call the receivers three times. The starting value is NaN, so a first frame
    // stamped 0 still counts as new.
    if (sameFrameTime(time, lastSentBufferTimestamp_.exchange(time)))
        return;
    // Each new frame takes its own number and writes the slot number % kFrameTimes, overwriting
    // the oldest entry once the ring is full. The arrival time on the host clock is stored, not
    // the frame's own time, so tapFPS measures how fast frames really come in.
    const quint64 n = frameTimeCount_.fetch_add(1, std::memory_order_relaxed);
    frameTimes_[n % kFrameTimes].store(PLHostTimeNow().value, std::memory_order_release);

    // Borrowed: no reference count moves; a list replaced meanwhile is freed by a later change.
    const auto list = everyFramePublished_.borrow();
    // Null stands for no every-frame receivers, the cheap way out for a tap that is only pulled.
    if (!list)
        return;
    // The entries are weak, so a receiver that has gone since the list was published is passed
    // over. The strong reference keeps the others alive during the call.
    for (const auto& weak : *list)
        if (const std::shared_ptr<PLTapReceive> r = weak.lock())
            r->pushNewFramesToDelegates();
}

bool PLTapSend::hasEveryFrameReaders() const
{
    // Answers from the published list without a lock. An entry whose receiver has died still
    // counts until the list is published again.
    const auto list = everyFramePublished_.borrow();
    return list && !list->empty();
}

std::shared_ptr<PLMTLTextureImage> PLTapSend::allocAndSafelyGetBuffer() const
{
    if (deleted_.load())
        return nullptr;
    // The caller shares ownership, so the frame stays valid after the producer has replaced it.
    return buffer_.load();
}

std::shared_ptr<PLMTLTextureImage> PLTapSend::allocAndSafelyGetBufferCopy() const
{
    const std::shared_ptr<PLMTLTextureImage> frame = allocAndSafelyGetBuffer();
    return frame ? frame->copy() : nullptr;
}

QSizeF PLTapSend::safelyGetSize() const
{
    const std::shared_ptr<PLMTLTextureImage> frame = allocAndSafelyGetBuffer();
    // Without a frame the size is the same default that an unconnected receiver reports.
    return frame ? frame->srcRect().size() : QSizeF(640, 480);
}

double PLTapSend::tapFPS() const
{
    if (deleted_.load())
        return 0.0;
    // The ring's times, oldest first, measured as the meter does.
    const quint64 count = frameTimeCount_.load(std::memory_order_acquire);
    // Until the ring is full, only the slots written so far are read. With 8 slots, for example, a
    // count of 5 reads frames 0 to 4; a count of 10 reads frames 2 to 9, from slot 2 round to slot
    // 1.
    const quint64 have = std::min<quint64>(count, kFrameTimes);
    // The ring stores bare clock values to keep each slot a single atomic, so the timescale is
    // added back from the same host clock.
    const qint32 timescale = PLHostTimeNow().timescale;
    PLFPSCalc calc;
    for (quint64 i = count - have; i < count; ++i)
        calc.addFrameTime(PLTime::make(frameTimes_[i % kFrameTimes].load(std::memory_order_acquire), timescale));
    double mean = 0.0;
    // When no usable mean comes out, for instance one that is infinite or negative, the rate is 0,
    // so callers need no test of their own.
    if (!calc.calculateMeanFPS(&mean, nullptr, nullptr) || !std::isfinite(mean) || mean < 0.0)
        return 0.0;
    return mean;
}

// ---- Receivers

namespace {
void addTo(MutNRLockArray<PLTapReceive>& list, const std::shared_ptr<PLTapReceive>& r)
{
    // The test and the insertion share one guard, so adding a receiver twice, even from two
    // threads, leaves one entry.
    auto g = list.writeGuard();
    if (!list.containsIdenticalPtr(r))
        list.addObject(r);
}

void removeFrom(MutNRLockArray<PLTapReceive>& list, const PLTapReceive* r)
{
    // Works by identity alone, so it also serves a receiver that is being destroyed. Its weak
    // holder may be empty by then and no longer match the pointer; the purge takes it out.
    auto g = list.writeGuard();
    list.removeIdenticalPtr(r);
    list.purgeEmptyHolders();
}
} // namespace

void PLTapSend::addReceiver(const std::shared_ptr<PLTapReceive>& receiver)
{
    if (!receiver)
        return;
    // The list's guard is released inside addTo, so the delegate may ask for receiverCount. It is
    // told even when the receiver was already there.
    addTo(receivers_, receiver);
    notifyDelegateReceiverCountChanged();
}

void PLTapSend::removeReceiver(const PLTapReceive* receiver)
{
    if (!receiver)
        return;
    removeFrom(receivers_, receiver);
    notifyDelegateReceiverCountChanged();
}

void PLTapSend::addEveryFrameReceiver(const std::shared_ptr<PLTapReceive>& receiver)
{
    if (!receiver)
        return;
    {
        QList<std::shared_ptr<PLTapReceive>> keep;   // released after the lock
        // Held over both the change and the publishing. Otherwise two threads could publish in the
        // opposite order of their changes and leave setBuffer with an outdated list.
        std::lock_guard<std::mutex> g(everyFramePublishLock_);
        addTo(everyFrameReceivers_, receiver);
        publishEveryFrameReceivers(keep);
    }
    notifyDelegateReceiverCountChanged();
}

void PLTapSend::removeEveryFrameReceiver(const PLTapReceive* receiver)
{
    if (!receiver)
        return;
    {
        // Letting go of a last reference under the lock could run a receiver's destructor, which
        // leaves its tap and would wait here for a lock its own thread holds.
        QList<std::shared_ptr<PLTapReceive>> keep;   // released after the lock
        std::lock_guard<std::mutex> g(everyFramePublishLock_);
        removeFrom(everyFrameReceivers_, receiver);
        publishEveryFrameReceivers(keep);
    }
    notifyDelegateReceiverCountChanged();
}

// Under everyFramePublishLock_. The list holds receivers weakly, as everyFrameReceivers_ does;
// the strong references taken to fill it go to `keep`, for the caller to release after its lock.
void PLTapSend::publishEveryFrameReceivers(QList<std::shared_ptr<PLTapReceive>>& keep)
{
    // Builds a new list instead of editing the published one, since a producer may be going
    // through that at this moment. An empty list is published as null, which setBuffer tests
    // first.
    keep = everyFrameReceivers_.lockCreateArrayCopyFromObjects();
    std::shared_ptr<const ReceiverList> list;
    if (!keep.isEmpty())
        list = std::make_shared<const ReceiverList>(keep.begin(), keep.end());
    everyFramePublished_.publish(list);
}

void PLTapSend::notifyDelegateReceiverCountChanged()
{
    // delegate() returns a strong reference and has released delegateLock_ by now, so the delegate
    // stays alive for the call and may replace itself from within it.
    if (const std::shared_ptr<PLTapSendDelegate> d = delegate())
        d->tapSendReceiversChanged(this);
}

qsizetype PLTapSend::receiverCount() const
{
    // Counts both lists and skips holders whose receiver has died. The lists are locked one after
    // the other, so the sum is exact only while no receiver is moving between them.
    qsizetype n = 0;
    for (const MutNRLockArray<PLTapReceive>* list : {&receivers_, &everyFrameReceivers_}) {
        auto g = list->readGuard();
        for (const auto& h : list->array())
            if (!h.isEmpty())
                ++n;
    }
    return n;
}

// ---- Name and menu data

QString PLTapSend::name() const
{
    std::lock_guard<std::mutex> g(nameLock_);
    return name_;
}

void PLTapSend::setName(const QString& newName)
{
    // Receivers still connected to a deleted tap have been told to leave it, so a late rename has
    // no effect.
    if (newName.isNull() || deleted_.load())
        return;
    {
        KeepAlive keep;
        // Held from the name test to the new order, as in initCleanup, so two taps cannot take one
        // name at once. The list lock comes before nameLock_ here; taking them the other way round
        // elsewhere could deadlock.
        auto g = tapList().writeGuard();
        for (const auto& h : tapList().array()) {
            std::shared_ptr<PLTapSend> t = h.object();
            if (!t)
                continue;
            keep.append(t);
            if (!t->deleted() && t->name() == newName)
                return;   // taken (also by this tap): nobody is told
        }
        {
            std::lock_guard<std::mutex> n(nameLock_);
            name_ = newName;
        }
        // The name is one of the order fields, so the list has to be sorted again before another
        // thread can read it.
        PLTapSendList::sortLocked(keep);
    }
    // Connected receivers go first and take over the new name. After that the tap is offered to
    // all receivers as if it were new, which connects those that were waiting for this name.
    for (const auto& r : receivers_.lockCreateArrayCopyFromObjects())
        r->tapRenamed();
    for (const auto& r : everyFrameReceivers_.lockCreateArrayCopyFromObjects())
        r->tapRenamed();
    if (const std::shared_ptr<PLTapSend> self = weak_from_this().lock()) {
        for (const auto& r : PLTapReceive::tapArray().lockCreateArrayCopyFromObjects())
            r->newTapCreated(self);
    }
    postListChanged();
}

QString PLTapSend::subgroupTitleLocked() const
{
    // A title that was set blank means no group, while one that was never set falls back to the
    // default for the type; the flag tells the two apart.
    return subgroupTitleSet_ ? subgroupTitle_ : DefaultSubgroupTitleForTapType(type_);
}

PLTapSend::OrderFields PLTapSend::orderFields() const
{
    // One lock for all three values, so they belong to the same moment. The fields are read
    // directly because name() and subgroupTitle() would lock the same non-recursive mutex again.
    std::lock_guard<std::mutex> g(nameLock_);
    return {subgroupPriority_, subgroupTitleLocked(), name_};
}

QString PLTapSend::subgroupTitle() const
{
    std::lock_guard<std::mutex> g(nameLock_);
    return subgroupTitleLocked();
}

void PLTapSend::setSubgroupTitle(const QString& title)
{
    const QString trimmed = TrimmedStringOrNil(title);
    QString before;
    {
        std::lock_guard<std::mutex> g(nameLock_);
        // Compares the title in effect, not the stored one. Setting exactly the type's default on
        // a tap that had none stores it but leaves the order as it was, so nothing is posted.
        before = subgroupTitleLocked();
        subgroupTitle_ = trimmed;
        subgroupTitleSet_ = true;
    }
    // nameLock_ is released by now: sorting takes the list lock, which must come before it.
    if (!StringsEqualOrBothNil(before, trimmed) && !deleted_.load())
        _resortAndPostListChanged();
}

qint64 PLTapSend::subgroupPriority() const
{
    std::lock_guard<std::mutex> g(nameLock_);
    return subgroupPriority_;
}

void PLTapSend::setSubgroupPriority(qint64 priority)
{
    bool changed;
    {
        std::lock_guard<std::mutex> g(nameLock_);
        changed = subgroupPriority_ != priority;
        subgroupPriority_ = priority;
    }
    // For layer types the priority is stored without sorting again or posting.
    if (changed && !deleted_.load() && !TapTypeIsLayerType(type_))
        _resortAndPostListChanged();
}

QImage PLTapSend::tapThumbnail() const
{
    {
        std::lock_guard<std::mutex> g(nameLock_);
        // The tap's own icon wins; without one the picture for its type is used, fetched after the
        // lock is released.
        if (!tapThumbnail_.isNull())
            return tapThumbnail_;
    }
    return ThumbnailForTapType(type_);
}

void PLTapSend::setTapThumbnail(const QImage& image)
{
    {
        std::lock_guard<std::mutex> g(nameLock_);
        // The source image is compared, not the icon, as the icon is made anew for each call.
        // Copies of one QImage share a cache key; an equal picture loaded separately has another
        // key and counts as a change.
        if (image.cacheKey() == tapThumbnailSource_.cacheKey())
            return;
    }
    const QImage icon = TapMenuIconFromImage(image);   // made outside the lock
    {
        std::lock_guard<std::mutex> g(nameLock_);
        if (image.cacheKey() == tapThumbnailSource_.cacheKey())
            return;   // another thread stored this very source meanwhile
        tapThumbnailSource_ = image;
        tapThumbnail_ = icon;
    }
    menuInfoChanged();
}

QString PLTapSend::toolTipString() const
{
    std::lock_guard<std::mutex> g(nameLock_);
    return toolTipString_;
}

void PLTapSend::setToolTipString(const QString& string)
{
    {
        std::lock_guard<std::mutex> g(nameLock_);
        if (StringsEqualOrBothNil(toolTipString_, string))
            return;
        toolTipString_ = string;
    }
    menuInfoChanged();
}

// Folds many changes into one notification. If five tool tips change before the main thread gets
// to run, the first call schedules the post and the other four find it pending. The lock is
// released before runOnMain, because the scheduled block takes it too.
void PLTapSend::menuInfoChanged()
{
    if (deleted_.load() || notificationsSuppressed.load())
        return;
    {
        std::lock_guard<std::mutex> g(menuInfoLock);
        if (menuInfoPending)
            return;
        menuInfoPending = true;
    }
    runOnMain([] {
        {
            std::lock_guard<std::mutex> g(menuInfoLock);
            // Cleared before posting, so a change made while observers are running schedules
            // another post instead of being lost.
            menuInfoPending = false;
        }
        // Tested again, as notifications may have been suppressed since the block was scheduled.
        // The object is null because the post can stand for changes to several taps.
        if (!notificationsSuppressed.load())
            NotificationCenter::defaultCenter().post(PLTapSendMenuInfoChangedNotification, nullptr);
    });
}

void PLTapSend::postListChanged()
{
    // Posts on the calling thread. Teardown comes through here as well, so the object can be a tap
    // that is already deleted and out of the list.
    if (!notificationsSuppressed.load())
        NotificationCenter::defaultCenter().post(PLTapSendArrayChangedNotification, this);
}

void PLTapSend::_resortAndPostListChanged()
{
    {
        KeepAlive keep;
        auto g = tapList().writeGuard();
        PLTapSendList::sortLocked(keep);
    }
    if (notificationsSuppressed.load())
        return;
    // On the main thread observers hear of the new order before the setter returns; from other
    // threads the post is handed over and comes later.
    if (isMainThread()) {
        postListChanged();
        return;
    }
    // The block owns a reference, so the tap is still alive when it is posted. A tap whose last
    // owner has gone gives null here and posts nothing.
    std::shared_ptr<PLTapSend> self = weak_from_this().lock();
    if (!self)
        return;
    runOnMain([self] {
        if (!notificationsSuppressed.load())
            NotificationCenter::defaultCenter().post(PLTapSendArrayChangedNotification, self.get());
    });
}

// ---- Producers and audio

std::shared_ptr<MirxObject> PLTapSend::holderObject(std::weak_ptr<MirxObject> PLTapSend::*holder) const
{
    // Teardown resets the holders under the same lock. The caller gets a strong reference, or null
    // when the producer is gone or was never set.
    std::lock_guard<std::mutex> g(holderLock_);
    return (this->*holder).lock();
}

std::shared_ptr<MirxObject> PLTapSend::layerPtr() const { return holderObject(&PLTapSend::layerPtrHolder_); }
std::shared_ptr<MirxObject> PLTapSend::pluginPtr() const { return holderObject(&PLTapSend::pluginPtrHolder_); }
std::shared_ptr<MirxObject> PLTapSend::vidInPtr() const { return holderObject(&PLTapSend::vidInPtrHolder_); }
std::shared_ptr<MirxObject> PLTapSend::bmVidInPtr() const { return holderObject(&PLTapSend::bmVidInPtrHolder_); }
std::shared_ptr<MirxObject> PLTapSend::displayVidInPtr() const
{
    return holderObject(&PLTapSend::displayVidInPtrHolder_);
}
std::shared_ptr<MirxObject> PLTapSend::windowPtr() const { return holderObject(&PLTapSend::windowPtrHolder_); }
std::shared_ptr<MirxObject> PLTapSend::ndiVidInPtr() const { return holderObject(&PLTapSend::ndiVidInPtrHolder_); }

std::shared_ptr<PLAssociatedAudioSource> PLTapSend::_associatedAudioSource() const
{
    if (deleted_.load())
        return nullptr;
    std::shared_ptr<MirxObject> producer;
    // The first live producer in this order is used, and the search ends there even if that one
    // offers no audio; the cast below then gives null.
    for (auto holder : {&PLTapSend::layerPtrHolder_, &PLTapSend::vidInPtrHolder_, &PLTapSend::ndiVidInPtrHolder_,
                        &PLTapSend::bmVidInPtrHolder_, &PLTapSend::pluginPtrHolder_, &PLTapSend::windowPtrHolder_,
                        &PLTapSend::displayVidInPtrHolder_}) {
        producer = holderObject(holder);
        if (producer)
            break;
    }
    return std::dynamic_pointer_cast<PLAssociatedAudioSource>(producer);
}

std::shared_ptr<PLAudioDevice> PLTapSend::associatedAudioDevice() const
{
    const auto source = _associatedAudioSource();
    // `source` keeps the producer alive while it is asked for its device.
    return source ? source->associatedAudioDevice() : nullptr;
}

std::shared_ptr<PLAudioDevice> PLTapSend::associatedPreFaderAudioDevice() const
{
    const auto source = _associatedAudioSource();
    return source ? source->associatedPreFaderAudioDevice() : nullptr;
}

std::shared_ptr<PLAudioDevice> PLTapSend::associatedAudioDeviceForMonitor() const
{
    const auto source = _associatedAudioSource();
    return source ? source->associatedAudioDeviceForMonitor() : nullptr;
}

std::shared_ptr<PLAudioDevice> PLTapSend::suggestedAudioDevice() const
{
    // The types are bit flags, so one mask covers both pre-effects kinds. They prefer the sound
    // before the fader and fall back to the ordinary device when there is none.
    if (type_ & (PLTapType::LayerPreFX | PLTapType::GroupPreFX)) {
        if (std::shared_ptr<PLAudioDevice> pre = associatedPreFaderAudioDevice())
            return pre;
    }
    return associatedAudioDevice();
}

std::shared_ptr<PLAudioDevice> PLTapSend::suggestedAudioDeviceForTapNamed(const QString& name)
{
    const std::shared_ptr<PLTapSend> tap = findTapNamed(name);
    return tap ? tap->suggestedAudioDevice() : nullptr;
}

// ---- Syphon

void PLTapSend::setEnableSyphon(bool flag)
{
    // The server needs a shared owner of the tap, which is looked up only for switching on;
    // switching off must also work when no owner is left.
    const auto self = flag ? weak_from_this().lock() : nullptr;
    std::unique_ptr<PLTapServer> stopped;
    {
        // The flag and the server change together, so they never disagree.
        std::lock_guard g(syphonLock_);
        if (enableSyphon_.exchange(flag) == flag)
            return;
        // deleted() is tested under syphonLock_, and teardown sets its flag before
        // stopSyphonServer takes that lock. So a server made here is either found and stopped by
        // teardown, or not made at all.
        if (!flag)
            stopped = std::move(syphonServer_);
        else if (self && !deleted() && !syphonServer_)
            syphonServer_ = std::make_unique<PLTapServer>(self, PLPipeWire::shared());
    }
    stopped.reset();   // waits for its thread, outside the lock
}

void PLTapSend::stopSyphonServer()
{
    std::unique_ptr<PLTapServer> server;
    {
        std::lock_guard g(syphonLock_);
        // Moving the pointer out makes a second call harmless: it finds no server and has nothing
        // to wait for.
        server = std::move(syphonServer_);
    }
    server.reset();   // waits for its thread, outside the lock
}

int PLTapSend::syphonFramesSent() const
{
    std::lock_guard g(syphonLock_);
    // Asks the running server under the lock, so it cannot be moved out and destroyed during the
    // call.
    return syphonServer_ ? syphonServer_->framesSent() : 0;
}

void PLTapSend::disableSyphon()
{
    // Works on a copy, because switching off waits for each server's thread and the list lock must
    // not be held that long.
    for (const auto& t : tapList().lockCreateArrayCopyFromObjects())
        t->setEnableSyphon(false);
}

// ---- Delegate

std::shared_ptr<PLTapSendDelegate> PLTapSend::delegate() const
{
    std::lock_guard<std::mutex> g(delegateLock_);
    // Null once the delegate has gone, so callers test the result before use.
    return delegate_.lock();
}

void PLTapSend::setDelegate(const std::shared_ptr<PLTapSendDelegate>& delegate)
{
    std::lock_guard<std::mutex> g(delegateLock_);
    // Held weakly: whoever sets the delegate has to keep it alive, and null detaches it.
    delegate_ = delegate;
}
