#include "browser/models/MediaBrowserTriggerViewModel.h"

#include "app/canvas/Canvas.h"
#include "browser/models/BrowserModelsSeams.h"
#include "browser/models/MBTriggerRows.h"
#include "browser/models/MBTriggerSequence.h"
#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/PLTapSend.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileCollection.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "media/players/FilePlayer.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSrcController.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QRandomGenerator>

#include <cmath>

namespace {

std::atomic<bool> gTriggerLogging{false};

qsizetype indexOfIdentical(const PLFileArray& list, const PLFile* file)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).get() == file)
            return i;
    return -1;
}

template <class Item>
std::shared_ptr<Item> firstEntry(const MutLockArray<std::shared_ptr<Item>>& array,
                                 const std::function<bool(const Item&)>& test)
{
    for (const auto& item : array.lockCreateArrayCopy())
        if (item && test(*item))
            return item;
    return nullptr;
}

template <class Item>
QList<std::shared_ptr<Item>> withoutNulls(const QList<std::shared_ptr<Item>>& items)
{
    QList<std::shared_ptr<Item>> out;
    for (const auto& i : items)
        if (i)
            out.append(i);
    return out;
}

// Takes the first entry of that name out of `old`; null when there is none.
template <class Item>
std::shared_ptr<Item> takeEntryNamed(QList<std::shared_ptr<Item>>& old, const QString& name)
{
    for (qsizetype i = 0; i < old.size(); ++i)
        if (old.at(i)->itemName() == name)
            return old.takeAt(i);
    return nullptr;
}

// One item per active entry that has a name, in entry order.
template <class Item>
std::shared_ptr<PLMenuRep> menuOfActiveEntries(const MutLockArray<std::shared_ptr<Item>>& array)
{
    const auto menu = PLMenuRep::create();
    for (const auto& item : array.lockCreateArrayCopy())
        if (item->active())
            if (const QString name = item->itemName(); !name.isEmpty())
                menu->addItemWithTitle(name);
    return menu;
}

bool isQuantizedMode(qint32 mode)
{
    return mode == 1 || mode == 5 || mode == 6;
}

// Restores saved entries onto live ones by name, moving each restored entry to the next place.
template <class Item>
QList<std::shared_ptr<Item>> reorderedBySnapshot(QList<std::shared_ptr<Item>> live, const QVariantList& saved,
                                                 const std::function<QString(const QVariantMap&)>& nameOf)
{
    qsizetype k = 0;
    for (const QVariant& v : saved) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = v.toMap();
        const QString name = nameOf(entry);
        if (name.isEmpty())
            continue;
        qsizetype idx = -1;
        for (qsizetype i = 0; i < live.size() && idx < 0; ++i)
            if (live.at(i) && live.at(i)->itemName() == name)
                idx = i;
        if (idx < 0)
            continue;
        live.at(idx)->loadSnapshot(entry);
        if (idx >= k) {
            live.move(idx, k);
            ++k;
        }
    }
    return live;
}

}   // namespace

// ---- life cycle

std::shared_ptr<MediaBrowserTriggerViewModel> MediaBrowserTriggerViewModel::create()
{
    std::shared_ptr<MediaBrowserTriggerViewModel> model(new MediaBrowserTriggerViewModel());
    model->generalInit();
    return model;
}

MediaBrowserTriggerViewModel::MediaBrowserTriggerViewModel() = default;

MediaBrowserTriggerViewModel::~MediaBrowserTriggerViewModel()
{
    if (!tornDown_.load())
        prepareToBeDeleted();
}

QString MediaBrowserTriggerViewModel::description() const
{
    return QStringLiteral("<MediaBrowserTriggerViewModel: %1>").arg(pluginName());
}

QStringList MediaBrowserTriggerViewModel::quantizationModeTitles()
{
    return {QStringLiteral("Immediately"),       QStringLiteral("Manual"),  QStringLiteral("Movie End"),
            QStringLiteral("Next on Movie End"), QStringLiteral("Random on Movie End"),
            QStringLiteral("On Beat"),           QStringLiteral("On Measure")};
}

void MediaBrowserTriggerViewModel::generalInit()
{
    static std::once_flag loggingOnce;
    std::call_once(loggingOnce, [] {
        const UserDefaults& d = UserDefaults::standardUserDefaults();
        if (d.hasKey(QStringLiteral("showMBTriggerLogs")) && d.boolForKey(QStringLiteral("showMBTriggerLogs")))
            gTriggerLogging.store(true);
    });
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.hasKey(QStringLiteral("PLMIDIUseNaturalNoteNamesFlag")))
        useNaturalNoteNames_.store(defaults.boolForKey(QStringLiteral("PLMIDIUseNaturalNoteNamesFlag")));
    if (defaults.hasKey(QStringLiteral("MediaBinPreloadDefault")))
        preloadFiles_.store(defaults.boolForKey(QStringLiteral("MediaBinPreloadDefault")));

    layerTargets_ = MBLayerTargets::mainCanvasTargets();
    rows_ = MBTriggerRows::create(std::weak_ptr<MBTriggerRowsHost>(weak_from_this()));

    layerPopUpButton_ = PopUpButtonUIObject::create();
    pagesPopUpButton_ = PopUpButtonUIObject::create();
    quantizationPopUpButton_ = PopUpButtonUIObject::create();
    quantizedTriggerButton_ = ButtonUIObject::create();
    playNextButton_ = ButtonUIObject::create();
    playPrevButton_ = ButtonUIObject::create();
    playRandButton_ = ButtonUIObject::create();

    const std::weak_ptr<MediaBrowserTriggerViewModel> weak = weak_from_this();
    layerPopUpButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto m = weak.lock())
            m->layerMenuUsed();
    });
    pagesPopUpButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        const auto m = weak.lock();
        if (!m || m->deleted())
            return;
        if (const auto item = m->pageItemForPageNamed(m->pagesPopUpButton_->titleOfSelectedItem()))
            if (const PLFilePtr page = item->page()) {
                m->setCurrentDirectoryFile(page);
                if (const auto p = m->plugin())
                    p->pagesUpdateSelectionToPage();
            }
    });
    quantizationPopUpButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto m = weak.lock())
            m->quantizationMenuUsed();
    });
    // Buttons act on their press only, so a click is one step. A momentary button fires on its
    // press alone and keeps no value; a toggle fires both ways and holds the new value.
    const auto onPress = [weak](std::shared_ptr<ButtonUIObject> MediaBrowserTriggerViewModel::*button,
                                void (MediaBrowserTriggerViewModel::*used)()) {
        return [weak, button, used](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            const auto m = weak.lock();
            const auto& b = m ? m.get()->*button : nullptr;
            if (b && (b->buttonType() != 1 || b->boolValue()))
                (m.get()->*used)();
        };
    };
    quantizedTriggerButton_->setAction(onPress(&MediaBrowserTriggerViewModel::quantizedTriggerButton_,
                                               &MediaBrowserTriggerViewModel::quantizedTriggerButtonUsed));
    playNextButton_->setAction(onPress(&MediaBrowserTriggerViewModel::playNextButton_,
                                       &MediaBrowserTriggerViewModel::playNextButtonUsed));
    playPrevButton_->setAction(onPress(&MediaBrowserTriggerViewModel::playPrevButton_,
                                       &MediaBrowserTriggerViewModel::playPrevButtonUsed));
    playRandButton_->setAction(onPress(&MediaBrowserTriggerViewModel::playRandButton_,
                                       &MediaBrowserTriggerViewModel::playRandButtonUsed));

    NotificationCenter& nc = NotificationCenter::defaultCenter();
    observers_.emplace_back(nc.addObserver(QStringLiteral("PLMIDIUseNaturalNoteNamesFlagChangedNotification"), nullptr,
                                           [weak](const PLNotification&) {
                                               if (const auto m = weak.lock())
                                                   m->naturalNoteNamesChangedNotification();
                                           }));
}

void MediaBrowserTriggerViewModel::observe()
{
    const std::weak_ptr<MediaBrowserTriggerViewModel> weak = weak_from_this();
    NotificationCenter& nc = NotificationCenter::defaultCenter();
    const auto add = [&](const QString& name, std::function<void(MediaBrowserTriggerViewModel&, const PLNotification&)> fn) {
        observers_.emplace_back(nc.addObserver(name, nullptr, [weak, fn](const PLNotification& n) {
            if (const auto m = weak.lock())
                fn(*m, n);
        }));
    };
    add(QStringLiteral("HardwareLearnFlagChangedNotification"), [](MediaBrowserTriggerViewModel& m, const PLNotification&) {
        if (!m.deleted())
            m.requestRedraw();
    });
    add(QStringLiteral("CanvasLayersChangedNotification"),
        [](MediaBrowserTriggerViewModel& m, const PLNotification& n) { m.layersChangedNotification(n.userInfo); });
    add(LayerPrepareToBeDeletedNotification,
        [](MediaBrowserTriggerViewModel& m, const PLNotification& n) { m.layerPrepareToBeDeletedNotification(n.object); });
    add(PLFileEjectedNotification,
        [](MediaBrowserTriggerViewModel& m, const PLNotification& n) { m.fileEjectedNotification(n.object); });
    add(QStringLiteral("PLMovieEndedNotification"),
        [](MediaBrowserTriggerViewModel& m, const PLNotification& n) { m.movieEndedNotification(n.userInfo); });
    add(LayerTriggerNotification,
        [](MediaBrowserTriggerViewModel& m, const PLNotification& n) { m.layerTriggeredNotification(n.object); });
    add(QStringLiteral("PresetStartNotification"),
        [](MediaBrowserTriggerViewModel& m, const PLNotification&) { m.presetStartNotification(); });
    add(QStringLiteral("PresetDoneNotification"),
        [](MediaBrowserTriggerViewModel& m, const PLNotification&) { m.presetDoneNotification(); });
}

void MediaBrowserTriggerViewModel::awakeFromNib()
{
    if (deleted() || isAwake_.load())
        return;
    updateLayerItems();
    updatePageItems();
    needsReloadData_.store(true);
    quantizationPopUpButton_->removeAllItems();
    for (const QString& title : quantizationModeTitles())
        quantizationPopUpButton_->addItemWithTitle(title);
    quantizationPopUpButton_->selectItemAtIndex(0, true);
    observe();
    reloadData();
    isAwake_.store(true);
}

void MediaBrowserTriggerViewModel::prepareToBeDeleted()
{
    if (tornDown_.exchange(true))
        return;
    observers_.clear();
    inspected_.store(false);
    setCurrentLayer(std::shared_ptr<MBLayerTarget>());

    PLFilePtr pageList;
    PLFileArray sources;
    {
        std::lock_guard g(linkLock_);
        pageList = std::move(pageController_);
        sources = builtInSources_;
        sources << favorites_ << recentFiles_ << recentPlaces_;
        builtInSources_.clear();
        favorites_.reset();
        recentFiles_.reset();
        recentPlaces_.reset();
    }
    sources << pageList;
    for (const PLFilePtr& f : sources)
        if (f)
            f->removeDelegate(this, false);

    // The bin's branch of the address space goes with it (the triggered-index nodes among it).
    if (const QString component = MBTriggerRows::nodeComponentForPluginName(pluginName()); !component.isEmpty())
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QLatin1Char('/') + component);
    if (rows_)
        rows_->prepareToBeDeleted();
    for (const auto& b : {playNextButton_, playPrevButton_, playRandButton_})
        if (b)
            b->prepareToBeDeleted();
    for (const auto& p : {quantizationPopUpButton_, layerPopUpButton_, pagesPopUpButton_})
        if (p)
            p->prepareToBeDeleted();
    if (quantizedTriggerButton_)
        quantizedTriggerButton_->prepareToBeDeleted();

    deleted_.store(true);
    setCurrentDirectoryFile(nullptr);
}

// ---- links

void MediaBrowserTriggerViewModel::setDelegate(std::weak_ptr<Delegate> delegate)
{
    std::lock_guard g(linkLock_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<MediaBrowserTriggerViewModelDelegate> MediaBrowserTriggerViewModel::delegate() const
{
    std::lock_guard g(linkLock_);
    return delegate_.lock();
}

void MediaBrowserTriggerViewModel::setPlugin(std::weak_ptr<Plugin> plugin)
{
    std::lock_guard g(linkLock_);
    plugin_ = std::move(plugin);
}

std::shared_ptr<MediaBrowserTriggerViewModelPlugin> MediaBrowserTriggerViewModel::plugin() const
{
    std::lock_guard g(linkLock_);
    return plugin_.lock();
}

void MediaBrowserTriggerViewModel::setLayerTargets(std::shared_ptr<MBLayerTargets> targets)
{
    std::lock_guard g(linkLock_);
    layerTargets_ = std::move(targets);
}

std::shared_ptr<MBLayerTargets> MediaBrowserTriggerViewModel::layerTargets() const
{
    std::lock_guard g(linkLock_);
    return layerTargets_;
}

// ---- fields

void MediaBrowserTriggerViewModel::setColumns(qint32 columns)
{
    if (deleted())
        return;
    // loadFiles needs whole rows; a smaller count from a snapshot or an inspector means one.
    columns = std::max<qint32>(columns, 1);
    const qint32 old = columns_.exchange(columns);
    if (!autoSize()) {
        if (const auto d = delegate())
            d->resizeViewOnMain();
        requestRedraw();
    }
    const PLFilePtr cur = currentDirectoryFile();
    if (cur && cur->type() != PLFile::typeMediaPage && old != columns)
        if (const auto p = plugin())
            p->pagesSelectionDidChange();
}

QSizeF MediaBrowserTriggerViewModel::cellSize() const
{
    std::lock_guard g(sizeLock_);
    return cellSize_;
}

void MediaBrowserTriggerViewModel::setCellSize(const QSizeF& size)
{
    std::lock_guard g(sizeLock_);
    cellSize_ = size;
}

void MediaBrowserTriggerViewModel::setIconAspectRatio(double ratio)
{
    if (deleted() || !std::isfinite(ratio) || ratio <= 0.0)
        return;
    iconAspectRatio_.store(ratio);
    if (const auto d = delegate())
        d->resizeViewOnMain();
    requestRedraw();
}

void MediaBrowserTriggerViewModel::naturalNoteNamesChangedNotification()
{
    const UserDefaults& d = UserDefaults::standardUserDefaults();
    if (!d.hasKey(QStringLiteral("PLMIDIUseNaturalNoteNamesFlag")))
        return;
    useNaturalNoteNames_.store(d.boolForKey(QStringLiteral("PLMIDIUseNaturalNoteNamesFlag")));
    requestRedraw();
}

void MediaBrowserTriggerViewModel::setPreloadFiles(bool on)
{
    if (deleted())
        return;
    preloadFiles_.store(on);
    const PLFilePtr cur = currentDirectoryFile();
    if (cur && !presetLoading() && !snapshotLoading())
        cur->updateStatus();
}

void MediaBrowserTriggerViewModel::setInspected(bool on)
{
    inspected_.store(on);
    requestRedraw();
    if (!on && rows_) {
        rows_->inspectNavReceiverAtIndex(MBTriggerRows::kNotFound);
        rows_->inspectRowReceiverAtIndex(MBTriggerRows::kNotFound);
        rows_->inspectSenderAtIndex(MBTriggerRows::kNotFound);
    }
}

PLFilePredicate MediaBrowserTriggerViewModel::filterPredicate() const
{
    std::lock_guard g(filterLock_);
    return filterPredicate_;
}

void MediaBrowserTriggerViewModel::setFilterPredicate(PLFilePredicate predicate)
{
    std::lock_guard g(filterLock_);
    filterPredicate_ = std::move(predicate);
}

QList<PLFilePtr> MediaBrowserTriggerViewModel::sortedFilterArrayCopy() const
{
    return sortedFilterArray_.lockCreateArrayCopy();
}

QList<qint64> MediaBrowserTriggerViewModel::lineBreaksArray() const
{
    return lineBreaksArray_.lockCreateArrayCopy();
}

QList<PLFilePtr> MediaBrowserTriggerViewModel::recentlyTriggeredFiles() const
{
    return recentlyTriggeredFiles_.lockCreateArrayCopy();
}

// ---- menu sources

void MediaBrowserTriggerViewModel::setMenuSource(PLFilePtr& slot, const PLFilePtr& file)
{
    if (deleted())
        return;
    PLFilePtr old;
    {
        std::lock_guard g(linkLock_);
        if (slot == file)
            return;
        old = std::exchange(slot, file);
    }
    if (old)
        old->removeDelegate(this, false);
    if (file)
        file->addDelegate(shared_from_this(), false);
}

PLFilePtr MediaBrowserTriggerViewModel::favorites() const
{
    std::lock_guard g(linkLock_);
    return favorites_;
}

void MediaBrowserTriggerViewModel::setFavorites(const PLFilePtr& file)
{
    setMenuSource(favorites_, file);
}

PLFilePtr MediaBrowserTriggerViewModel::recentFiles() const
{
    std::lock_guard g(linkLock_);
    return recentFiles_;
}

void MediaBrowserTriggerViewModel::setRecentFiles(const PLFilePtr& file)
{
    setMenuSource(recentFiles_, file);
}

PLFilePtr MediaBrowserTriggerViewModel::recentPlaces() const
{
    std::lock_guard g(linkLock_);
    return recentPlaces_;
}

void MediaBrowserTriggerViewModel::setRecentPlaces(const PLFilePtr& file)
{
    setMenuSource(recentPlaces_, file);
}

PLFileArray MediaBrowserTriggerViewModel::builtInSources() const
{
    std::lock_guard g(linkLock_);
    return builtInSources_;
}

void MediaBrowserTriggerViewModel::setBuiltInSources(const PLFileArray& files)
{
    if (deleted())
        return;
    PLFileArray old;
    {
        std::lock_guard g(linkLock_);
        old = std::exchange(builtInSources_, files);
    }
    for (const PLFilePtr& f : old)
        if (f)
            f->removeDelegate(this, false);
    for (const PLFilePtr& f : files)
        if (f)
            f->addDelegate(shared_from_this(), false);
}

// ---- snapshot

QVariantMap MediaBrowserTriggerViewModel::createSnapshot() const
{
    QVariantMap snap;
    snap.insert(QStringLiteral("quantizationPopUpButton"), quantizationPopUpButton_->createSnapshot());
    snap.insert(QStringLiteral("quantizedTriggerButton"), quantizedTriggerButton_->createSnapshot());
    snap.insert(QStringLiteral("voiceMode"), voiceMode());
    snap.insert(QStringLiteral("stopOnNoteOff"), stopOnNoteOff());
    snap.insert(QStringLiteral("ejectOnEmptyClip"), ejectOnEmptyClip());
    snap.insert(QStringLiteral("skipClipsOnOtherLayers"), skipClipsOnOtherLayers());
    snap.insert(QStringLiteral("preloadFiles"), preloadFiles());
    if (ignoreReceiversIfNotVisible())
        snap.insert(QStringLiteral("NoRcrNoVis"), true);
    snap.insert(QStringLiteral("iconAspectRatio"), QVariant::fromValue(static_cast<float>(iconAspectRatio())));
    QVariantList layers;
    for (const auto& item : layersArray_.lockCreateArrayCopy())
        layers.append(item->createSnapshot());
    snap.insert(QStringLiteral("layersArray"), layers);
    snap.insert(QStringLiteral("autoAddLayers"), autoAddLayers());
    QVariantList pages;
    for (const auto& item : pagesArray_.lockCreateArrayCopy())
        pages.append(item->createSnapshot());
    snap.insert(QStringLiteral("pagesArray"), pages);
    snap.insert(QStringLiteral("autoAddPages"), autoAddPages());
    if (const PLFilePtr cur = currentDirectoryFile())
        snap.insert(QStringLiteral("currentDirectoryFileID"), cur->uniqueFileID());
    snap.insert(QStringLiteral("playNextButton"), playNextButton_->createSnapshot());
    snap.insert(QStringLiteral("playPrevButton"), playPrevButton_->createSnapshot());
    snap.insert(QStringLiteral("playRandButton"), playRandButton_->createSnapshot());
    rows_->addSnapshotKeys(snap);
    snap.insert(QStringLiteral("autoSize"), autoSize());
    snap.insert(QStringLiteral("displayMode"), displayMode());
    snap.insert(QStringLiteral("columns"), columns());
    snap.insert(QStringLiteral("drawReceiverTitles"), drawReceiverTitles());
    return snap;
}

void MediaBrowserTriggerViewModel::loadSnapshot(const QVariantMap& s)
{
    if (s.isEmpty() || deleted())
        return;
    snapshotLoading_.store(true);
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false); }
    } done{snapshotLoading_};

    const auto boolean = [&](const char* key) { return PLSnapshotValue::boolean(s.value(QString::fromLatin1(key))); };
    const auto int32 = [&](const char* key) {
        return PLSnapshotValue::integer(s.value(QString::fromLatin1(key)), std::numeric_limits<qint32>::min(),
                                        std::numeric_limits<qint32>::max());
    };
    const auto map = [&](const char* key) -> std::optional<QVariantMap> {
        const QVariant v = s.value(QString::fromLatin1(key));
        if (v.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return v.toMap();
    };

    if (const auto v = boolean("autoAddLayers"))
        setAutoAddLayers(*v);
    if (const auto v = boolean("autoAddPages"))
        setAutoAddPages(*v);
    if (const auto v = PLSnapshotValue::number(s.value(QStringLiteral("iconAspectRatio"))))
        setIconAspectRatio(*v);
    setIgnoreReceiversIfNotVisible(boolean("NoRcrNoVis").value_or(false));

    const QVariant layers = s.value(QStringLiteral("layersArray"));
    if (layers.typeId() == QMetaType::QVariantList) {
        updateLayerItems();
        layersArray_.lockReplaceWithObjectsFromArray(reorderedBySnapshot<MBLayerItem>(
            layersArray_.lockCreateArrayCopy(), layers.toList(), [](const QVariantMap& e) {
                const auto name = PLSnapshotValue::string(e.value(QStringLiteral("itemName")));
                if (name && !name->isEmpty())
                    return *name;
                return PLSnapshotValue::string(e.value(QStringLiteral("layerName"))).value_or(QString());
            }));
        updateLayerMenu();
    }

    const QVariant pages = s.value(QStringLiteral("pagesArray"));
    if (pages.typeId() == QMetaType::QVariantList) {
        updatePageItemsNow();
        const PLFilePtr pageList = pageController();
        pagesArray_.lockReplaceWithObjectsFromArray(reorderedBySnapshot<MBPageItem>(
            pagesArray_.lockCreateArrayCopy(), pages.toList(), [pageList](const QVariantMap& e) {
                if (const auto id = PLSnapshotValue::integer(e.value(QStringLiteral("uniqueID"))); id && pageList)
                    if (const PLFilePtr page = pageList->fileForUniqueID(*id); page && page->type() == PLFile::typeMediaPage)
                        return page->fileName();
                return PLSnapshotValue::string(e.value(QStringLiteral("itemName"))).value_or(QString());
            }));
        updatePageMenu();
    }

    if (const auto id = PLSnapshotValue::integer(s.value(QStringLiteral("currentDirectoryFileID")))) {
        const PLFilePtr pageList = pageListForUpdate();
        if (const PLFilePtr page = pageList ? pageList->fileForUniqueID(*id) : nullptr;
            page && page->type() == PLFile::typeMediaPage)
            setCurrentDirectoryFile(page);
    }

    if (const auto v = map("quantizationPopUpButton"))
        quantizationPopUpButton_->loadSnapshot(*v, true);
    if (const auto v = map("quantizedTriggerButton"))
        quantizedTriggerButton_->loadSnapshot(*v, false);

    if (const auto v = int32("voiceMode"))
        setVoiceMode(static_cast<qint32>(*v));
    if (const auto v = boolean("stopOnNoteOff"))
        setStopOnNoteOff(*v);
    if (const auto v = boolean("ejectOnEmptyClip"))
        setEjectOnEmptyClip(*v);
    if (const auto v = boolean("skipClipsOnOtherLayers"))
        setSkipClipsOnOtherLayers(*v);

    if (const auto v = map("playNextButton"))
        playNextButton_->loadSnapshot(*v, false);
    if (const auto v = map("playPrevButton"))
        playPrevButton_->loadSnapshot(*v, false);
    if (const auto v = map("playRandButton"))
        playRandButton_->loadSnapshot(*v, false);

    if (const auto v = boolean("autoSize"))
        setAutoSize(*v);
    if (const auto v = int32("displayMode"))
        setDisplayMode(static_cast<qint32>(*v));
    if (const auto v = int32("columns"))
        setColumns(static_cast<qint32>(*v));
    if (const auto v = boolean("drawReceiverTitles"))
        setDrawReceiverTitles(*v);

    rows_->loadSnapshotKeys(s);
    rows_->setStatesNeedRefresh();
    requestRedraw();

    if (const auto v = boolean("preloadFiles"))
        setPreloadFiles(*v);
}

void MediaBrowserTriggerViewModel::setUIItemDescription(const QString& d)
{
    for (const auto& b : {playNextButton_, playPrevButton_, playRandButton_, quantizedTriggerButton_})
        b->setUIItemDescription(d);
    pagesPopUpButton_->setUIItemDescription(QStringLiteral("%1 Pages").arg(d));
    layerPopUpButton_->setUIItemDescription(QStringLiteral("%1 Layer").arg(d));
    quantizationPopUpButton_->setUIItemDescription(QStringLiteral("%1 Quantization").arg(d));
    rows_->setUIItemDescription(d);
}

void MediaBrowserTriggerViewModel::reloadData()
{
    if (deleted())
        return;
    {
        std::lock_guard g(lock_);
        if (const auto d = delegate())
            d->clearCellsAndSelection();
        PLFileArray visible;
        if (const PLFilePtr cur = currentDirectoryFile_.lock()) {
            const PLFilePredicate filter = cur->type() == PLFile::typeMediaPage ? filterPredicate() : PLFilePredicate();
            visible = cur->filteredContentsUsingPredicate(filter);
        }
        sortedFilterArray_.lockReplaceWithObjectsFromArray(visible);
    }
    setSpritesNeedUpdate();
    rows_->setStatesNeedRefresh();
    requestRedraw();
    needsReloadData_.store(false);
}

void MediaBrowserTriggerViewModel::prepareDataSources()
{
    if (!deleted())
        rows_->prepareDataSources(pluginName());
}

// ---- the trigger road

bool MediaBrowserTriggerViewModel::triggerLogging()
{
    return gTriggerLogging.load();
}

void MediaBrowserTriggerViewModel::setTriggerLogging(bool on)
{
    gTriggerLogging.store(on);
}

void MediaBrowserTriggerViewModel::triggerFileAtIndex(qint32 index, bool retrigger)
{
    const PLFilePtr cur = currentDirectoryFile();
    if (!cur || index < 0 || index >= cur->contentsCount())
        return;
    if (const PLFilePtr file = cur->fileAtIndex(index))
        triggerFile(file, retrigger, QString(), QString());
}

void MediaBrowserTriggerViewModel::triggerFile(const PLFilePtr& file)
{
    if (deleted())
        return;
    triggerFile(file, true, QString(), QString());
}

void MediaBrowserTriggerViewModel::handOver(const std::shared_ptr<MBLayerItem>& item,
                                            const std::shared_ptr<MBLayerTarget>& layer, const PLFilePtr& file,
                                            bool retrigger)
{
    item->setWaitingForTrigger(false);
    if (file)
        layer->loadFile(file, retrigger);
    else
        layer->ejectButtonUsed();
}

void MediaBrowserTriggerViewModel::ejectOrCancel(const std::shared_ptr<MBLayerItem>& item,
                                                 const std::shared_ptr<MBLayerTarget>& layer)
{
    if (item->waitingForTrigger())
        item->setWaitingForTrigger(false);
    else
        layer->ejectButtonUsed();
}

void MediaBrowserTriggerViewModel::triggerFile(const PLFilePtr& file, bool retrigger, const QString& eventPath,
                                               const QString& layerName)
{
    if (deleted())
        return;
    if (triggerLogging())
        PLLog("%s - '%s', '%s', '%s'", "MediaBrowserTriggerViewModel::triggerFile", qUtf8Printable(eventPath),
              qUtf8Printable(layerName), qUtf8Printable(layerPopUpButton_->description()));
    if (voiceMode() == 2)
        updateCurrentLayerToNextAvailable();

    std::shared_ptr<MBLayerItem> item;
    std::shared_ptr<MBLayerTarget> layer;
    if (!layerName.isEmpty()) {
        item = layerItemForLayerName(layerName);
        if (const auto targets = layerTargets())
            layer = targets->findLayerNamed(layerName);
    }
    if (!item || !layer) {
        layer = currentLayer();
        item = layer ? layerItemForLayerName(layer->layerName()) : nullptr;
    }
    if (triggerLogging())
        PLLog("\t\tlayerItem is %s, targetLayer is %s", qUtf8Printable(item ? item->description() : QStringLiteral("nil")),
              qUtf8Printable(layer ? layer->layerName() : QStringLiteral("nil")));

    if (item && layer) {
        item->setFilePath(file ? file->filePath() : QString());
        item->setEventPath(file ? eventPath : QString());
        switch (const qint32 mode = quantizationMode()) {
        case 0:
            handOver(item, layer, file, retrigger);
            item->setFilePath(QString());
            break;
        case 1:
        case 5:
        case 6:
            if (file)
                item->setWaitingForTrigger(true);
            else
                ejectOrCancel(item, layer);
            break;
        case 2:
        case 3:
        case 4:
            if (layer->duration() == -1.0)
                handOver(item, layer, file, retrigger);
            else if (!file)
                ejectOrCancel(item, layer);
            else if (mode == 2 && layer->timeRemaining() < 0.001)
                handOver(item, layer, file, retrigger);
            else
                item->setWaitingForTrigger(true);
            break;
        default:
            break;
        }
    }

    addToRandomBag(file);
    if (file)
        rows_->outputTriggerToSendersForFile(file);
    if (voiceMode() == 1)
        cycleToNextLayer();
}

void MediaBrowserTriggerViewModel::addToRandomBag(const PLFilePtr& file)
{
    const PLFilePtr cur = currentDirectoryFile();
    const qint64 clips = cur ? cur->nonEmptyContentsCount() : 0;
    auto g = recentlyTriggeredFiles_.writeGuard();
    QList<PLFilePtr>& bag = recentlyTriggeredFiles_.array();
    if (clips - 1 == bag.size())
        bag.clear();
    if (file && indexOfIdentical(bag, file.get()) < 0)
        bag.append(file);
}

PLFilePtr MediaBrowserTriggerViewModel::clipForPath(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    // The shown clips first, so a parked clip is the very node that was triggered.
    PLFileArray candidates = sortedFilterArrayCopy();
    candidates += currentPageClips();
    for (const PLFilePtr& f : candidates)
        if (f && f->filePath() == path)
            return f;
    return PLFileManager::defaultManager()->fileAtPath(path);
}

bool MediaBrowserTriggerViewModel::triggerFilesInQueueOnLayerNamed(const QString& layerName)
{
    bool handed = false;
    const auto targets = layerTargets();
    for (const auto& item : layersArray_.lockCreateArrayCopy()) {
        if (!item->active() || !item->waitingForTrigger())
            continue;
        const QString path = item->filePath();
        if (path.isEmpty() || (!layerName.isEmpty() && item->itemName() != layerName))
            continue;
        item->setWaitingForTrigger(false);
        const PLFilePtr file = clipForPath(path);
        const auto layer = targets ? targets->findLayerNamed(item->itemName()) : nullptr;
        if (file && layer) {
            layer->loadFile(file, true);
            item->setFilePath(QString());
            handed = true;
        }
    }
    requestRedraw();
    return handed;
}

void MediaBrowserTriggerViewModel::triggerNextOnLayer(const std::shared_ptr<MBLayerTarget>& layer, bool skipOtherLayers)
{
    const PLFilePtr cur = currentDirectoryFile();
    if (!cur || !layer || deleted())
        return;
    const PLFileArray clips = cur->nonEmptyContents();
    const qsizetype n = clips.size();
    if (n == 0)
        return;
    PLFilePtr ref;
    if (const auto item = layerItemForLayerName(layer->layerName()))
        ref = clipForPath(item->filePath());
    if (!ref)
        ref = layer->settledFile();
    if (!ref && layer->busy())
        return;
    triggerFile(MBTriggerSequence::next(clips, ref, cur, skipOtherLayers), true, QString(), layer->layerName());
    requestRedraw();
}

void MediaBrowserTriggerViewModel::triggerPrevOnLayer(const std::shared_ptr<MBLayerTarget>& layer, bool skipOtherLayers)
{
    const PLFilePtr cur = currentDirectoryFile();
    if (!cur || !layer || deleted())
        return;
    const PLFileArray clips = cur->nonEmptyContents();
    const qsizetype n = clips.size();
    if (n == 0)
        return;
    PLFilePtr current;
    if (const auto item = layerItemForLayerName(layer->layerName()))
        current = clipForPath(item->filePath());
    if (!current)
        current = layer->settledFile();
    triggerFile(MBTriggerSequence::previous(clips, current, cur, skipOtherLayers), true, QString(), QString());
    requestRedraw();
}

void MediaBrowserTriggerViewModel::triggerRandOnLayer(const std::shared_ptr<MBLayerTarget>& layer)
{
    if (!layer || deleted())
        return;
    const PLFilePtr cur = currentDirectoryFile();
    const PLFileArray clips = cur ? cur->nonEmptyContents() : PLFileArray();
    const PLFilePtr settled = layer->settledFile();
    const bool settledOnPage = settled && settled->parent() == cur;
    if (!settled && layer->busy())
        return;
    const PLFileArray recent = recentlyTriggeredFiles_.lockCreateArrayCopy();
    if (clips.size() == recent.size() + 1)
        recentlyTriggeredFiles_.lockRemoveAllObjects();
    const PLFileArray bag = MBTriggerSequence::randomCandidates(clips, settledOnPage ? settled : nullptr, recent);
    if (bag.isEmpty())
        return;
    const qsizetype i = static_cast<qsizetype>(QRandomGenerator::global()->bounded(static_cast<quint32>(bag.size())));
    triggerFile(bag.at(i), true, QString(), layer->layerName());
    requestRedraw();
}

void MediaBrowserTriggerViewModel::ejectLayersWithEventPath(const QString& eventPath)
{
    if (deleted())
        return;
    const auto targets = layerTargets();
    for (const auto& item : layersArray_.lockCreateArrayCopy()) {
        if (!item->active())
            continue;
        if (!eventPath.isEmpty()) {
            const QString own = item->eventPath();
            if (own.isEmpty() || own != eventPath)
                continue;
        }
        if (item->waitingForTrigger()) {
            item->setWaitingForTrigger(false);
        } else if (const auto layer = targets ? targets->findLayerNamed(item->itemName()) : nullptr) {
            if (layer->settledFile())
                layer->ejectButtonUsed();
        }
        item->setFilePath(QString());
        item->setEventPath(QString());
    }
    requestRedraw();
}

void MediaBrowserTriggerViewModel::selectLayerTitle(const QString& title)
{
    layerPopUpButton_->selectItemWithTitle(title, true);
    // Selecting the title already chosen fires no action; the current layer follows it anyway.
    if (currentLayerName() != title)
        layerMenuUsed();
}

void MediaBrowserTriggerViewModel::selectFirstLayerItem()
{
    if (layerPopUpButton_->numberOfItems() > 0) {
        layerPopUpButton_->selectItemAtIndex(0, true);
        if (currentLayerName() != layerPopUpButton_->titleOfSelectedItem())
            layerMenuUsed();
    }
}

void MediaBrowserTriggerViewModel::cycleToNextLayer()
{
    const auto cur = currentLayer();
    if (!cur) {
        selectFirstLayerItem();
        return;
    }
    const auto items = layersArray_.lockCreateArrayCopy();
    const QString name = cur->layerName();
    qsizetype at = -1;
    for (qsizetype i = 0; i < items.size() && at < 0; ++i)
        if (items.at(i)->itemName() == name)
            at = i;
    for (qsizetype i = at + 1; i < items.size(); ++i)
        if (items.at(i)->active()) {
            selectLayerTitle(items.at(i)->itemName());
            return;
        }
    selectFirstLayerItem();
}

void MediaBrowserTriggerViewModel::updateCurrentLayerToNextAvailable()
{
    const auto targets = layerTargets();
    for (const auto& item : layersArray_.lockCreateArrayCopy()) {
        if (!item->active() || item->waitingForTrigger())
            continue;
        const auto layer = targets ? targets->findLayerNamed(item->itemName()) : nullptr;
        if (!layer || !layer->settledFile()) {
            selectLayerTitle(item->itemName());
            return;
        }
    }
    cycleToNextLayer();
}

void MediaBrowserTriggerViewModel::movieEndedNotification(const QVariantMap& userInfo)
{
    const qint32 mode = quantizationMode();
    if (deleted() || mode < 2 || mode > 4)
        return;
    const auto name = PLSnapshotValue::string(userInfo.value(QStringLiteral("layerName")));
    if (!name || name->isEmpty())
        return;
    const auto item = layerItemForLayerName(*name);
    const bool parked = item && item->active() && item->waitingForTrigger() && !item->filePath().isEmpty();
    triggerFilesInQueueOnLayerNamed(*name);
    if (mode == 2 || parked)
        return;
    const auto cur = currentLayer();
    if (!cur || cur->layerName() != *name)
        return;
    if (mode == 3)
        triggerNextOnLayer(cur, skipClipsOnOtherLayers());
    else
        triggerRandOnLayer(cur);
    triggerFilesInQueueOnLayerNamed(*name);
}

void MediaBrowserTriggerViewModel::fileEjectedNotification(const void* file)
{
    if (deleted() || !file)
        return;
    for (const PLFilePtr& f : sortedFilterArrayCopy())
        if (f.get() == file) {
            rows_->updateDirtyStateForFile(f);
            requestRedraw();
            return;
        }
}

void MediaBrowserTriggerViewModel::layerTriggeredNotification(const void* layerObject)
{
    if (deleted() || !layerObject)
        return;
    const auto targets = layerTargets();
    if (!targets)
        return;
    std::shared_ptr<MBLayerTarget> layer;
    for (const auto& item : layersArray_.lockCreateArrayCopy())
        if (const auto t = targets->findLayerNamed(item->itemName()); t && t->identity() == layerObject) {
            layer = t;
            break;
        }
    if (const PLFilePtr settled = layer ? layer->settledFile() : nullptr)
        if (isVisibleClip(settled.get())) {
            rows_->updateDirtyStateForFile(settled);
            requestRedraw();
        }
    const std::weak_ptr<MediaBrowserTriggerViewModel> weak = weak_from_this();
    runOnMain([weak] {
        if (const auto m = weak.lock())
            if (const auto p = m->plugin())
                p->pagesRedraw();
    }, true);
}

void MediaBrowserTriggerViewModel::presetStartNotification()
{
    presetLoading_.store(true);
}

void MediaBrowserTriggerViewModel::presetDoneNotification()
{
    presetLoading_.store(false);
    if (deleted())
        return;
    if (const PLFilePtr cur = currentDirectoryFile())
        cur->updateStatus();
    updatePageMenu();
    if (const auto p = plugin())
        p->pagesUpdateSelectionToPage();
    updateLayerMenu();
    if (const auto d = delegate())
        d->menuSourceChangedOnMain(Delegate::MenuSource::sources);
}

// ---- layer entries and the current layer

std::shared_ptr<MBLayerTarget> MediaBrowserTriggerViewModel::currentLayer() const
{
    std::lock_guard g(linkLock_);
    return currentLayer_;
}

void MediaBrowserTriggerViewModel::setCurrentLayer(const std::shared_ptr<MBLayerTarget>& layer)
{
    std::shared_ptr<MBLayerTarget> old;
    {
        std::lock_guard g(linkLock_);
        old = std::exchange(currentLayer_, layer);
    }
}

void MediaBrowserTriggerViewModel::setCurrentLayer(const std::shared_ptr<Layer>& layer)
{
    setCurrentLayer(MBLayerTargets::targetForLayer(layer));
}

QList<std::shared_ptr<MBLayerItem>> MediaBrowserTriggerViewModel::layersArray() const
{
    return layersArray_.lockCreateArrayCopy();
}

void MediaBrowserTriggerViewModel::setLayersArray(const QList<std::shared_ptr<MBLayerItem>>& items)
{
    layersArray_.lockReplaceWithObjectsFromArray(withoutNulls(items));
}

void MediaBrowserTriggerViewModel::updateLayerItems()
{
    if (deleted())
        return;
    const auto targets = layerTargets();
    const QStringList names = targets ? targets->layerNames() : QStringList();
    QList<std::shared_ptr<MBLayerItem>> old = layersArray_.lockCreateArrayCopy();
    QList<std::shared_ptr<MBLayerItem>> fresh;
    for (const QString& name : names) {
        std::shared_ptr<MBLayerItem> item = takeEntryNamed(old, name);
        if (!item) {
            item = MBLayerItem::createWithLayerName(name);
            if (!item)
                continue;
            item->setActive(autoAddLayers());
        }
        fresh.append(item);
    }
    layersArray_.lockReplaceWithObjectsFromArray(fresh);
    if (inspected())
        refreshInspectorTables();
    updateLayerMenu();
}

void MediaBrowserTriggerViewModel::updateLayerMenu()
{
    if (deleted())
        return;
    layerPopUpButton_->updateButtonMenuRepWithContentsOfMenuRep(menuOfActiveEntries(layersArray_));
    if (layerPopUpButton_->indexOfSelectedItem() < 0 && layerPopUpButton_->numberOfItems() > 0)
        layerPopUpButton_->selectItemAtIndex(0, true);
    layerMenuUsed();
}

std::shared_ptr<MBLayerItem> MediaBrowserTriggerViewModel::layerItemForLayerName(const QString& name) const
{
    if (name.isNull())
        return nullptr;
    return firstEntry<MBLayerItem>(layersArray_, [&](const MBLayerItem& i) { return i.itemName() == name; });
}

std::shared_ptr<MBLayerItem> MediaBrowserTriggerViewModel::layerItemForFilePath(const QString& path) const
{
    if (path.isNull())
        return nullptr;
    return firstEntry<MBLayerItem>(layersArray_, [&](const MBLayerItem& i) { return i.filePath() == path; });
}

void MediaBrowserTriggerViewModel::layersChangedNotification(const QVariantMap& userInfo)
{
    if (deleted())
        return;
    const QString oldName = PLSnapshotValue::string(userInfo.value(QStringLiteral("oldLayerName"))).value_or(QString());
    const QString newName = PLSnapshotValue::string(userInfo.value(QStringLiteral("newLayerName"))).value_or(QString());
    if (!oldName.isEmpty() && !newName.isEmpty()) {
        if (const auto item = layerItemForLayerName(oldName))
            item->setItemName(newName);
        for (const auto& row : rows_->triggerRowReceivers())
            if (row && row->layerName() == oldName)
                row->setLayerName(newName);
    }
    if (presetLoading() || snapshotLoading())
        return;
    // The menu rebuild may move the selection off a renamed current layer; it is put back below.
    const auto before = currentLayer();
    updateLayerItems();
    if (before && !newName.isEmpty() && before->layerName() == newName)
        selectLayerTitle(newName);
    if (layerPopUpButton_->indexOfSelectedItem() < 0)
        selectFirstLayerItem();
    else if (!currentLayer())
        layerMenuUsed();
}

void MediaBrowserTriggerViewModel::layerPrepareToBeDeletedNotification(const void* layer)
{
    if (deleted())
        return;
    if (const auto cur = currentLayer(); cur && layer && cur->identity() == layer)
        setCurrentLayer(std::shared_ptr<MBLayerTarget>());
    if (!presetLoading() && !snapshotLoading())
        updateLayerItems();
}

// ---- page entries and the shown container

QList<std::shared_ptr<MBPageItem>> MediaBrowserTriggerViewModel::pagesArray() const
{
    return pagesArray_.lockCreateArrayCopy();
}

void MediaBrowserTriggerViewModel::setPagesArray(const QList<std::shared_ptr<MBPageItem>>& items)
{
    pagesArray_.lockReplaceWithObjectsFromArray(withoutNulls(items));
}

PLFilePtr MediaBrowserTriggerViewModel::pageController() const
{
    std::lock_guard g(linkLock_);
    return pageController_;
}

void MediaBrowserTriggerViewModel::setPageController(const PLFilePtr& pageList)
{
    setMenuSource(pageController_, pageList);
}

PLFilePtr MediaBrowserTriggerViewModel::pageListForUpdate()
{
    if (PLFilePtr pl = pageController())
        return pl;
    if (deleted())
        return nullptr;
    setPageController(PLPageController::defaultController());
    return pageController();
}

void MediaBrowserTriggerViewModel::updatePageItems()
{
    if (deleted())
        return;
    if (!isMainThread()) {
        if (pageItemsReloading_.exchange(true))
            return;
        const std::weak_ptr<MediaBrowserTriggerViewModel> weak = weak_from_this();
        runOnMain([weak] {
            if (const auto m = weak.lock())
                m->updatePageItems();
        });
        return;
    }
    updatePageItemsNow();
}

void MediaBrowserTriggerViewModel::updatePageItemsNow()
{
    if (deleted())
        return;
    pageItemsReloading_.store(false);
    const PLFilePtr pageList = pageListForUpdate();
    QList<std::shared_ptr<MBPageItem>> old = pagesArray_.lockCreateArrayCopy();
    QList<std::shared_ptr<MBPageItem>> fresh;
    for (const PLFilePtr& page : pageList ? pageList->contents() : PLFileArray()) {
        if (!page || page->type() != PLFile::typeMediaPage)
            continue;
        const QString name = page->fileName();
        std::shared_ptr<MBPageItem> item = takeEntryNamed(old, name);
        if (!item) {
            item = MBPageItem::createWithPage(page);
            item->setActive(autoAddPages());
        }
        fresh.append(item);
    }
    pagesArray_.lockReplaceWithObjectsFromArray(fresh);
    updatePageMenu();
    // A bin that shows nothing once its pages are known shows the first one, whichever of the
    // launch's main-thread steps (the pages table, the pop-up) came first.
    if (!fresh.isEmpty() && !currentDirectoryFile() && !presetLoading() && !snapshotLoading())
        if (const auto pages = std::dynamic_pointer_cast<PLPageController>(pageList))
            if (const PLFilePtr first = pages->firstPage()) {
                setCurrentDirectoryFile(first);
                if (currentDirectoryFile()) {
                    updatePageMenu();
                    if (const auto p = plugin())
                        p->pagesUpdateSelectionToPage();
                }
            }
    if (inspected())
        refreshInspectorTables();
}

void MediaBrowserTriggerViewModel::updatePageMenu()
{
    if (deleted())
        return;
    pagesPopUpButton_->updateButtonMenuRepWithContentsOfMenuRep(menuOfActiveEntries(pagesArray_));
    if (const PLFilePtr cur = currentDirectoryFile())
        pagesPopUpButton_->selectItemWithTitle(cur->fileName(), false);
}

std::shared_ptr<MBPageItem> MediaBrowserTriggerViewModel::pageItemForPageNamed(const QString& name) const
{
    if (name.isNull())
        return nullptr;
    return firstEntry<MBPageItem>(pagesArray_, [&](const MBPageItem& i) { return i.itemName() == name; });
}

void MediaBrowserTriggerViewModel::setCurrentDirectoryFile(const PLFilePtr& file)
{
    if (file && deleted())
        return;
    PLFilePtr left;
    PLFilePtr shown;
    bool changed = false;
    {
        std::lock_guard g(lock_);
        const PLFilePtr old = currentDirectoryFile_.lock();
        if (file != old || (!file && currentDirectoryIdentity_.load())) {
            changed = true;
            recentlyTriggeredFiles_.lockRemoveAllObjects();
            // Registered without a status poll, which comes after the lock.
            PLFilePtr cur = file;
            if (cur && !cur->addDelegate(shared_from_this(), false))
                cur = nullptr;
            if (!cur && !deleted())
                if (const auto pageList = std::dynamic_pointer_cast<PLPageController>(pageListForUpdate()))
                    if (PLFilePtr first = pageList->firstPage(); first && first->addDelegate(shared_from_this(), false))
                        cur = first;
            if (cur && !cur->isDirectory()) {
                cur->removeDelegate(this, false);
                cur = nullptr;
            }
            left = old;
            shown = cur;
            currentDirectoryFile_ = cur;
            currentDirectoryIdentity_.store(cur.get());
        }
        rows_->resetTranspose();
    }
    if (changed) {
        if (left && left != shown) {
            left->removeDelegate(this, true);
            PLFileManager::defaultManager()->purgeFile(left);
        }
        if (shown)
            shown->updateStatus();
    }
    if (!deleted())
        reloadDataOnMain();
    rows_->setStatesNeedRefresh();
    requestRedraw();
}

PLFilePtr MediaBrowserTriggerViewModel::currentDirectoryFile() const
{
    if (deleted())
        return nullptr;
    std::lock_guard g(lock_);
    return currentDirectoryFile_.lock();
}

void MediaBrowserTriggerViewModel::loadFiles(const QList<PLFilePtr>& files)
{
    if (deleted())
        return;
    const qsizetype cols = std::max<qint32>(columns(), 1);
    const PLFilePredicate filter = filterPredicate();
    const PLFilePredicate all = [](const PLFilePtr&) { return true; };
    PLFileArray clips;
    QList<qint64> breaks;
    for (const PLFilePtr& f : files) {
        if (!f)
            continue;
        const PLFileArray some = f->recursiveFilteredContentsUsingPredicate(filter ? filter : all, true);
        clips += some;
        const qsizetype r = clips.size() % cols;
        const qsizetype pad = r != 0 ? cols - r : (some.isEmpty() ? cols : 0);
        for (qsizetype i = 0; i < pad; ++i)
            clips.append(PLFileClip::createEmptyClip());
        breaks.append(clips.size());
    }
    lineBreaksArray_.lockReplaceWithObjectsFromArray(breaks);
    const PLFilePtr node = PLFileManager::defaultManager()->fileAtPath(QStringLiteral("%1-Bin").arg(pluginName()),
                                                                       PLFile::typeCollection);
    const auto collection = std::dynamic_pointer_cast<PLFileCollection>(node);
    if (!collection) {
        PLLog("err: %s - no collection for the loaded files", "MediaBrowserTriggerViewModel::loadFiles");
        return;
    }
    collection->setShouldWriteToDisk(false);
    collection->setIsReadOnly(false);
    collection->removeFilesFromArray(collection->contents());
    collection->moveFiles(clips, 0);
    collection->setIsReadOnly(true);
    setCurrentDirectoryFile(collection);
}

// ---- media-library delegate

qint64 MediaBrowserTriggerViewModel::statusForFile(PLFile* file)
{
    if (deleted() || !file || file != currentDirectoryIdentity_.load())
        return 1;
    return preloadFiles() ? 12 : 11;
}

void MediaBrowserTriggerViewModel::fileDidLoad(PLFile* file)
{
    fileDidChange(file);
}

bool MediaBrowserTriggerViewModel::isVisibleClip(const PLFile* file) const
{
    if (!file)
        return false;
    auto g = sortedFilterArray_.readGuard();
    for (const PLFilePtr& f : sortedFilterArray_.array())
        if (f.get() == file)
            return true;
    return false;
}

void MediaBrowserTriggerViewModel::fileDidChange(PLFile* file)
{
    if (!file || deleted() || !isAwake() || presetLoading() || snapshotLoading())
        return;
    // Sorted out against the shown container's identity, so no lock is held across the calls below.
    const PLFilePtr shared = file->sharedFile();
    const auto d = delegate();
    if (file == currentDirectoryIdentity_.load()) {
        needsReloadData_.store(true);
        reloadDataOnMain();
    }
    if (const PLFilePtr pageList = pageController())
        if (file == pageList.get() || (shared && indexOfIdentical(pageList->contents(), file) >= 0))
            updatePageItems();
    const auto within = [&](const PLFilePtr& source) {
        return source && (source.get() == file || (shared && source->parentOfFile(shared)));
    };
    if (d) {
        if (within(recentFiles()))
            d->menuSourceChangedOnMain(Delegate::MenuSource::recentFiles);
        if (within(recentPlaces()))
            d->menuSourceChangedOnMain(Delegate::MenuSource::recentPlaces);
        if (within(favorites()))
            d->menuSourceChangedOnMain(Delegate::MenuSource::favorites);
        bool source = false;
        for (const PLFilePtr& s : builtInSources())
            if (s && (s.get() == file || indexOfIdentical(s->contents(), file) >= 0))
                source = true;
        if (source && !sourcesMenuReloading_.exchange(true))
            d->menuSourceChangedOnMain(Delegate::MenuSource::sources);
    }
    if (shared && isVisibleClip(file)) {
        rows_->updateDirtyStateForFile(shared);
        requestRedraw();
    }
}

void MediaBrowserTriggerViewModel::fileIconDidChange(PLFile* file)
{
    if (deleted() || !isAwake())
        return;
    if (isVisibleClip(file))
        requestRedraw();
}

void MediaBrowserTriggerViewModel::fileWillBeDeleted(PLFile* file)
{
    if (!file || deleted())
        return;
    if (file->type() == PLFile::typeMediaPage)
        for (const auto& item : pagesArray_.lockCreateArrayCopy())
            if (const PLFilePtr page = item->page(); page.get() == file)
                item->setPage(nullptr);
    bool shown = false;
    {
        std::lock_guard g(lock_);
        if (file == currentDirectoryIdentity_.load()) {
            currentDirectoryFile_.reset();
            currentDirectoryIdentity_.store(nullptr);
            shown = true;
        }
    }
    if (shown) {
        setSpritesNeedUpdate();
        needsReloadData_.store(true);
        reloadDataOnMain();
        rows_->resetTranspose();
        requestRedraw();
    }
}

QString MediaBrowserTriggerViewModel::fileDelegateDisplayName(PLFile* file)
{
    (void)file;
    return QString();
}

// ---- search, stepping and trigger controls

void MediaBrowserTriggerViewModel::searchFieldUsed(const QString& text)
{
    if (deleted())
        return;
    setFilterPredicate(filterPredicateForSearchText(text));
    setSpritesNeedUpdate();
    needsReloadData_.store(true);
    const PLFilePtr cur = currentDirectoryFile();
    if (!cur)
        return;
    if (cur->type() == PLFile::typeMediaPage)
        reloadDataOnMain();
    else if (cur->type() == PLFile::typeCollection)
        if (const auto p = plugin())
            p->pagesSelectionDidChange();
}

void MediaBrowserTriggerViewModel::playNextButtonUsed()
{
    triggerNextOnLayer(currentLayer(), skipClipsOnOtherLayers());
}

void MediaBrowserTriggerViewModel::playPrevButtonUsed()
{
    triggerPrevOnLayer(currentLayer(), skipClipsOnOtherLayers());
}

void MediaBrowserTriggerViewModel::playRandButtonUsed()
{
    if (currentDirectoryFile())
        triggerRandOnLayer(currentLayer());
}

void MediaBrowserTriggerViewModel::layerMenuUsed()
{
    const QString title = layerPopUpButton_->titleOfSelectedItem();
    const auto targets = layerTargets();
    setCurrentLayer(title.isEmpty() || !targets ? nullptr : targets->findLayerNamed(title));
    rows_->setStatesNeedRefresh();
    requestRedraw();
}

void MediaBrowserTriggerViewModel::quantizationMenuUsed()
{
    const qint32 previous = quantizationMode();
    const qint64 index = quantizationPopUpButton_->indexOfSelectedItem();
    const qint32 mode = index >= 0 && index < quantizationModeTitles().size() ? static_cast<qint32>(index) : -1;
    setQuantizationMode(mode);
    requestRedraw();
    if ((previous == 5 || previous == 6) && mode == 1)
        quantizedTriggerButton_->loadReceiverSnapArray({BoolNodeReceiver::createGenericValFromInputSnapshot()});
    if (mode == 5 || mode == 6) {
        const auto src = BrowserModelsSeams::clockTriggerSource(mode == 6);
        if (src && !src->isEmpty()) {
            QVariantMap snap = BoolNodeReceiver::createGenericValFromInputSnapshot();
            snap.insert(QStringLiteral("src"), *src);
            quantizedTriggerButton_->loadReceiverSnapArray({snap});
        }
    }
}

void MediaBrowserTriggerViewModel::quantizedTriggerButtonUsed()
{
    if (isQuantizedMode(quantizationMode()))
        triggerFilesInQueueOnLayerNamed(QString());
}

// ---- MBTriggerRowsHost

QString MediaBrowserTriggerViewModel::pluginName() const
{
    const auto p = plugin();
    return p ? p->pluginName() : QString();
}

QString MediaBrowserTriggerViewModel::uiItemDescription() const
{
    const auto p = plugin();
    return p ? p->uiItemDescription() : QString();
}

QList<PLFilePtr> MediaBrowserTriggerViewModel::currentPageClips() const
{
    const PLFilePtr cur = currentDirectoryFile();
    return cur ? cur->contents() : QList<PLFilePtr>();
}

QString MediaBrowserTriggerViewModel::currentLayerName() const
{
    const auto l = currentLayer();
    return l ? l->layerName() : QString();
}

bool MediaBrowserTriggerViewModel::hasVisibleView() const
{
    const auto d = delegate();
    return d && d->hasVisibleView();
}

void MediaBrowserTriggerViewModel::requestRedraw()
{
    if (const auto d = delegate())
        d->requestRedraw();
}

void MediaBrowserTriggerViewModel::setSpritesNeedUpdate()
{
    if (const auto d = delegate())
        d->setSpritesNeedUpdate();
}

void MediaBrowserTriggerViewModel::reloadDataOnMain()
{
    needsReloadData_.store(true);
    if (const auto d = delegate()) {
        d->reloadOnMain();
        return;
    }
    // Without a view the visible clips are still kept current.
    const std::weak_ptr<MediaBrowserTriggerViewModel> weak = weak_from_this();
    runOnMain([weak] {
        if (const auto m = weak.lock())
            m->reloadData();
    });
}

void MediaBrowserTriggerViewModel::setScrollPositionOnMain(double position)
{
    if (const auto d = delegate())
        d->setScrollPositionOnMain(position);
}

void MediaBrowserTriggerViewModel::refreshInspectorTables()
{
    if (const auto d = delegate())
        d->refreshInspectorTables();
}
