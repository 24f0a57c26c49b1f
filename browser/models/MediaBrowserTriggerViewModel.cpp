#include "browser/models/MediaBrowserTriggerViewModel.h"

#include "app/canvas/Canvas.h"
#include "browser/models/BrowserModelsSeams.h"
#include "browser/models/MBGridSnapshot.h"
#include "browser/models/MBTriggerRows.h"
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
#include "ui/controls/additions/CollectionAdditions.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <cmath>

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
    MBTriggerRoad::readLoggingDefault();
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

    for (const PLFilePtr& f : menuSources_.takeAll())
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
    return road_.recentlyTriggeredFiles();
}

// ---- menu sources

void MediaBrowserTriggerViewModel::setMenuSource(MBGridMenuSources::Slot slot, const PLFilePtr& file)
{
    if (deleted())
        return;
    const std::optional<PLFilePtr> old = menuSources_.exchange(slot, file);
    if (!old)
        return;
    if (*old)
        (*old)->removeDelegate(this, false);
    if (file)
        file->addDelegate(shared_from_this(), false);
}

PLFilePtr MediaBrowserTriggerViewModel::favorites() const
{
    return menuSources_.node(MBGridMenuSources::favorites);
}

void MediaBrowserTriggerViewModel::setFavorites(const PLFilePtr& file)
{
    setMenuSource(MBGridMenuSources::favorites, file);
}

PLFilePtr MediaBrowserTriggerViewModel::recentFiles() const
{
    return menuSources_.node(MBGridMenuSources::recentFiles);
}

void MediaBrowserTriggerViewModel::setRecentFiles(const PLFilePtr& file)
{
    setMenuSource(MBGridMenuSources::recentFiles, file);
}

PLFilePtr MediaBrowserTriggerViewModel::recentPlaces() const
{
    return menuSources_.node(MBGridMenuSources::recentPlaces);
}

void MediaBrowserTriggerViewModel::setRecentPlaces(const PLFilePtr& file)
{
    setMenuSource(MBGridMenuSources::recentPlaces, file);
}

PLFileArray MediaBrowserTriggerViewModel::builtInSources() const
{
    return menuSources_.builtInSources();
}

void MediaBrowserTriggerViewModel::setBuiltInSources(const PLFileArray& files)
{
    if (deleted())
        return;
    for (const PLFilePtr& f : menuSources_.exchangeBuiltInSources(files))
        if (f)
            f->removeDelegate(this, false);
    for (const PLFilePtr& f : files)
        if (f)
            f->addDelegate(shared_from_this(), false);
}

// ---- snapshot

QVariantMap MediaBrowserTriggerViewModel::createSnapshot() const
{
    return MBGridSnapshot::create(*this);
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
    MBGridSnapshot::load(*this, s);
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
    return MBTriggerRoad::logging();
}

void MediaBrowserTriggerViewModel::setTriggerLogging(bool on)
{
    MBTriggerRoad::setLogging(on);
}

void MediaBrowserTriggerViewModel::triggerFileAtIndex(qint32 index, bool retrigger)
{
    road_.triggerFileAtIndex(index, retrigger);
}

void MediaBrowserTriggerViewModel::triggerFile(const PLFilePtr& file)
{
    if (deleted())
        return;
    road_.triggerFile(file, true, QString(), QString());
}

void MediaBrowserTriggerViewModel::triggerFile(const PLFilePtr& file, bool retrigger, const QString& eventPath,
                                               const QString& layerName)
{
    road_.triggerFile(file, retrigger, eventPath, layerName);
}

bool MediaBrowserTriggerViewModel::triggerFilesInQueueOnLayerNamed(const QString& layerName)
{
    return road_.triggerFilesInQueueOnLayerNamed(layerName);
}

void MediaBrowserTriggerViewModel::triggerNextOnLayer(const std::shared_ptr<MBLayerTarget>& layer, bool skipOtherLayers)
{
    road_.triggerNextOnLayer(layer, skipOtherLayers);
}

void MediaBrowserTriggerViewModel::triggerPrevOnLayer(const std::shared_ptr<MBLayerTarget>& layer, bool skipOtherLayers)
{
    road_.triggerPrevOnLayer(layer, skipOtherLayers);
}

void MediaBrowserTriggerViewModel::triggerRandOnLayer(const std::shared_ptr<MBLayerTarget>& layer)
{
    road_.triggerRandOnLayer(layer);
}

void MediaBrowserTriggerViewModel::ejectLayersWithEventPath(const QString& eventPath)
{
    road_.ejectLayersWithEventPath(eventPath);
}

void MediaBrowserTriggerViewModel::cycleToNextLayer()
{
    road_.cycleToNextLayer();
}

void MediaBrowserTriggerViewModel::updateCurrentLayerToNextAvailable()
{
    road_.updateCurrentLayerToNextAvailable();
}

void MediaBrowserTriggerViewModel::movieEndedNotification(const QVariantMap& userInfo)
{
    road_.movieEnded(userInfo);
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

QString MediaBrowserTriggerViewModel::layerMenuDescription() const
{
    return layerPopUpButton_->description();
}

void MediaBrowserTriggerViewModel::fileTriggered(const PLFilePtr& file)
{
    rows_->outputTriggerToSendersForFile(file);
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
    for (const auto& item : layers_.copy())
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
    return layers_.copy();
}

void MediaBrowserTriggerViewModel::setLayersArray(const QList<std::shared_ptr<MBLayerItem>>& items)
{
    layers_.replace(items);
}

void MediaBrowserTriggerViewModel::updateLayerItems()
{
    if (deleted())
        return;
    const auto targets = layerTargets();
    const QStringList names = targets ? targets->layerNames() : QStringList();
    layers_.rebuild<QString>(names, [](const QString& name) { return name; },
                             [](const QString& name) { return MBLayerItem::createWithLayerName(name); });
    if (inspected())
        refreshInspectorTables();
    updateLayerMenu();
}

void MediaBrowserTriggerViewModel::updateLayerMenu()
{
    if (deleted())
        return;
    layerPopUpButton_->updateButtonMenuRepWithContentsOfMenuRep(layers_.menuOfActive());
    if (layerPopUpButton_->indexOfSelectedItem() < 0 && layerPopUpButton_->numberOfItems() > 0)
        layerPopUpButton_->selectItemAtIndex(0, true);
    layerMenuUsed();
}

std::shared_ptr<MBLayerItem> MediaBrowserTriggerViewModel::layerItemForLayerName(const QString& name) const
{
    return layers_.named(name);
}

std::shared_ptr<MBLayerItem> MediaBrowserTriggerViewModel::layerItemForFilePath(const QString& path) const
{
    if (path.isNull())
        return nullptr;
    return layers_.first([&](const MBLayerItem& i) { return i.filePath() == path; });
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
    return pages_.copy();
}

void MediaBrowserTriggerViewModel::setPagesArray(const QList<std::shared_ptr<MBPageItem>>& items)
{
    pages_.replace(items);
}

PLFilePtr MediaBrowserTriggerViewModel::pageController() const
{
    return menuSources_.node(MBGridMenuSources::pageList);
}

void MediaBrowserTriggerViewModel::setPageController(const PLFilePtr& pageList)
{
    setMenuSource(MBGridMenuSources::pageList, pageList);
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
    PLFileArray livePages;
    for (const PLFilePtr& page : pageList ? pageList->contents() : PLFileArray())
        if (page && page->type() == PLFile::typeMediaPage)
            livePages.append(page);
    const auto fresh = pages_.rebuild<PLFilePtr>(livePages, [](const PLFilePtr& page) { return page->fileName(); },
                                                 [](const PLFilePtr& page) { return MBPageItem::createWithPage(page); });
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
    pagesPopUpButton_->updateButtonMenuRepWithContentsOfMenuRep(pages_.menuOfActive());
    if (const PLFilePtr cur = currentDirectoryFile())
        pagesPopUpButton_->selectItemWithTitle(cur->fileName(), false);
}

std::shared_ptr<MBPageItem> MediaBrowserTriggerViewModel::pageItemForPageNamed(const QString& name) const
{
    return pages_.named(name);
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
            road_.forgetRecentlyTriggered();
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
        if (file == pageList.get() || (shared && containsIdenticalPtr(pageList->contents(), file)))
            updatePageItems();
    if (d) {
        const MBGridMenuSources::Listing listed = menuSources_.menusListing(file, shared);
        if (listed.recentFiles)
            d->menuSourceChangedOnMain(Delegate::MenuSource::recentFiles);
        if (listed.recentPlaces)
            d->menuSourceChangedOnMain(Delegate::MenuSource::recentPlaces);
        if (listed.favorites)
            d->menuSourceChangedOnMain(Delegate::MenuSource::favorites);
        if (listed.sources && !sourcesMenuReloading_.exchange(true))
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
        for (const auto& item : pages_.copy())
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
    road_.quantizedTrigger();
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
