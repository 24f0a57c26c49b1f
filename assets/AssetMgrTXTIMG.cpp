/*
 * Builds the list of text and image styles from composition files on disk, lays the saved library
 * over it, and turns the result into pop-up menus. A load scans the search roots, replaces the
 * shared asset list, overlays the saved entries, sorts, and only then posts the change
 * notification. That notification drives the menus: each connected pop-up has a controller that
 * rebuilds its menu from the shared instance when the notification arrives. Lookups and menus read
 * whatever the last load left, so they find nothing from disk until loadAssets has run.
 */
#include "assets/AssetMgrTXTIMG.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLPaths.h"
#include "ui/builder/models/ElementServiceSeams.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

const AssetMgrTXTIMG::Ptr& AssetMgrTXTIMG::mainInstance()
{
    static const Ptr instance = std::make_shared<AssetMgrTXTIMG>();
    return instance;
}

AssetMgrTXTIMG::AssetMgrTXTIMG()
    : AssetTypeController(PLSupportFolder() + QStringLiteral("/Mirx6TXTIMGSrcs"),
                          PLSupportFolder() + QStringLiteral("/SavedTXTIMGSrcs"), kListChangedNotification)
{
    // One trailing slash is dropped because loadAssets joins root and folder with its own "/".
    QString user = PLUserFolder();
    if (user.endsWith(QLatin1Char('/')))
        user.chop(1);
    roots_ = {user, PLInstalledSupportFolder()};
}

void AssetMgrTXTIMG::setSearchRoots(const QStringList& roots)
{
    // Only stores the list: the assets change at the next loadAssets. Order matters, as an earlier
    // root takes precedence over a later one.
    roots_ = roots;
}

QStringList AssetMgrTXTIMG::searchRoots() const
{
    return roots_;
}

void AssetMgrTXTIMG::loadAssets()
{
    // The two Quartz Composer rows share extension and type, so the folder alone tells a text
    // style from an image style.
    const struct {
        const char* folder;
        const char* extension;
        qint64 type;
        bool text;
    } kinds[] = {{"qcTextSources", "qtz", AssetRef::QuartzComposer, true},
                 {"qcImageSources", "qtz", AssetRef::QuartzComposer, false},
                 {"vuoTextSources", "vuo", AssetRef::Vuo, true},
                 {"TouchDesignerTextSources", "tox", AssetRef::TouchDesigner, true}};
    QList<AssetRef::Ptr> found;
    for (const auto& k : kinds)
        for (const QString& root : roots_) {
            const QDir dir(root + QLatin1Char('/') + QString::fromLatin1(k.folder));
            // A folder that does not exist yields an empty list, so a root need not hold all four.
            for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase)) {
                // Only the part after the last dot counts: "Glow.v2.QTZ" has the suffix "QTZ" and
                // passes for "qtz".
                if (f.suffix().compare(QString::fromLatin1(k.extension), Qt::CaseInsensitive) != 0)
                    continue;
                auto a = AssetRefTXTIMG::createWithType(k.type);
                a->setName(f.fileName());
                a->setResourceName(f.absoluteFilePath());
                a->setIsTXT(k.text);
                // The user's file of a name wins over the installed one.
                const bool taken = std::any_of(found.begin(), found.end(), [&](const AssetRef::Ptr& e) { return e->isEqual(a.get()); });
                if (!taken)
                    found.append(a);
            }
        }
    // The found files must be in the list before loadLib, which reads them through assets() and
    // resolves saved paths against them.
    rawAssets_.lockReplaceWithObjectsFromArray(found);
    loadLib();
    postChanged();
}

void AssetMgrTXTIMG::loadLib()
{
    const QVariantMap lib = readLibraryFile();
    // What the folder says a found file is wins over the saved kind.
    QList<std::pair<AssetRef::Ptr, bool>> kinds;
    // Noted before the overlay, which may change the flag; the loop after it puts these values
    // back. Entries the overlay adds are not in this list and are left alone.
    for (const auto& a : assets())
        kinds.append({a, static_cast<const AssetRefTXTIMG&>(*a).isTXT()});
    overlaySavedEntries(lib, [this](const SavedEntry& e) -> AssetRef::Ptr {
        auto a = AssetRefTXTIMG::createWithType(e.type);
        a->setDeletable(true);
        // A user's copy names the file of a found style: it is a style of its own on it. Only a
        // path a found style already has is taken from the file.
        const QVariant path = e.snapshot.value(QStringLiteral("resourceName"));
        // A path that is absent or not a string gives no source, and so a missing entry. A source
        // that is itself missing does not count either, so one lost style cannot vouch for
        // another.
        const AssetRef::Ptr source =
            path.typeId() == QMetaType::QString ? assetWithTypeResourcePath(e.type, path.toString()) : nullptr;
        if (source && !source->missing())
            a->setResourceName(source->resourceName());
        else
            a->setMissing(true);
        return a;
    });
    for (const auto& [a, text] : kinds)
        static_cast<AssetRefTXTIMG&>(*a).setIsTXT(text);
    sortAssetsByName();
}

bool AssetMgrTXTIMG::saveLib() const
{
    return writeLibraryFile(false, "-[AssetMgrTXTIMG saveLib]");
}

AssetRef::Ptr AssetMgrTXTIMG::firstAsset(bool text, qint64 type) const
{
    for (const auto& a : assets()) {
        const auto* style = static_cast<const AssetRefTXTIMG*>(a.get());
        // With text true and type 13, a Quartz Composer text style is passed over and the first
        // usable Vuo one is returned.
        if (a->enabled() && !a->missing() && style->isTXT() == text && (type == 0 || a->type() == type))
            return a;
    }
    return nullptr;
}

namespace {
std::shared_ptr<PLMenuRep> styleMenu(const QList<AssetRef::Ptr>& assets, bool text)
{
    auto menu = PLMenuRep::create(QStringLiteral("ASDF"));
    menu->setAutoenablesItems(false);
    // Added before any style, so the image menu has an item even when no style is usable; the text
    // menu can be empty.
    if (!text)
        menu->addItem(PLMenuItemRep::createWithTitle(QStringLiteral("<Direct Playback>")));
    for (const auto& a : assets) {
        if (!a->enabled() || a->missing() || static_cast<const AssetRefTXTIMG&>(*a).isTXT() != text)
            continue;
        auto item = PLMenuItemRep::createWithTitle(a->name(), QVariant::fromValue(a));
        item->setTag(a->type());
        menu->addItem(item);
    }
    return menu;
}
} // namespace

std::shared_ptr<PLMenuRep> AssetMgrTXTIMG::createMenuRepForTXTAssets() const
{
    return styleMenu(assets(), true);
}

std::shared_ptr<PLMenuRep> AssetMgrTXTIMG::createMenuRepForIMGAssets() const
{
    return styleMenu(assets(), false);
}

namespace {
// Keeps one pop-up filled while it lives; the pop-up is held weakly.
class StyleButtonController : public MirxObject {
public:
    StyleButtonController(const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp, bool images)
        : popUp_(popUp), images_(images)
    {
    }
    // Separate from the constructor because the observer needs a weak pointer, which exists only
    // once a shared pointer owns the object.
    void start(const std::shared_ptr<StyleButtonController>& self)
    {
        // A strong capture would let the registration keep its own controller alive after the
        // pop-up's owner dropped it.
        std::weak_ptr<StyleButtonController> weak = self;
        token_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(AssetMgrTXTIMG::kListChangedNotification), nullptr, [weak](const PLNotification&) {
                if (const auto c = weak.lock())
                    c->update();
            }));
        // The first fill comes after registering, so a change posted in between is not missed.
        update();
    }
    void update()
    {
        const auto popUp = popUp_.lock();
        if (!popUp)
            return;
        const auto& lib = AssetMgrTXTIMG::mainInstance();
        popUp->updateButtonMenuRepWithContentsOfMenuRep(images_ ? lib->createMenuRepForIMGAssets()
                                                                : lib->createMenuRepForTXTAssets());
    }

private:
    std::weak_ptr<PopUpButtonUIObjectProtocol> popUp_;
    bool images_;
    PLObserverToken token_;
};
} // namespace

void AssetMgrTXTIMG::connectSourceMenus()
{
    ElementServiceSeams::connectSourceMenu.set(
        [](const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp, bool images) -> std::shared_ptr<MirxObject> {
            if (!popUp)
                return nullptr;
            auto c = std::make_shared<StyleButtonController>(popUp, images);
            c->start(c);
            // Nothing here keeps a strong reference, so the caller must hold the returned object
            // for as long as the pop-up is to follow the library.
            return c;
        });
}

