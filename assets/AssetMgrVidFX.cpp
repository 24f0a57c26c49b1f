#include "assets/AssetMgrVidFX.h"

#include "hosts/ISFShaderFolders.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/isf/ISFMSLDoc.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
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
    : libraryPath_(PLSupportFolder() + QStringLiteral("/Mirx6VidFXChains"))
{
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

QString AssetMgrVidFX::libraryPath() const
{
    return libraryPath_;
}

void AssetMgrVidFX::setLibraryPath(const QString& path)
{
    libraryPath_ = path;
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
        QStringList shaderCats;
        if (const auto doc = ISFMSLDoc::createWithURL(path)) {
            shaderCats = doc->categories();
            a->setFxDescription(doc->isfDescription());
        }
        addIfAbsent(shaderCats, isf);
        for (const QString& c : shaderCats) {
            addIfAbsent(cats, c);
            if (!a->hasCategory(c))
                a->addCategory(c);
        }
        a->setResourceName(path);
    }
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
    _postChanged();
}

void AssetMgrVidFX::loadLib()
{
    const QVariant root = PLPropertyList::readFile(libraryPath_);
    if (root.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap lib = root.toMap();
    for (const QVariant& v : lib.value(QStringLiteral("rawAssets")).toList()) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = v.toMap();
        const QVariant type = entry.value(QStringLiteral("type"));
        const QVariant name = entry.value(QStringLiteral("name"));
        bool typeOK = false;
        const qint64 t = type.toLongLong(&typeOK);
        if (!typeOK || type.typeId() == QMetaType::QString || name.typeId() != QMetaType::QString)
            continue;
        AssetRef::Ptr a = assetWithType(t, name.toString());
        if (!a) {
            a = AssetRefVidFXChain::createWithType(t);
            if (t != AssetRef::VidFXChain) {
                a->setMissing(true);
                a->setDeletable(true);
            }
            rawAssets_.lockAddObject(a);
        }
        const QString resource = a->resourceName();
        a->loadSnapshot(entry);
        a->setResourceName(resource);
    }
    const QVariantMap favs = lib.value(QStringLiteral("favorites")).toMap();
    for (auto it = favs.constBegin(); it != favs.constEnd(); ++it) {
        NamedMutLockArray::Ptr list = favoriteNamed(it.key());
        if (!list)
            list = addFavorite(it.key());
        for (const QVariant& n : it.value().toList())
            if (n.typeId() == QMetaType::QString)
                if (const auto a = assetWithName(n.toString()))
                    list->lockAddObject(a);
    }
    _sortLists();
}

bool AssetMgrVidFX::saveLib() const
{
    QVariantMap favs;
    {
        auto g = favorites_.readGuard();
        for (const auto& list : favorites_.array()) {
            QVariantList names;
            {
                auto listGuard = list->readGuard();
                for (const auto& a : list->array())
                    names << a->name();
            }
            favs.insert(list->name(), names);
        }
    }
    QVariantList raw;
    for (const auto& a : rawAssets_.lockCreateArrayCopy())
        raw << a->createSnapshot();
    const QVariantMap lib{{QStringLiteral("favorites"), favs}, {QStringLiteral("rawAssets"), raw}};
    QDir().mkpath(QFileInfo(libraryPath_).absolutePath());
    if (!PLPropertyList::writeFile(libraryPath_, lib, PLPropertyListFormat::Binary)) {
        PLLog("\t\terr: couldn't write to disk! %s", "-[AssetMgrVidFX saveLib]");
        return false;
    }
    return true;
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
        list = addFavorite(getUniqueFavoriteName());
    list->lockAddObject(a);
    list->lockSortUsing([](const AssetRef::Ptr& x, const AssetRef::Ptr& y) { return x->nameCompare(y.get()) < 0; });
    _sortLists();
    saveLib();
    _postChanged();
    return a;
}

QList<AssetRef::Ptr> AssetMgrVidFX::assets() const
{
    return rawAssets_.lockCreateArrayCopy();
}

QStringList AssetMgrVidFX::categories() const
{
    return categories_.lockCreateArrayCopy();
}

QList<NamedMutLockArray::Ptr> AssetMgrVidFX::favorites() const
{
    return favorites_.lockCreateArrayCopy();
}

NamedMutLockArray::Ptr AssetMgrVidFX::addFavorite(const QString& name)
{
    if (name.isNull())
        return nullptr;
    auto list = NamedMutLockArray::create();
    list->setName(name);
    favorites_.lockAddObject(list);
    favorites_.lockSortUsing(
        [](const NamedMutLockArray::Ptr& a, const NamedMutLockArray::Ptr& b) { return a->nameCompare(b.get()) < 0; });
    return list;
}

namespace {
template <class Test> AssetRef::Ptr firstAsset(const MutLockArray<AssetRef::Ptr>& list, Test test)
{
    auto g = list.readGuard();
    AssetRef::Ptr found;
    for (const auto& a : list.array())
        if (test(*a)) {
            found = a;
            break;
        }
    return found;
}
} // namespace

AssetRef::Ptr AssetMgrVidFX::assetWithID(quint64 uniqueID) const
{
    return firstAsset(rawAssets_, [&](const AssetRef& a) { return a.uniqueID() == uniqueID; });
}

AssetRef::Ptr AssetMgrVidFX::assetWithType(qint64 type, const QString& name) const
{
    if (name.isNull())
        return nullptr;
    return firstAsset(rawAssets_, [&](const AssetRef& a) { return a.type() == type && a.name() == name; });
}

AssetRef::Ptr AssetMgrVidFX::assetWithName(const QString& name) const
{
    if (name.isNull())
        return nullptr;
    return firstAsset(rawAssets_, [&](const AssetRef& a) { return a.name() == name; });
}

AssetRef::Ptr AssetMgrVidFX::assetWithTypeResourcePath(qint64 type, const QString& path) const
{
    if (path.isNull())
        return nullptr;
    return firstAsset(rawAssets_, [&](const AssetRef& a) { return a.type() == type && a.resourceName() == path; });
}

AssetRef::Ptr AssetMgrVidFX::assetWithTypeResourcePathComponent(qint64 type, const QString& fileName) const
{
    if (fileName.isEmpty())
        return nullptr;
    return firstAsset(rawAssets_, [&](const AssetRef& a) {
        const QString r = a.resourceName();
        return a.type() == type && !r.isNull() && QFileInfo(r).fileName() == fileName;
    });
}

NamedMutLockArray::Ptr AssetMgrVidFX::favoriteNamed(const QString& name) const
{
    if (name.isNull())
        return nullptr;
    for (const auto& f : favorites_.lockCreateArrayCopy())
        if (f->name() == name)
            return f;
    return nullptr;
}

QString AssetMgrVidFX::getUniqueChainName() const
{
    for (int i = 1;; ++i) {
        const QString n = QStringLiteral("Chain %1").arg(i);
        if (!assetWithName(n))
            return n;
    }
}

bool AssetMgrVidFX::assetNameInUse(const QString& name) const
{
    return !name.isNull() && assetWithName(name) != nullptr;
}

QString AssetMgrVidFX::getUniqueChainNameBasedOnString(const QString& name) const
{
    if (!assetNameInUse(name))
        return name;
    for (int i = 2;; ++i) {
        const QString n = QStringLiteral("%1 %2").arg(name).arg(i);
        if (!assetNameInUse(n))
            return n;
    }
}

void AssetMgrVidFX::addAsset(const AssetRef::Ptr& asset)
{
    if (!asset)
        return;
    rawAssets_.lockAddObject(asset);
    _sortLists();
    _postChanged();
}

QString AssetMgrVidFX::getUniqueFavoriteName() const
{
    for (int i = 1;; ++i) {
        const QString n = QStringLiteral("Favorite %1").arg(i);
        if (!favoriteNamed(n))
            return n;
    }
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

void AssetMgrVidFX::_postChanged() const
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kListChangedNotification));
}

void AssetMgrVidFX::_sortLists()
{
    categories_.lockSortUsing([](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    rawAssets_.lockSortUsing([](const AssetRef::Ptr& a, const AssetRef::Ptr& b) { return a->nameCompare(b.get()) < 0; });
    favorites_.lockSortUsing(
        [](const NamedMutLockArray::Ptr& a, const NamedMutLockArray::Ptr& b) { return a->nameCompare(b.get()) < 0; });
}
