#include "browser/inspectors/FileInsp.h"

#include "app/canvas/Canvas.h"
#include "app/services/ApplicationSeams.h"
#include "app/canvas/PLFrame.h"
#include "browser/inspectors/FileInspPanel.h"
#include "browser/inspectors/FilesTab.h"
#include "media/players/FilePlayer.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLTextureInterop.h"
#include "platform/gpu/RenderProperties.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXController.h"
#include "ui/builder/FIChainObject.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace {

constexpr const char* kFXChainKey = "FXChain";
constexpr QSize kPreviewSize(320, 180);

QList<PLFilePtr> filesOf(const QList<std::shared_ptr<MirxObject>>& objects)
{
    QList<PLFilePtr> out;
    for (const auto& o : objects)
        if (auto f = std::dynamic_pointer_cast<PLFile>(o))
            out.append(f);
    return out;
}

QSet<const PLFile*> identities(const QList<PLFilePtr>& files)
{
    QSet<const PLFile*> out;
    for (const auto& f : files)
        out.insert(f.get());
    return out;
}

// The attributes every file holds with one value.
QVariantMap agreedAttributes(const QList<PLFilePtr>& files)
{
    if (files.isEmpty())
        return {};
    QVariantMap agreed = files.first()->attributesCopy();
    for (qsizetype i = 1; i < files.size() && !agreed.isEmpty(); ++i) {
        const QVariantMap other = files.at(i)->attributesCopy();
        for (auto it = agreed.begin(); it != agreed.end();)
            it = other.contains(it.key()) && other.value(it.key()) == it.value() ? std::next(it) : agreed.erase(it);
    }
    return agreed;
}

} // namespace

// ---------------------------------------------------------------- class level

std::shared_ptr<FileInspector> FileInspector::mainInstance()
{
    // Lives for the process: files and their class operations may outlive main().
    static const auto* instance = [] {
        auto* p = new std::shared_ptr<FileInspector>(std::make_shared<FileInspector>());
        (*p)->awakeFromNib();
        InspectorChainManager::registerInspectorObject(*p);
        ApplicationSeams::uninspectAll.set(QStringLiteral("PLFile"), [] { FileInspector::uninspectAllFiles(); });
        return p;
    }();
    return *instance;
}

void FileInspector::inspectFile(const PLFilePtr& file)
{
    const auto i = mainInstance();
    if (!file || file->isEmptyFile())
        i->uninspectAll();
    else
        i->inspectThisObject(file);
}

void FileInspector::inspectFileToo(const PLFilePtr& file)
{
    if (file && !file->isEmptyFile())
        mainInstance()->inspectThisObjectToo(file);
}

void FileInspector::uninspectFile(const PLFilePtr& file)
{
    if (file)
        mainInstance()->uninspectThisObject(file);
}

void FileInspector::uninspectAllFiles()
{
    mainInstance()->uninspectAll();
}

// ---------------------------------------------------------------- life

FileInspector::FileInspector() : InspectorObject(QStringLiteral("File Inspector"))
{
    setWorkspaceInspector(true);
    srcController_ = LayerSrcController::create(nullptr);
    srcController_->setLayerMode(false);
    srcController_->setControllerTabTitle(QStringLiteral("File Source Inspector"));
    fxController_ = LayerFXController::create(nullptr);
    fxController_->setControllerTabTitle(QStringLiteral("File FX Chain Inspector"));
    compController_ = CompositeeController::createWithLayer(nullptr);
    compController_->setBehaveAsLayer(false);
    compController_->setControllerTabTitle(QStringLiteral("File Composition Inspector"));
    compController_->setLastCanvasSize(Canvas::mainCanvasSize());
}

FileInspector::~FileInspector()
{
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();   // owned here until a window adopts it
}

std::shared_ptr<FileInspector> FileInspector::_self() const
{
    return std::static_pointer_cast<FileInspector>(const_cast<FileInspector*>(this)->sharedInspector());
}

void FileInspector::awakeFromNib()
{
    const auto self = _self();
    if (!self)
        return;
    srcController_->setDelegate(std::static_pointer_cast<LayerSrcControllerDelegate>(self));
    compController_->setDelegate(std::static_pointer_cast<CompositeeControllerDelegate>(self));
    triggerController_.setInspector(std::static_pointer_cast<FIFileInspectorProtocol>(self));
    if (!canvasSizeObserver_.token())
        canvasSizeObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
            QStringLiteral("CanvasSizeChangedNotification"), nullptr, [weak = std::weak_ptr<FileInspector>(self)](const PLNotification&) {
                if (const auto i = weak.lock())
                    i->setLastCanvasSize(Canvas::mainCanvasSize());
            }));
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    view->setTitle(QStringLiteral("File Inspector"));
    panel_ = new FileInspPanel(self, view);
    setObjectView(view);
}

void FileInspector::prepareToBeDeleted()
{
    if (deleted())
        return;
    waitForIconThread();
    if (panel_) {
        panel_->clearChain(true);
        panel_->clearChain(false);
    }
    for (const auto& list : {srcChainItems(), compChainItems()})
        for (const auto& item : list)
            item->prepareToBeDeleted();
    {
        std::lock_guard lock(chainLock_);
        srcChain_.clear();
        compChain_.clear();
    }
    srcController_->prepareToBeDeleted();
    fxController_->prepareToBeDeleted();
    compController_->prepareToBeDeleted();
    InspectorObject::prepareToBeDeleted();
    canvasSizeObserver_.reset();
    if (panel_)
        panel_->prepareToBeDeleted();
}

QWidget* FileInspector::inspectorView() const
{
    return InspectorObject::inspectorView();
}

// ---------------------------------------------------------------- inspection

void FileInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (const auto f = std::dynamic_pointer_cast<PLFile>(object))
        f->setInspected(inspected);
}

QList<PLFilePtr> FileInspector::inspectedFilesCopy() const
{
    return inspectedFiles_.lockCreateArrayCopy();
}

PLFilePtr FileInspector::firstInspectedFile() const
{
    auto guard = inspectedFiles_.readGuard();
    return inspectedFiles_.array().isEmpty() ? nullptr : inspectedFiles_.array().first();
}

void FileInspector::_syncInspectedFiles()
{
    inspectedFiles_.lockReplaceWithObjectsFromArray(filesOf(inspectedObjects()));
}

void FileInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!std::dynamic_pointer_cast<PLFile>(object) || deleted())
        return;
    const auto before = inspectedFilesCopy();
    InspectorObject::inspectThisObject(object);
    _syncInspectedFiles();
    _reportChange(before);
}

void FileInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!std::dynamic_pointer_cast<PLFile>(object) || deleted())
        return;
    const auto before = inspectedFilesCopy();
    InspectorObject::inspectThisObjectToo(object);
    _syncInspectedFiles();
    _reportChange(before);
}

void FileInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    writeFileAttributesToFiles();
    const auto before = inspectedFilesCopy();
    InspectorObject::uninspectThisObject(object);
    _syncInspectedFiles();
    _reportChange(before);
}

void FileInspector::uninspectAll()
{
    if (deleted())
        return;
    writeFileAttributesToFiles();
    const auto before = inspectedFilesCopy();
    InspectorObject::uninspectAll();
    _syncInspectedFiles();
    _reportChange(before);
}

void FileInspector::uninspectUsed()
{
    updatingAttributes_.store(true);
    writeFileAttributesToFiles();
    updatingAttributes_.store(true);   // the write-back cleared it
    uninspectAll();
    updatingAttributes_.store(false);
}

void FileInspector::_reportChange(const QList<PLFilePtr>& before)
{
    const auto after = inspectedFilesCopy();
    if (before.size() == after.size() && identities(before) == identities(after))
        return;
    describesInspectedFiles_.store(false);
    if (isMainThread() && userActionProbe_ && userActionProbe_())
        inspectedFilesChangeByUserAction_.store(true);
    if (inspectedFilesChangePending_.exchange(true))
        return;
    runOnMain([weak = std::weak_ptr<FileInspector>(_self())] {
        const auto self = weak.lock();
        if (!self)
            return;
        self->inspectedFilesChangePending_.store(false);
        const bool byUser = self->inspectedFilesChangeByUserAction_.exchange(false);
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kInspectedFilesDidChangeNotification), self.get(),
                                                 {{QStringLiteral("byInspectorUserAction"), byUser}});
    });
}

// ---------------------------------------------------------------- refresh

bool FileInspector::refresh()
{
    if (deleted())
        return false;
    revertSnapshotsDict_.lockRemoveAllObjects();
    if (const auto player = srcController_->filePlayer())
        player->loadFiles({});
    describesInspectedFiles_.store(false);
    PLFileArray toLoad;
    bool result = false;
    {
        std::unique_lock lock(lock_);
        iconNeedsUpdate_.store(false);
        result = InspectorObject::refresh();
        const auto files = inspectedFilesCopy();
        if (files.isEmpty() || !files.first()) {
            resetToDefault();
            lock.unlock();
            revertingAttributes_.store(false);
            {
                std::lock_guard text(textLock_);
                descriptionText_.clear();
                titleText_.clear();
                pathText_.clear();
                infoText_.clear();
            }
            _rebuildChain(true);
            _rebuildChain(false);
            _previewDone(QImage(), ++previewGeneration_);   // out of the chain no render pass clears it
            _updatePanel();
            return result;
        }
        for (const auto& f : files) {
            const QString path = f ? f->filePath() : QString();
            if (path.isEmpty())
                continue;
            const QVariantMap snap = f->createSnapshot();
            if (!snap.isEmpty())
                revertSnapshotsDict_.lockSetObject(snap, path);
        }
        // The texts are set after the reset: the controllers' callbacks read them.
        QString description, title, path, info;
        if (files.size() == 1) {
            const auto& f = files.first();
            resetToDefault();
            toLoad = {f};
            description = f->fileDescription();
            if (description.isEmpty())
                description = QStringLiteral("<Enter Custom Description Text Here>");
            title = f->fileName();
            if (title.isEmpty())
                title = QStringLiteral("<No fileName>");
            path = f->type() == PLFile::typeClip ? f->mediaFilePath() : f->filePath();
            if (path.isEmpty())
                path = QStringLiteral("<No filePath>");
            info = f->fileInfo();
            if (info.isEmpty())
                info = QStringLiteral("<No File Info>");
            lockedState_.store(f->isLocked() ? Off : On);
            revertSettingsState_.store(f->revertOnEject() ? On : Off);
        } else {
            toLoad = files;
            const bool locked = files.first()->isLocked();
            const bool reverts = files.first()->revertOnEject();
            int lockState = locked ? Off : On;
            int revertState = reverts ? On : Off;
            for (const auto& f : files) {
                if (f->isLocked() != locked)
                    lockState = Mixed;
                if (f->revertOnEject() != reverts)
                    revertState = Mixed;
            }
            lockedState_.store(lockState);
            revertSettingsState_.store(revertState);
            description = title = path = QStringLiteral("Multiple Files");
            info = QStringLiteral("%1 Files").arg(files.size());
        }
        std::lock_guard text(textLock_);
        descriptionText_ = description;
        titleText_ = title;
        pathText_ = path;
        infoText_ = info;
    }
    if (InspObjectView* view = objectView())
        view->setRightJustifiedTitle(titleText());
    if (const auto player = srcController_->filePlayer())
        player->loadFiles(toLoad);
    revertingAttributes_.store(false);
    _updatePanel();
    return result;
}

// ---------------------------------------------------------------- the private player

void FileInspector::layerSrcWillEjectFile(const std::shared_ptr<PLFile>& file)
{
    iconNeedsUpdate_.store(false);
    if (!file || updatingAttributes_.load() || revertingAttributes_.load())
        return;
    if (!file->isReadOnly()) {
        const auto chain = fxController_->chain();
        if (chain && chain->count() > 0 && fxChainAttributeState_.load() == Off)
            file->setAttribute(QVariantMap(), QString::fromLatin1(kFXChainKey));
        writeAttributesToFile(file);
    }
    // The rows' views go first: they show the rows' controls.
    if (panel_)
        panel_->clearChain(true);
    for (const auto& item : srcChainItems())
        item->prepareToBeDeleted();
}

void FileInspector::layerSrcLoadedNewFile(const std::shared_ptr<PLFile>& file)
{
    const auto files = inspectedFilesCopy();
    if (file && !identities(files).contains(file.get()))
        return;   // a stale load
    if (updatingAttributes_.load()) {
        setNeedsRefresh();
        return;
    }
    if (file)
        loadAttributesFromFile(file);
    else if (files.size() > 1)
        loadAttributesFromDictionary(agreedAttributes(files));   // no file loaded: the agreed values
    updateAttributeChains();
    iconNeedsUpdate_.store(false);
    describesInspectedFiles_.store(!files.isEmpty());
    _updatePanel();
}

void FileInspector::compModeChanged()
{
    updateAttributeChains();
}

double FileInspector::playerFPS() const
{
    const auto player = srcController_->filePlayer();
    return player ? player->playerFPS() : 30.0;
}

void FileInspector::resetToDefault()
{
    srcController_->resetToDefault();
    fxController_->resetToDefault();
    compController_->resetToDefault();
}

void FileInspector::setLastCanvasSize(const QSizeF& size)
{
    compController_->setLastCanvasSize(size);
}

// ---------------------------------------------------------------- attributes

FileAttributeDescriptorList FileInspector::fileAttributes()
{
    FileAttributeDescriptorList out;
    const auto group = [&out](const char* key, const char* path, const char* name, const FileAttributeDescriptorList& contents) {
        out.append(FileAttributeDescriptor::attributeWithKey(QString::fromLatin1(key), QString::fromLatin1(path),
                                                             QString::fromLatin1(name), FileAttributeDescriptor::groupHeading, contents));
    };
    if (deleted())
        return out;
    group("srcControllerKey", "srcController", "Source", srcController_->fileAttributes());
    group("fxControllerKey", "fxController", "FX", fxController_->fileAttributes());
    group("compControllerKey", "compController", "Composition", compController_->fileAttributes());
    return out;
}

QVariant FileInspector::valueForAttributeKey(const QString& key)
{
    if (deleted() || key.isEmpty())
        return {};
    // The three groups in order; each controller walks its own descriptors.
    QVariant v = srcController_->valueForAttributeKey(key);
    if (!v.isValid())
        v = fxController_->valueForAttributeKey(key);
    if (!v.isValid())
        v = compController_->valueForAttributeKey(key);
    return v;
}

std::shared_ptr<MirxObject> FileInspector::objectForAttributeKey(const QString& key)
{
    // A group's value is the previewing player's live item or element: the row's control shows
    // that one, so that what it is set to is what the attributes are written from.
    const QVariant v = valueForAttributeKey(key);
    return v.canConvert<std::shared_ptr<MirxObject>>() ? v.value<std::shared_ptr<MirxObject>>() : nullptr;
}

void FileInspector::setValueForAttributeKey(const QVariant& value, const QString& key)
{
    if (deleted() || key.isEmpty())
        return;
    srcController_->setValue(value, key);
    fxController_->setValue(value, key);
    compController_->setValue(value, key);
}

void FileInspector::loadAttributesFromFile(const PLFilePtr& file)
{
    if (file)
        loadAttributesFromDictionary(file->attributesCopy());
}

void FileInspector::loadAttributesFromDictionary(const QVariantMap& dict)
{
    if (dict.isEmpty())
        return;
    QStringList work = dict.keys();
    const auto first = [&](const char* key, const char* alternative) {
        const QString k = QString::fromLatin1(dict.contains(QString::fromLatin1(key)) ? key : alternative);
        if (!dict.contains(k))
            return;
        setValueForAttributeKey(dict.value(k), k);
        work.removeOne(k);
    };
    first("compCompositionMode", "compCompositionModeControl");
    first("compPosMode", "compPosModeControl");
    for (const auto& k : work)
        setValueForAttributeKey(dict.value(k), k);
}

std::shared_ptr<FIChainObject> FileInspector::objectChainObjectForAttributeDescriptor(const std::shared_ptr<FileAttributeDescriptor>& descriptor)
{
    if (!descriptor)
        return nullptr;
    return FIChainObject::createRowForDescriptor(descriptor, std::static_pointer_cast<FIFileInspectorProtocol>(_self()));
}

QList<std::shared_ptr<FIChainObject>> FileInspector::srcChainItems() const
{
    std::lock_guard lock(chainLock_);
    return srcChain_;
}

QList<std::shared_ptr<FIChainObject>> FileInspector::compChainItems() const
{
    std::lock_guard lock(chainLock_);
    return compChain_;
}

void FileInspector::updateAttributeChains()
{
    if (deleted())
        return;
    if (!isMainThread()) {
        runOnMain([weak = std::weak_ptr<FileInspector>(_self())] {
            if (const auto self = weak.lock())
                self->updateAttributeChains();
        });
        return;
    }
    _rebuildChain(true);
    _rebuildChain(false);
    _updateFXChainSwitch();
    triggerController_.reloadData();
    if (panel_)
        panel_->chainsRebuilt();
}

void FileInspector::_rebuildChain(bool source)
{
    QList<std::shared_ptr<FIChainObject>> old;
    {
        std::lock_guard lock(chainLock_);
        old.swap(source ? srcChain_ : compChain_);
    }
    if (panel_)
        panel_->clearChain(source);
    for (const auto& item : old)
        item->prepareToBeDeleted();
    if (inspectedFilesCopy().isEmpty())
        return;
    QList<std::shared_ptr<FIChainObject>> rows;
    const auto leaves = flattenedAttributes(source ? srcController_->fileAttributes() : compController_->fileAttributes());
    for (const auto& d : leaves)
        if (auto item = objectChainObjectForAttributeDescriptor(d)) {
            item->refresh();
            rows.append(item);
        }
    std::lock_guard lock(chainLock_);
    (source ? srcChain_ : compChain_) = rows;
}

void FileInspector::_updateFXChainSwitch()
{
    const auto files = inspectedFilesCopy();
    int holders = 0;
    bool equal = true;
    QVariant firstChain;
    for (const auto& f : files) {
        const QVariant chain = f->attributesCopy().value(QString::fromLatin1(kFXChainKey));
        if (!chain.isValid())
            continue;
        if (holders++ == 0)
            firstChain = chain;
        else if (chain.toMap() != firstChain.toMap())
            equal = false;
    }
    fxChainAttributeState_.store(holders == 0 ? Off : holders == files.size() && equal ? On : Mixed);
}

void FileInspector::writeAttributesToFile(const PLFilePtr& file)
{
    if (!file || file->isReadOnly())
        return;
    for (const auto& key : file->attributesCopy().keys()) {
        const QVariant v = valueForAttributeKey(key);
        if (v.isValid())
            file->setAttribute(v, key);
    }
}

void FileInspector::writeFileAttributesToFiles()
{
    if (revertingAttributes_.load() || !describesInspectedFiles_.load())
        return;
    for (const auto& list : {srcChainItems(), compChainItems()})
        for (const auto& item : list)
            item->writeAttributeToFileIfNeeded();
    if (fxChainAttributeState_.load() != Mixed) {
        const QVariant chain = valueForAttributeKey(QString::fromLatin1(kFXChainKey));
        if (chain.isValid())
            for (const auto& f : inspectedFilesCopy())
                if (f->attributesCopy().contains(QString::fromLatin1(kFXChainKey)))
                    f->setAttribute(chain, QString::fromLatin1(kFXChainKey));
    }
    updatingAttributes_.store(false);
}

void FileInspector::setAttributesNeedRefresh(bool needs)
{
    attributesNeedRefresh_.store(needs);
    if (!needs || updatingAttributes_.load() || inspectedFilesCopy().isEmpty())
        return;
    for (const auto& list : {srcChainItems(), compChainItems()})
        for (const auto& item : list)
            item->refresh();
    attributesNeedRefresh_.store(false);
}

// ---------------------------------------------------------------- controls

void FileInspector::descriptionFieldUsed(const QString& text)
{
    if (text.isNull())
        return;
    for (const auto& f : inspectedFilesCopy())
        f->setFileDescription(text);
    std::lock_guard lock(textLock_);
    descriptionText_ = text;
}

void FileInspector::lockButtonUsed()
{
    if (lockedState_.load() == Mixed)
        lockedState_.store(On);
    const bool locked = lockedState_.load() == Off;
    for (const auto& f : inspectedFilesCopy())
        f->setIsLocked(locked);
}

void FileInspector::revertSettingsButtonUsed()
{
    if (revertSettingsState_.load() == Mixed)
        revertSettingsState_.store(On);
    const bool reverts = revertSettingsState_.load() == On;
    for (const auto& f : inspectedFilesCopy())
        f->setRevertOnEject(reverts);
}

void FileInspector::enableFXChainAttributeButtonUsed()
{
    _fxChainSwitchAction(fxChainAttributeState_.load());
}

void FileInspector::_fxChainSwitchAction(int state)
{
    if (state == Mixed) {
        fxChainAttributeState_.store(On);
        state = On;
        if (!describesInspectedFiles_.load())
            return;
    }
    if (!describesInspectedFiles_.load())
        return;
    const QString key = QString::fromLatin1(kFXChainKey);
    if (state == On) {
        const QVariant chain = valueForAttributeKey(key);
        for (const auto& f : inspectedFilesCopy())
            if (chain.isValid())
                f->setAttribute(chain, key);
    } else {
        for (const auto& f : inspectedFilesCopy())
            f->removeAttributeForKey(key);
    }
}

void FileInspector::applyChangedButtonUsed()
{
    if (!describesInspectedFiles_.load())
        return;
    updatingAttributes_.store(true);
    revertingAttributes_.store(false);
    _fxChainSwitchAction(fxChainAttributeState_.load());
    writeFileAttributesToFiles();
    for (const auto& f : inspectedFilesCopy())
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kFileAttributesDidChangeNotification), nullptr,
                                                 {{QStringLiteral("filePath"), f->filePath()}});
    updatingAttributes_.store(false);
}

void FileInspector::revertButtonUsed()
{
    describesInspectedFiles_.store(false);
    for (const auto& f : inspectedFilesCopy()) {
        const QString path = f->filePath();
        const QVariantMap snap = path.isEmpty() ? QVariantMap() : revertSnapshotsDict_.lockObjectForKey(path);
        if (!snap.isEmpty())
            f->loadSnapshot(snap);
    }
    revertingAttributes_.store(true);
    setNeedsRefresh();
}

void FileInspector::cancelButtonUsed()
{
    revertButtonUsed();
    uninspectAll();
    if (const auto tab = ProjFiles::mainInstance())
        tab->deselectBrowserTableView();
}

QString FileInspector::descriptionText() const
{
    std::lock_guard lock(textLock_);
    return descriptionText_;
}

QString FileInspector::titleText() const
{
    std::lock_guard lock(textLock_);
    return titleText_;
}

QString FileInspector::pathText() const
{
    std::lock_guard lock(textLock_);
    return pathText_;
}

QString FileInspector::infoText() const
{
    std::lock_guard lock(textLock_);
    return infoText_;
}

void FileInspector::_updatePanel()
{
    if (panel_)
        panel_->reloadFields();
}

// ---------------------------------------------------------------- icon

void FileInspector::updateIconButtonUsed()
{
    if (iconNeedsUpdate_.exchange(true))
        return;
    std::lock_guard lock(iconThreadLock_);
    if (iconThread_ && iconThread_->joinable())
        iconThread_->join();
    iconThread_ = std::make_shared<std::thread>([weak = std::weak_ptr<FileInspector>(_self())] {
        if (const auto self = weak.lock())
            self->_iconThread();
    });
}

void FileInspector::waitForIconThread()
{
    std::shared_ptr<std::thread> t;
    {
        std::lock_guard lock(iconThreadLock_);
        t.swap(iconThread_);
    }
    if (t && t->joinable()) {
        if (t->get_id() == std::this_thread::get_id())
            t->detach();
        else
            t->join();
    }
}

void FileInspector::_iconThread()
{
    if (!iconNeedsUpdate_.exchange(false))
        return;   // a refresh, load or eject came first
    updatingAttributes_.store(true);
    writeFileAttributesToFiles();
    updateIcon();
}

void FileInspector::updateIcon()
{
    const auto first = firstInspectedFile();
    if (deleted() || !describesInspectedFiles_.load() || !first) {
        updatingAttributes_.store(false);
        return;
    }
    updatingAttributes_.store(true);
    {
        std::lock_guard lock(lock_);
        srcController_->renderUpkeep();
        const auto queue = RenderProperties::global().renderQueue();
        auto cb = queue ? queue->commandBuffer() : nullptr;
        const auto frame = cb ? srcController_->allocAndRenderFrameInCommandBuffer(cb) : nullptr;
        if (cb) {
            cb->commit();
            cb->waitUntilCompleted();
        }
        const auto texture = frame ? frame->texture() : nullptr;
        if (!texture) {
            PLLog("err: FileInspector updateIcon failed 2");
        } else {
            const auto rect = compController_->rectElement();
            const QRectF crop = rect ? rect->rectInPixels() : QRectF();
            fxController_->processFrame(frame, nullptr);
            const auto processed = frame->texture();
            if (processed && rect)
                ApplyNormalizedCropToImage(processed, rect->rect());
            const QImage image = processed ? CreateCGImageRefFromPLMTLTextureImage(processed) : QImage();
            if (image.isNull()) {
                PLLog("err: FileInspector updateIcon failed 1");
            } else {
                const double w = crop.width() > 0 ? crop.width() : image.width();
                const double h = crop.height() > 0 ? crop.height() : image.height();
                const QSize size = w > h ? QSize(kIconLongSide, int(std::lround(kIconLongSide * h / w)))
                                         : QSize(int(std::lround(kIconLongSide * w / h)), kIconLongSide);
                QImage icon(size, QImage::Format_ARGB32_Premultiplied);
                icon.fill(Qt::black);
                QPainter p(&icon);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRect(QPoint(0, 0), size), image);
                p.end();
                first->setIcon(icon);
            }
        }
    }
    first->notifyDelegatesFileDidChange();
    updatingAttributes_.store(false);
}

// ---------------------------------------------------------------- live preview

void FileInspector::inspectorRenderCallback()
{
    if (deleted() || !srcController_ || updatingAttributes_.load() || iconNeedsUpdate_.load())
        return;
    const auto player = srcController_->filePlayer();
    if (!player || player->busy())
        return;
    std::unique_lock lock(lock_, std::try_to_lock);
    if (!lock.owns_lock())
        return;   // the frame is dropped, never waited for
    const std::uint64_t generation = ++previewGeneration_;
    const auto files = inspectedFilesCopy();
    if (files.size() != 1) {
        lock.unlock();
        _previewDone(QImage(), generation);
        return;
    }
    const auto queue = RenderProperties::global().renderQueue();
    auto cb = queue ? queue->commandBuffer() : nullptr;
    if (!cb)
        return;
    const auto frame = srcController_->allocAndRenderFrameInCommandBuffer(cb);
    cb->commit();
    std::shared_ptr<PLMTLTextureImage> texture;
    if (frame) {
        if (const auto rect = compController_->rectElement())
            if (const auto t = frame->texture())
                ApplyNormalizedCropToImage(t, rect->rect());
        fxController_->processFrame(frame, nullptr);
        texture = frame->texture();
    }
    auto show = queue->commandBuffer();
    show->addCompletedHandler([weak = std::weak_ptr<FileInspector>(_self()), texture, generation] {
        const auto self = weak.lock();
        if (!self)
            return;
        // The read-back runs here, on the completion thread, never on the GUI thread.
        self->_previewDone(texture ? CreateCGImageRefFromResizedPLMTLTextureImage(texture, kPreviewSize) : QImage(), generation);
    });
    show->commit();
    srcController_->renderUpkeep();
}

void FileInspector::_previewDone(const QImage& image, std::uint64_t generation)
{
    {
        std::lock_guard lock(previewLock_);
        // A slower earlier pass never replaces what a later one showed.
        if (generation <= previewStoredGeneration_)
            return;
        previewStoredGeneration_ = generation;
        if (image.isNull() && previewImage_.isNull())
            return;
        previewImage_ = image;
    }
    // Any thread: the panel is looked at on main only.
    runOnMain([weak = std::weak_ptr<FileInspector>(_self())] {
        if (const auto self = weak.lock())
            if (self->panel_)
                self->panel_->previewChanged();
    });
}

QImage FileInspector::previewImage() const
{
    std::lock_guard lock(previewLock_);
    return previewImage_;
}
