#include "assets/AssetMgrVidFX.h"

#include "assets/AssetSeams.h"
#include "hosts/ISFShaderFolders.h"
#include "platform/basics/GCDThrottle.h"
#include "platform/files/PLKQueueCenter.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/gpu/PLGLThreadContext.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/isf/ISFMSLDoc.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

struct ClassEffect {
    QString name, className, description;
    QStringList categories;
};

struct ClassEffects {
    std::mutex lock;   // a leaf
    QList<ClassEffect> list;
};

ClassEffects& classEffects()
{
    static ClassEffects c;
    return c;
}

// The nine Core Image categories the library scans, with their display names.
const struct {
    const char* category;
    const char* title;
} kCICategories[] = {{"CICategoryDistortionEffect", "Distortion Effect"},
                     {"CICategoryGeometryAdjustment", "Geometry Adjustment"},
                     {"CICategoryHalftoneEffect", "Halftone Effect"},
                     {"CICategoryColorAdjustment", "Color Adjustment"},
                     {"CICategoryColorEffect", "Color Effect"},
                     {"CICategoryTileEffect", "Tile Effect"},
                     {"CICategoryStylize", "Stylize"},
                     {"CICategorySharpen", "Sharpen"},
                     {"CICategoryBlur", "Blur"}};

const QStringList& excludedCIFilters()
{
    static const QStringList names = {
        "CIAffineTransform", "CIColorMatrix", "CIColorCube", "CIAffineClamp", "CIAffineTile", "CISpotLight",
        "CILanczosScaleTransform", "PLFilterAlpha", "CIBlendWithMask", "CIMaskToAlpha", "CIColorCubeWithColorSpace",
        "CIColorCrossPolynomial", "CIDroste", "CIColorClamp", "CIColorPolynomial", "CITemperatureAndTint",
        "CIToneCurve", "CIColorCubesMixedWithMask", "CIColorCurves", "RGB_Trails", "MotionBlur",
        "CICoreMLModelFilter", "CIConvolution3X3", "CIConvolution5X5", "CIConvolution7X7",
        "CIConvolution9Horizontal", "CIConvolution9Vertical", "CIConvolutionRGB3X3", "CIConvolutionRGB5X5",
        "CIConvolutionRGB7X7", "CIConvolutionRGB9Horizontal", "CIConvolutionRGB9Vertical"};
    return names;
}

AssetRef::Ptr findEqual(const QList<AssetRef::Ptr>& list, const AssetRef& a)
{
    for (const auto& e : list)
        if (e->isEqual(&a))
            return e;
    return nullptr;
}

void addIfAbsent(QList<QString>& list, const QString& s)
{
    if (!list.contains(s))
        list.append(s);
}

QVariant menuObject(const AssetRef::Ptr& a)
{
    return QVariant::fromValue(a);
}

} // namespace

const AssetMgrVidFX::Ptr& AssetMgrVidFX::mainInstance()
{
    static const Ptr instance = std::make_shared<AssetMgrVidFX>();
    return instance;
}

AssetMgrVidFX::AssetMgrVidFX()
    : AssetTypeController(PLSupportFolder() + QStringLiteral("/Mirx6VidFXChains"),
                          PLSupportFolder() + QStringLiteral("/SavedVidFXChains"), kListChangedNotification)
{
}

// The folder observer: the watcher thread calls it; it throttles a rescan onto the main thread.
// `owner` is cleared when the library goes, so a late run does nothing.
struct AssetMgrVidFX::Watch : PLKQueueCenterDelegate {
    AssetMgrVidFX* owner = nullptr;   // main thread
    QStringList folders;              // set before the first watch, then constant
    std::mutex lock;                  // a leaf; guards gone and rearming
    QStringList gone;                 // watched folders deleted or moved since the last rescan
    QStringList rearming;             // gone folders watched again, not yet live

    void file(const QString& path, uint32_t changed) override
    {
        if ((changed & (NOTE_DELETE | NOTE_RENAME)) && folders.contains(path)) {
            std::lock_guard g(lock);
            if (!gone.contains(path))
                gone.append(path);
        }
        rescanSoon();
    }
    // A folder made again may have had shaders copied into it before its new watch went in: those
    // were told to nobody, so the folder is read again.
    void watchStarted(const QString& path) override
    {
        {
            std::lock_guard g(lock);
            if (!rearming.removeOne(path))
                return;
        }
        rescanSoon();
    }
    void rescanSoon()
    {
        std::weak_ptr<Watch> weak = self;
        GCDThrottle::throttle(1.0, this, 1, GCDThrottle::Queue::Main, [weak] {
            const auto w = weak.lock();
            if (w && w->owner)
                w->owner->_throttledFileChangeCallback();
        });
    }
    std::weak_ptr<Watch> self;
};

AssetMgrVidFX::~AssetMgrVidFX()
{
    if (watch_) {
        PLKQueueCenter::removeObserver(watch_.get());
        watch_->owner = nullptr;
    }
}

QStringList AssetMgrVidFX::watchedFolders() const
{
    return ISFShaderFolders::searchFolders();
}

void AssetMgrVidFX::watchEffectFolders()
{
    if (watch_)
        return;
    watch_ = std::make_shared<Watch>();
    watch_->self = watch_;
    watch_->owner = this;
    watch_->folders = watchedFolders();
    // The user's folder is made so that a shader copied into it later is seen.
    if (!watch_->folders.isEmpty())
        QDir().mkpath(watch_->folders.first());
    for (const QString& f : watch_->folders)
        PLKQueueCenter::addObserver(watch_, f);
}

void AssetMgrVidFX::_throttledFileChangeCallback()
{
    if (!isMainThread()) {
        runOnMain([this] { _throttledFileChangeCallback(); });
        return;
    }
    // Saving first keeps every edit made since the last save.
    saveLib();
    loadAssets();
    // A folder deleted (and perhaps made again) is watched again; one still missing then is
    // dropped by the center, and each later rescan tries it again until its watch is live.
    if (watch_) {
        QStringList again;
        {
            std::lock_guard g(watch_->lock);
            for (const QString& f : std::as_const(watch_->gone))
                if (!watch_->rearming.contains(f))
                    watch_->rearming.append(f);
            watch_->gone.clear();
            again = watch_->rearming;
        }
        for (const QString& f : again) {
            PLKQueueCenter::removeObserver(watch_.get(), f);
            PLKQueueCenter::addObserver(watch_, f);
        }
    }
}

namespace {
std::atomic<bool> compilesClosed{false};

SerialQueue& compileQueue()
{
    static SerialQueue q(QString::fromLatin1(AssetMgrVidFX::kISFCompileQueue));
    // A program without the launch table (a test's, a bench's) closes the display after its exit
    // work: a link still running then would crash in the closed display.
    static const bool closedAtExit = (PLExitWork::add(PLExitWork::Order::StopLoads, &AssetMgrVidFX::closeCompilesForQuit), true);
    (void)closedAtExit;
    return q;
}

} // namespace

void AssetMgrVidFX::closeCompilesForQuit()
{
    compilesClosed.store(true);
    compileQueue().sync([] {});
}

void AssetMgrVidFX::compileISF(const QString& path, const AssetRef::Ptr& asset)
{
    if (path.isEmpty() || !asset)
        return;
    const auto cache = ISFMSLCache::primary();
    if (!cache)
        return;
    // The result only touches the asset, which the work holds; the library is not needed.
    compileQueue().async([cache, path, asset] {
        if (compilesClosed.load())
            return;
        // Without a render device only the header can be checked: a shader is not marked broken
        // for want of a GPU.
        const bool failed = PLGLThreadContext::makeCurrentForThisThread()
            ? cache->getCachedISFAtURL(path, 2, true) == nullptr
            : ISFMSLDoc::createWithURL(path) == nullptr;
        runOnMain([asset, failed] {
            if (asset->compilerErr() != failed) {
                asset->setCompilerErr(failed);
                // The pages show the warning button by this flag.
                NotificationCenter::defaultCenter().post(QString::fromLatin1(kListChangedNotification));
            }
        });
    });
}

void AssetMgrVidFX::waitForCompiles()
{
    compileQueue().sync([] {});
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void AssetMgrVidFX::registerClassEffect(const QString& name, const QString& className, const QString& description,
                                        const QStringList& categories)
{
    if (className.isEmpty())
        return;
    auto& c = classEffects();
    std::lock_guard g(c.lock);
    for (auto& e : c.list)
        if (e.className == className) {
            e = {name, className, description, categories};
            return;
        }
    c.list.append({name, className, description, categories});
}

void AssetMgrVidFX::loadAssets()
{
    QList<AssetRef::Ptr> found;
    QStringList cats;
    // Core Image: one entry per filter that takes an image, with every scanned category naming it.
    for (const auto& c : kCICategories) {
        const QString title = QString::fromLatin1(c.title);
        cats.append(title);
        for (const QString& filter : CIFilter::filterNamesInCategory(QString::fromLatin1(c.category))) {
            if (excludedCIFilters().contains(filter))
                continue;
            const auto f = CIFilter::filterWithName(filter);
            const QString display = CIFilter::localizedNameForFilterName(filter);
            if (!f || !f->inputKeys().contains(QLatin1String(kCIInputImageKey)) || display.isEmpty())
                continue;
            AssetRef::Ptr a = AssetRefVidFXChain::createWithType(AssetRef::CoreImage);
            a->setName(display);
            a->setFxDescription(CIFilter::localizedDescriptionForFilterName(filter));
            a->setResourceName(filter);
            if (const auto same = findEqual(found, *a))
                a = same;
            else
                found.append(a);
            a->addCategory(title);
        }
    }
    // ISF filter shaders: one entry per file name; the last file of a name gives the path.
    const QString isf = QStringLiteral("ISF");
    for (const QString& path : ISFShaderFolders::allISFs(ISFShaderFolders::Filters)) {
        AssetRef::Ptr a = AssetRefVidFXChain::createWithType(AssetRef::ISF);
        a->setName(QFileInfo(path).fileName());
        if (const auto same = findEqual(found, *a))
            a = same;
        else
            found.append(a);
        // A shader whose header cannot be read keeps its path, so its effect can show the error.
        // The menu needs the header only: the full check waits for the compile queue.
        QStringList shaderCats;
        if (const auto header = ISFMSLDoc::readHeaderWithURL(path)) {
            shaderCats = header->categories;
            a->setFxDescription(header->description);
        }
        addIfAbsent(shaderCats, isf);
        for (const QString& c : shaderCats) {
            addIfAbsent(cats, c);
            if (!a->hasCategory(c))
                a->addCategory(c);
        }
        a->setResourceName(path);
    }
    for (const auto& a : found)
        if (a->type() == AssetRef::ISF)
            compileISF(a->resourceName(), a);
    // The class effects registered by the effect code.
    QList<ClassEffect> classes;
    {
        std::lock_guard g(classEffects().lock);
        classes = classEffects().list;
    }
    for (const auto& e : classes) {
        if (!e.categories.isEmpty())
            addIfAbsent(cats, e.categories.last());
        auto a = AssetRefVidFXChain::createWithType(AssetRef::ClassEffect);
        a->setName(e.name);
        a->setFxDescription(e.description);
        a->setResourceName(e.className);
        a->addCategories(e.categories);
        found.append(a);
    }
    rawAssets_.lockReplaceWithObjectsFromArray(found);
    categories_.lockReplaceWithObjectsFromArray(cats);
    favorites_.lockRemoveAllObjects();
    _sortLists();
    loadLib();
    postChanged();
}

void AssetMgrVidFX::loadLib()
{
    const QVariantMap lib = readLibraryFile();
    overlaySavedEntries(lib, [](const SavedEntry& e) -> AssetRef::Ptr {
        auto a = AssetRefVidFXChain::createWithType(e.type);
        if (e.type != AssetRef::VidFXChain) {
            a->setMissing(true);
            a->setDeletable(true);
        }
        return a;
    });
    overlayFavorites(lib, [this](const QString& n) { return assetWithName(n); }, false);
    _sortLists();
}

bool AssetMgrVidFX::convertM5Lib(const QString& oldPath, const QString& newPath)
{
    if (oldPath.isEmpty() || newPath.isEmpty())
        return false;
    const QVariant old = PLPropertyList::readFile(oldPath);
    if (old.typeId() != QMetaType::QVariantMap)
        return false;
    QVariantMap lib = old.toMap();
    const QString kRaw = QStringLiteral("rawAssets"), kSnap = QStringLiteral("assetSnapDict"),
                  kItems = QStringLiteral("itemArray");
    if (lib.value(kRaw).typeId() != QMetaType::QVariantList)
        return false;
    QVariantList entries = lib.value(kRaw).toList();
    for (QVariant& v : entries) {
        QVariantMap entry = v.toMap();
        QVariantMap chain = entry.value(kSnap).toMap();
        if (chain.value(kItems).typeId() != QMetaType::QVariantList)
            continue;
        QVariantList items = chain.value(kItems).toList();
        for (QVariant& fx : items)
            if (fx.typeId() == QMetaType::QVariantMap)
                if (const auto converted = AssetSeams::convertOlderVidFXSnapshot(fx.toMap()))
                    fx = *converted;
        chain.insert(kItems, items);
        entry.insert(kSnap, chain);
        v = entry;
    }
    lib.insert(kRaw, entries);
    QDir().mkpath(QFileInfo(newPath).absolutePath());
    return PLPropertyList::writeFile(newPath, lib, PLPropertyListFormat::Binary);
}

bool AssetMgrVidFX::saveLib() const
{
    return writeLibraryFile(true, "-[AssetMgrVidFX saveLib]");
}

AssetRefVidFXChain::Ptr AssetMgrVidFX::addSavedChain(const QVariantMap& chainSnapshot, const QString& description)
{
    if (chainSnapshot.isEmpty())
        return nullptr;
    auto a = AssetRefVidFXChain::create();
    a->setName(getUniqueChainName());
    a->setFxDescription(description);
    a->setDeletable(true);
    a->setAssetSnapDict(chainSnapshot);
    rawAssets_.lockAddObject(a);
    // Filed in the first favourite list, made when there is none, so the menus offer it.
    NamedMutLockArray::Ptr list = favorites_.lockCreateArrayCopy().value(0);
    if (!list)
        list = addFavorite();
    list->lockAddObject(a);
    list->lockSortUsing([](const AssetRef::Ptr& x, const AssetRef::Ptr& y) { return x->nameCompare(y.get()) < 0; });
    _sortLists();
    saveLib();
    postChanged();
    return a;
}

AssetRefVidFXChain::Ptr AssetMgrVidFX::createNewChain(const NamedMutLockArray::Ptr& target)
{
    NamedMutLockArray::Ptr list = target ? target : favorites_.lockCreateArrayCopy().value(0);
    if (!list)
        list = addFavorite();
    auto a = AssetRefVidFXChain::create();
    a->setName(getUniqueChainName());
    a->setDeletable(true);
    rawAssets_.lockAddObject(a);
    list->lockAddObject(a);
    list->lockSortUsing([](const AssetRef::Ptr& x, const AssetRef::Ptr& y) { return x->nameCompare(y.get()) < 0; });
    _sortLists();
    saveLib();
    postChanged();
    return a;
}

void AssetMgrVidFX::turnAllFX(const QList<AssetRef::Ptr>& assets, bool on)
{
    const QString items = QStringLiteral("itemArray"), button = QStringLiteral("enableButton"), val = QStringLiteral("val");
    for (const auto& a : assets) {
        if (!a || !a->hasAssetSnapDict())
            continue;
        QVariantMap snap = a->assetSnapDict();   // a copy: writing it back touches this asset only
        const QVariant listValue = snap.value(items);
        if (listValue.typeId() != QMetaType::QVariantList)
            continue;
        QVariantList list = listValue.toList();
        bool changed = false;
        for (auto& item : list) {
            if (item.typeId() != QMetaType::QVariantMap)
                continue;
            QVariantMap fx = item.toMap();
            if (fx.value(button).typeId() != QMetaType::QVariantMap)
                continue;
            QVariantMap b = fx.value(button).toMap();
            b.insert(val, on);
            fx.insert(button, b);
            item = fx;
            changed = true;
        }
        if (changed) {
            snap.insert(items, list);
            a->setAssetSnapDict(snap);
        }
    }
    saveLib();
}

QStringList AssetMgrVidFX::categories() const
{
    return categories_.lockCreateArrayCopy();
}

void AssetMgrVidFX::addAsset(const AssetRef::Ptr& asset)
{
    if (!asset)
        return;
    rawAssets_.lockAddObject(asset);
    _sortLists();
    postChanged();
}

std::shared_ptr<PLMenuRep> AssetMgrVidFX::createMenuRepForAssets() const
{
    auto menu = PLMenuRep::create(QStringLiteral("ASDF"));
    menu->setAutoenablesItems(false);
    auto rawGuard = rawAssets_.readGuard();
    auto categoriesGuard = categories_.readGuard();
    auto favoritesGuard = favorites_.readGuard();
    for (const auto& list : favorites_.array()) {
        std::shared_ptr<PLMenuRep> sub;
        auto listGuard = list->readGuard();
        for (const auto& a : list->array()) {
            if (!a->enabled())
                continue;
            if (!sub) {
                sub = PLMenuRep::create(QString());
                sub->setAutoenablesItems(false);
                menu->addItemWithTitle(list->name())->setSubmenu(sub);
            }
            sub->addItem(PLMenuItemRep::createWithTitle(a->name(), menuObject(a)));
        }
    }
    if (!favorites_.array().isEmpty())
        menu->addSeparatorItem();
    for (const QString& cat : categories_.array()) {
        std::shared_ptr<PLMenuRep> sub;
        for (const auto& a : rawAssets_.array()) {
            if (!a->enabled() || a->missing() || !a->hasCategory(cat))
                continue;
            if (!sub) {
                sub = PLMenuRep::create(cat);
                sub->setAutoenablesItems(false);
                menu->addItemWithTitle(cat)->setSubmenu(sub);
            }
            sub->addItem(PLMenuItemRep::createWithTitle(a->name(), menuObject(a)));
        }
    }
    return menu;
}

void AssetMgrVidFX::_sortLists()
{
    categories_.lockSortUsing([](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    sortAssetsByName();
    sortFavorites();
}
