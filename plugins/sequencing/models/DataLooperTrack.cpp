/*
 * Ties one track model to its mode pop-up, value slider and lock button. A user's choice runs from
 * an item's action into the model; the model answers through its delegate calls, which update the
 * pop-up and tell the preview and editor delegates. Published values take another path: they are
 * parked in two atomics until a view asks for them to be shown. Modes count from 1 and pop-up rows
 * from 0, so each crossing shifts by one. Once the deleted flag is set, edits, snapshots and most
 * model callbacks return early.
 */
#include "plugins/sequencing/models/DataLooperTrack.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QVariantList>

namespace {

// Guards the cache below, which all tracks share; hold it for every access to that cache.
std::mutex& modePUBSnapLock()
{
    static std::mutex m;
    return m;
}

// An empty optional means the user defaults have not been read yet, which differs from a stored
// map that is empty.
std::optional<QVariantMap>& modePUBSnapCache()
{
    static std::optional<QVariantMap> cache;
    return cache;
}

// One pop-up preset: "nam" is its label, and "snap" is the nested pop-up snapshot that it selects.
QVariantMap preset(const QString& name, const QString& item)
{
    return {{QStringLiteral("nam"), name}, {QStringLiteral("snap"), QVariantMap{{QStringLiteral("selectedItemName"), item}}}};
}

} // namespace

DataLooperTrack::Ptr DataLooperTrack::create()
{
    auto t = std::make_shared<DataLooperTrack>(Key{});
    // Has to follow make_shared: initComplete calls shared_from_this, which cannot work while the
    // constructor is still running.
    t->initComplete();
    return t;
}

DataLooperTrack::DataLooperTrack(Key)
    : model_(DataLooperTrackModel::create()),
      modePUB_(PopUpButtonUIObject::create()),
      valueSlider_(SliderUIObject::create()),
      lockButton_(ButtonUIObject::create())
{
}

DataLooperTrack::~DataLooperTrack()
{
    // Covers a track that was dropped without being retired first.
    if (!deleted_.load())
        prepareToBeDeleted();
}

void DataLooperTrack::initComplete()
{
    // The titles go in before the snapshot is loaded, because the snapshot names its selection by
    // title.
    for (const QString& title : modeTitles())
        modePUB_->addItemWithTitle(title);
    // Loaded before the target and action are set, so the stored selection cannot reach
    // modePUBUsed. A new track therefore starts in Solo, set below, whatever the snapshot selects.
    modePUB_->loadSnapshot(dataLooperTrackModePUBSnap(), false);
    valueSlider_->setSliderName(QStringLiteral("Value"));
    lockButton_->setButtonType(1);
    lockButton_->setTitle(QStringLiteral("lock"));
    lockButton_->setTitle2(QStringLiteral("unlock"));

    const auto self = shared_from_this();
    modePUB_->setTarget(self);
    // The action captures nothing and finds the track through the target, so the lambda itself
    // adds no reference that would keep the track alive.
    modePUB_->setAction([](const std::shared_ptr<MirxObject>& target, const PLUISender&) {
        if (const auto t = std::dynamic_pointer_cast<DataLooperTrack>(target))
            t->modePUBUsed(t->modePUB_->indexOfSelectedItem());
    });
    valueSlider_->setTarget(self);
    valueSlider_->setAction([](const std::shared_ptr<MirxObject>& target, const PLUISender&) {
        if (const auto t = std::dynamic_pointer_cast<DataLooperTrack>(target))
            t->valueSliderUsed(t->valueSlider_->doubleValue());
    });

    // The delegate is set before the first setMode, so that a mode change reported by the model
    // can reach the pop-up.
    model_->setDelegate(std::static_pointer_cast<DataLooperTrackModelDelegate>(self));
    model_->setMode(DataLooperTrackModel::ModeSolo);
    pushUIItemDescriptions();
}

void DataLooperTrack::prepareToBeDeleted()
{
    // The exchange lets one caller through, even if two arrive together. Setting the flag first
    // also makes callbacks that arrive during the teardown below stop at their own checks.
    if (deleted_.exchange(true))
        return;
    {
        // The delegates go before the items and the model, so nothing that happens during their
        // teardown is passed on.
        std::lock_guard g(trackDelegateLock_);
        trackDelegate_.reset();
        previewDelegate_.reset();
    }
    modePUB_->prepareToBeDeleted();
    valueSlider_->prepareToBeDeleted();
    lockButton_->prepareToBeDeleted();
    model_->prepareToBeDeleted();
}

QString DataLooperTrack::description() const
{
    const QString n = name();
    return n.isEmpty() ? QString::asprintf("<DatRecTrack %p>", static_cast<const void*>(this)) : QStringLiteral("<DatRecTrack %1>").arg(n);
}

// With no button the answer is locked, the choice that refuses the recording modes.
bool DataLooperTrack::locked() const { return lockButton_ ? lockButton_->boolValue() : true; }

// ---------------------------------------------------------------- name, recorder, delegates

void DataLooperTrack::setName(const QString& name)
{
    if (deleted())
        return;
    // The model takes the name first, since the descriptions, the status label and the drag
    // snapshots below are all built from it.
    model_->setName(name);
    pushUIItemDescriptions();
    const QString label = model_->statusLabelString();
    const QVariantMap drag = model_->createDragSourceSnapDict();
    tellDelegates([&](DataLooperTrackDelegate& d) {
        d.trackStatusLabelChanged(this, label);
        if (!drag.isEmpty())
            d.addDragSourceSnapshotsFromDict(drag);
    });
}

QString DataLooperTrack::name() const { return model_->name(); }

void DataLooperTrack::setRecorder(const std::weak_ptr<DataLooperRecorder>& recorder) { model_->setRecorder(recorder); }

std::shared_ptr<DataLooperRecorder> DataLooperTrack::recorder() const { return model_->recorder(); }

void DataLooperTrack::setTrackDelegate(const std::weak_ptr<DataLooperTrackDelegate>& delegate)
{
    std::lock_guard g(trackDelegateLock_);
    trackDelegate_ = delegate;
}

// The weak reference is made strong under the lock, so the delegate stays alive for as long as the
// caller holds the result.
std::shared_ptr<DataLooperTrackDelegate> DataLooperTrack::trackDelegate() const
{
    std::lock_guard g(trackDelegateLock_);
    return trackDelegate_.lock();
}

void DataLooperTrack::setPreviewDelegate(const std::weak_ptr<DataLooperTrackDelegate>& delegate)
{
    std::lock_guard g(trackDelegateLock_);
    previewDelegate_ = delegate;
}

std::shared_ptr<DataLooperTrackDelegate> DataLooperTrack::previewDelegate() const
{
    std::lock_guard g(trackDelegateLock_);
    return previewDelegate_.lock();
}

// Copies both delegates under the lock and calls them after releasing it. A delegate may thus call
// back into setTrackDelegate or trackDelegate, which would deadlock on this non-recursive mutex
// otherwise.
template <class F> void DataLooperTrack::tellDelegates(F fn) const
{
    std::shared_ptr<DataLooperTrackDelegate> preview, editor;
    {
        std::lock_guard g(trackDelegateLock_);
        preview = previewDelegate_.lock();
        editor = trackDelegate_.lock();
    }
    if (preview)
        fn(*preview);
    // One object serving as both preview and editor is told once.
    if (editor && editor != preview)
        fn(*editor);
}

void DataLooperTrack::makeVisibleInRecorder()
{
    const auto r = recorder();
    const QString n = name();
    // An unnamed track is not passed on, because a null name asks the host to show all tracks.
    if (r && !n.isEmpty())
        r->selectTrackNamed(n);
}

// ---------------------------------------------------------------- descriptions

void DataLooperTrack::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    {
        std::lock_guard g(uiItemDescriptionLock_);
        uiItemDescription_ = description;
    }
    // Runs after the lock is released, since it takes the same lock again through
    // uiItemDescription.
    pushUIItemDescriptions();
}

QString DataLooperTrack::uiItemDescription() const
{
    std::lock_guard g(uiItemDescriptionLock_);
    return uiItemDescription_;
}

void DataLooperTrack::pushUIItemDescriptions()
{
    // Description "Looper" and name "Track 1" give "Looper -> Track 'Track 1'" for the slider, and
    // the same with " -> Mode" added for the pop-up. Both arguments go in with one call, so a "%2"
    // inside the description is not taken for a placeholder.
    const QString t = QStringLiteral("%1 -> Track '%2'").arg(uiItemDescription(), name());
    modePUB_->setUIItemDescription(QStringLiteral("%1 -> Mode").arg(t));
    valueSlider_->setUIItemDescription(t);
}

// ---------------------------------------------------------------- snapshots

QVariantMap DataLooperTrack::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap s{{QStringLiteral("modePUB"), modePUB_->createSnapshot()},
                  {QStringLiteral("valSlider"), valueSlider_->createSnapshot()},
                  {QStringLiteral("lockBtn"), lockButton_->createSnapshot()}};
    const QByteArray data = model_->createTrackValsData();
    // Only a null array leaves the key out; an empty one that is not null is still saved.
    if (!data.isNull())
        s.insert(QStringLiteral("data"), data);
    const QString n = name();
    if (!n.isEmpty())
        s.insert(QStringLiteral("name"), n);
    return s;
}

void DataLooperTrack::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // From here to endSnapshotRestore there must be no early return, or the model would be left in
    // its restoring state.
    model_->beginSnapshotRestore();
    // A key that is absent or not a map resets its item, so nothing of the track's earlier state
    // survives a partial snapshot.
    const auto load = [&snapshot](PLUIObject& item, const char* key) {
        const QVariant v = snapshot.value(QLatin1String(key));
        if (v.typeId() == QMetaType::QVariantMap)
            item.loadSnapshot(v.toMap());
        else
            item.resetToDefault();
    };
    load(*modePUB_, "modePUB");
    load(*valueSlider_, "valSlider");
    load(*lockButton_, "lockBtn");
    const QVariant data = snapshot.value(QStringLiteral("data"));
    // Called even without data, with a null array, so the model hears of that case too.
    model_->loadTrackValsData(data.typeId() == QMetaType::QByteArray ? data.toByteArray() : QByteArray());
    model_->endSnapshotRestore();
    // The pop-up may have chosen nothing new: show what the model plays.
    showModeInPUB();
    const QString label = model_->statusLabelString();
    tellDelegates([&](DataLooperTrackDelegate& d) {
        d.trackDataDidChange(this);
        d.trackStatusLabelChanged(this, label);
    });
}

// loadSnapshot does not apply the saved name. The caller reads it here and decides, since the name
// may already belong to another track.
QString DataLooperTrack::snapshotName(const QVariantMap& snapshot)
{
    const QVariant v = snapshot.value(QStringLiteral("name"));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// ---------------------------------------------------------------- item actions

void DataLooperTrack::modePUBUsed(qint64 index)
{
    // A pop-up without a selection reports a negative index, which is dropped here along with rows
    // past the last title.
    if (deleted() || index < 0 || index >= modeTitles().size())
        return;
    // Row 2, "Rec(New)", is mode 3.
    const std::int64_t mode = index + 1;
    if (DataLooperTrackModel::isRecordingMode(mode) && locked()) {
        // The pop-up already shows the refused choice, so it is put back to the mode the model is
        // still in.
        showModeInPUB();
        return;
    }
    model_->setMode(mode);
}

void DataLooperTrack::valueSliderUsed(double value)
{
    if (deleted())
        return;
    // Read before the model is changed, so the comparison below sees the old value. A repeated
    // value still goes to the model but is not written back to the slider.
    const double before = model_->sliderValue();
    model_->setSliderValue(value);
    if (value != before)
        valueSlider_->setDoubleValue(value, false, true);
}

void DataLooperTrack::showModeInPUB()
{
    const std::int64_t m = model_->mode();
    // Mode 4 selects row 3, "Rec(Add)". A mode without a title leaves the pop-up alone, and so
    // does a row that is already selected.
    if (m >= 1 && m <= modeTitles().size() && modePUB_->indexOfSelectedItem() != m - 1)
        modePUB_->selectItemAtIndex(m - 1, false);
}

// ---------------------------------------------------------------- class-wide

QStringList DataLooperTrack::modeTitles()
{
    // The order defines the mode numbers, as row plus one. Inserting or moving a title would shift
    // the modes after it, and renaming one would break its match with saved snapshots and the
    // options' box table.
    static const QStringList titles{QStringLiteral("Solo"),      QStringLiteral("Play"),      QStringLiteral("Rec(New)"),
                                    QStringLiteral("Rec(Add)"),  QStringLiteral("Rec(Over)"), QStringLiteral("Play Once then Solo")};
    return titles;
}

std::shared_ptr<PLMenuRep> DataLooperTrack::createContextualMenu()
{
    auto menu = PLMenuRep::create();
    menu->setAutoenablesItems(false);
    menu->addItemWithTitle(QStringLiteral("Copy This Section"));
    menu->addItemWithTitle(QStringLiteral("Copy Entire Track"));
    menu->addSeparatorItem();
    menu->addItemWithTitle(QStringLiteral("Paste By Inserting"));
    menu->addItemWithTitle(QStringLiteral("Paste By Replacing Section"));
    menu->addItemWithTitle(QStringLiteral("Paste By Replacing Track"));
    menu->addSeparatorItem();
    menu->addItemWithTitle(QStringLiteral("Duplicate Track"));
    menu->addItemWithTitle(QStringLiteral("Delete Track"));
    return menu;
}

// Used until the user stores a choice. DataLooperOptions::boxesForModePUBSnap reads it as Solo,
// Play and Rec(New) ticked, the other two not.
QVariantMap DataLooperTrack::defaultModePUBSnap()
{
    return {{QStringLiteral("selectedItemName"), QStringLiteral("Play")},
            {QStringLiteral("prsts"), QVariantList{preset(QStringLiteral("Solo"), QStringLiteral("Solo")),
                                                   preset(QStringLiteral("Play"), QStringLiteral("Play")),
                                                   preset(QStringLiteral("R.New"), QStringLiteral("Rec(New)"))}}};
}

QVariantMap DataLooperTrack::dataLooperTrackModePUBSnap()
{
    std::lock_guard g(modePUBSnapLock());
    auto& cache = modePUBSnapCache();
    // The defaults are read once, under the lock, so tracks made at the same time share one
    // result. A stored value of another type counts as absent; the fallback is cached but not
    // written back.
    if (!cache) {
        const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(QLatin1String(kModePUBSnapDefaultsKey));
        cache = stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : defaultModePUBSnap();
    }
    return *cache;
}

void DataLooperTrack::setDataLooperTrackModePUBSnap(const QVariantMap& snapshot)
{
    {
        // Replaces the cache at once, so the next track created starts from this snapshot;
        // existing tracks keep their pop-ups. The defaults are written after the lock is released.
        std::lock_guard g(modePUBSnapLock());
        modePUBSnapCache() = snapshot;
    }
    UserDefaults::standardUserDefaults().setObject(snapshot, QLatin1String(kModePUBSnapDefaultsKey));
}

// ---------------------------------------------------------------- as the model's delegate

bool DataLooperTrack::trackModelIsLocked(DataLooperTrackModel*) { return locked(); }

void DataLooperTrack::trackModelModeChanged(DataLooperTrackModel*, std::int64_t newMode, std::int64_t oldMode)
{
    if (deleted())
        return;
    if (newMode >= 1 && newMode <= modeTitles().size())
        modePUB_->selectItemAtIndex(newMode - 1, false);
    const QString label = model_->statusLabelString();
    // The preview is told directly on the calling thread, before the editor's call is handed to
    // main.
    if (const auto p = previewDelegate())
        p->trackStatusLabelChanged(this, label);
    // The editor commits a finished take to the undo manager: that happens on main.
    std::weak_ptr<DataLooperTrack> weak = weak_from_this();
    // The weak capture keeps a waiting call from prolonging the track's life. The deleted flag is
    // tested again inside because the track may be retired before the call runs.
    runOnMain(
        [weak, newMode, oldMode] {
            const auto self = weak.lock();
            if (!self || self->deleted())
                return;
            if (const auto d = self->trackDelegate())
                d->trackModeChanged(self.get(), newMode, oldMode);
        },
        true);
}

void DataLooperTrack::trackModelNeedsModePUBSync(DataLooperTrackModel*)
{
    if (!deleted())
        showModeInPUB();
}

void DataLooperTrack::trackModelDataDidChange(DataLooperTrackModel*)
{
    if (deleted())
        return;
    // Only the preview hears of these changes; loadSnapshot is where the editor gets
    // trackDataDidChange as well.
    if (const auto p = previewDelegate())
        p->trackDataDidChange(this);
}

void DataLooperTrack::trackModelStatusDidChange(DataLooperTrackModel*)
{
    if (deleted())
        return;
    const QString label = model_->statusLabelString();
    tellDelegates([&](DataLooperTrackDelegate& d) { d.trackStatusLabelChanged(this, label); });
}

void DataLooperTrack::trackModelPublishedValue(DataLooperTrackModel*, double value)
{
    // The value is stored before the flag, and the release store pairs with the acquire in
    // showPublishedValue: a reader that sees the flag sees this value or a newer one. No lock is
    // taken and no item touched here, which suits a tick thread.
    publishedValue_.store(value, std::memory_order_relaxed);
    publishedValuePending_.store(true, std::memory_order_release);
}

bool DataLooperTrack::showPublishedValue()
{
    // The flag is cleared before the value is read, so a value published in between raises it
    // again and is picked up by the next call. Publishing 0.2, 0.5 and 0.7 between two calls moves
    // the slider once, to 0.7.
    if (deleted() || !publishedValuePending_.exchange(false, std::memory_order_acquire))
        return false;
    const double v = publishedValue_.load(std::memory_order_relaxed);
    // The pending mark is used up even when the slider already shows the value; true means that it
    // moved.
    if (valueSlider_->doubleValue() == v)
        return false;
    valueSlider_->setDoubleValue(v, false, true);
    return true;
}
