/*
 * Provides the media library's built-in source nodes, each with a fixed path of its own instead of
 * a folder on disk. Set-up registers their file classes once; a node then fills its contents in
 * its threaded load. The listed nodes take their items straight from a folder under the user
 * folder, while the ISF node holds collections: one of all shaders and one for each category.
 * Changes in watched folders and of the user path ask a loaded node to refresh. Observers call
 * back into the node, so they must be gone before it is.
 */
#include "hosts/PLGeneratorSourceFolders.h"

#include "app/services/TheApplication.h"
#include "hosts/ISFShaderFolders.h"
#include "media/library/MediaLibrarySeams.h"
#include "media/library/PLFileKinds.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLFolder.h"
#include "media/library/PLQCFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/files/PLNativeFileName.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace {

const QString kUserPathChanged = QStringLiteral("PLUserPathChangedNotification");
const QString kCIQCWarning = QStringLiteral("CIQCWarningNotification");

// Localized order of file names, ignoring case (the Vuo, TouchDesigner and ISF lists).
bool localizedCaseInsensitiveLess(const PLFilePtr& a, const PLFilePtr& b)
{
    // Names that differ only in case compare equal here, so their final order depends on the sort
    // being stable.
    return QString::localeAwareCompare(a->fileName().toCaseFolded(), b->fileName().toCaseFolded()) < 0;
}

// Plain order: capitals come before small letters (the Quartz Composer list).
bool plainLess(const PLFilePtr& a, const PLFilePtr& b)
{
    return a->fileName() < b->fileName();
}

// Tries the name as given and then with ".png" added, so both "vuoIcon.png" and
// "QuartzComposerIcon" can be used as icon names. A file that exists but does not decode is passed
// over; the result is a null image when neither try succeeds.
QImage resourceImage(const QString& name)
{
    if (name.isEmpty())
        return {};
    const QString folder = PLResourcesFolder();
    for (const QString& candidate : {name, name + QStringLiteral(".png")}) {
        const QString path = folder + QLatin1Char('/') + candidate;
        if (QFileInfo(path).isFile()) {
            QImage image(path);
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

QString userFolder()
{
    // One trailing "/" is dropped because callers add their own: "/home/a/" and "/home/a" both
    // become "/home/a".
    QString user = TheApplication::customUserPath();
    if (user.endsWith(QLatin1Char('/')))
        user.chop(1);
    return user;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

namespace GeneratorSourceFolders {

void initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        PLTDGeneratorManager::initialize();
        PLVuoGeneratorManager::initialize();
        PLQCSourceManager::initialize();
        PLISFGeneratorManager::initialize();
        // The media library asks about a built-in node by its path. Only the Vuo and TouchDesigner
        // nodes have a switch here; any other path, "/ISFSources" included, gets false.
        MediaLibrarySeams::showBuiltInSource.set([](const QString& path) {
            if (path == QLatin1String("/VuoSources"))
                return PLVuoGeneratorManager::showVuoSources();
            if (path == QLatin1String("/TouchDesignerSources"))
                return PLTDGeneratorManager::showTDSources();
            return false;
        });
    });
}

} // namespace GeneratorSourceFolders

// ---------------------------------------------------------------------------------------------
// Shared part

PLGeneratorSourceFolder::PLGeneratorSourceFolder(const Traits& traits, qint64 type) : traits_(traits)
{
    setType(type);
    // Made at once, so the node has a contents array before its first load; the load methods still
    // create one if it is missing.
    makeContentsArray();
    // The action holds a plain this pointer and does not keep the node alive, which is why the
    // tokens must be dropped before the node's members are destroyed.
    observe(kUserPathChanged, [this] { userPathChanged(); });
}

PLGeneratorSourceFolder::~PLGeneratorSourceFolder()
{
    // Before anything of this node goes: a post under way finishes first.
    std::lock_guard guard(observersLock_);
    observers_.clear();
}

void PLGeneratorSourceFolder::observe(const QString& name, std::function<void()> action)
{
    // The token is removed in teardown and in the destructor, which waits for a call in flight.
    auto token = NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [action = std::move(action)](const PLNotification&) { action(); });
    std::lock_guard guard(observersLock_);
    observers_.emplace_back(token);
}

// Narrows a general file class to one that matches a single fixed path. With no type identifiers,
// no extensions, a false predicate and a refusal of metadata items, no file on disk or search
// result can be taken for this node.
PLFileClass PLGeneratorSourceFolder::makeFileClass(const PLFileClass& base, const Traits& traits)
{
    PLFileClass c = base;
    c.allowTypeCheck = false;
    c.isDirectoryClass = true;
    // Copied so that the lambda owns its path: the class description is kept long after this call
    // returns.
    const QString nodePath = traits.nodePath;
    c.canInitWithPath = [nodePath](const QString& path) { return !path.isNull() && path == nodePath; };
    c.canInitWithMetadataItem = [](const PLMetadataItem&) { return false; };
    c.supportedUTIs = {};
    c.supportedFileExtensions = {};
    c.kindPredicate = PLPredicate::falsePredicate();
    return c;
}

QStringList PLGeneratorSourceFolder::defaultSearchPaths(const Traits& traits)
{
    return {userFolder() + QLatin1Char('/') + traits.searchFolder};
}

bool PLGeneratorSourceFolder::initWithPath(const QString& path)
{
    // Only a null path is refused here; an empty but non-null string goes on to PLFile's own
    // check.
    if (path.isNull()) {
        PLLog("\t\terr: %s - BAIL", "-[PLGeneratorSourceFolder initWithPath:]");
        return false;
    }
    if (!PLFile::initWithPath(path))
        return false;
    // Set after the base initialiser, so that the fixed name wins over any name set there.
    setFileName(traits_.fileName);
    return true;
}

bool PLGeneratorSourceFolder::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    if (!item || !PLFile::initWithMetadataItem(item))
        return false;
    setFileName(traits_.fileName);
    return true;
}

std::shared_ptr<PLFileDelegateProtocol> PLGeneratorSourceFolder::selfAsDelegate()
{
    // The result is null when sharedFile() gives none, so callers test it before adding themselves
    // as a delegate.
    return std::static_pointer_cast<PLFileDelegateProtocol>(sharedFile());
}

void PLGeneratorSourceFolder::prepareToBeDeleted()
{
    PLFile::prepareToBeDeleted();
    // Works on a copy, because telling the delegates can lead back to fileWillBeDeleted, which
    // removes entries from foldersToWatch_.
    const PLFileArray watched = foldersToWatch_.lockCreateArrayCopy();
    for (const PLFilePtr& folder : watched)
        folder->notifyDelegatesFileWillBeDeleted();
    // Emptied before the purge, so that a late change message from one of these folders no longer
    // matches and cannot start a refresh.
    foldersToWatch_.lockRemoveAllObjects();
    if (!watched.isEmpty())
        PLFileManager::defaultManager()->purgeFiles(watched);
    std::vector<PLObserverToken> gone;
    {
        // The tokens are moved out under the lock and released after it. Releasing one waits for a
        // call in flight, and that wait should not hold up another thread that needs
        // observersLock_.
        std::lock_guard guard(observersLock_);
        gone.swap(observers_);
    }
    gone.clear();
}

void PLGeneratorSourceFolder::unload()
{
    PLFile::unload();
    // Back to idle, so a change of the user path no longer refreshes this node; userPathChanged
    // acts on a loaded node only.
    setStatus(statusIdle);
}

QImage PLGeneratorSourceFolder::copyLockRetainedIcon()
{
    if (deleted())
        return {};
    // The image is read from the resources folder on each call. A missing or unreadable icon falls
    // back to the general one of PLFile.
    const QImage image = resourceImage(traits_.iconName);
    return image.isNull() ? PLFile::copyLockRetainedIcon() : image;
}

PLFilePtr PLGeneratorSourceFolder::parent()
{
    // The node's path, such as "/VuoSources", is no place on disk, so the library's root node is
    // preferred as its parent. PLFile's answer serves only when the manager has no root node.
    if (PLFilePtr root = PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/Root")))
        return root;
    return PLFile::parent();
}

void PLGeneratorSourceFolder::fileDidLoad(PLFile* file)
{
    if (deleted() || !file || !contentsArray())
        return;
    // Only a direct child counts. Its finished load is passed on as a change of this node, so that
    // whoever shows the node can update; the list itself is not read again.
    if (contentsArray()->lockContainsIdenticalPtr(file))
        notifyDelegatesFileDidChange();
}

void PLGeneratorSourceFolder::fileDidChange(PLFile* file)
{
    if (deleted() || !file)
        return;
    // This node is a delegate of its children as well as of the watched folders. Only a watched
    // folder leads to a new scan; a change of a child is ignored, or the messages sent during a
    // load would start another load.
    if (foldersToWatch_.lockContainsIdenticalPtr(file))
        refresh();
}

void PLGeneratorSourceFolder::fileWillBeDeleted(PLFile* file)
{
    if (deleted() || !file)
        return;
    // Removing and testing are one step, so a second message about the same folder does not
    // refresh again. The next scan can watch a new node for that path.
    if (foldersToWatch_.lockRemoveIdenticalPtr(file))
        refresh();
}

void PLGeneratorSourceFolder::userPathChanged()
{
    // A node that is not loaded has no list to bring up to date; its first load reads the user
    // path as it is then.
    if (status() == statusLoaded)
        refresh();
}

void PLGeneratorSourceFolder::sortChildren(const PLFileLessThan& lessThan)
{
    if (MutLockArray<PLFilePtr>* children = contentsArray())
        children->lockSortUsing(lessThan);
}

void PLGeneratorSourceFolder::watchFolder(const PLFilePtr& folder)
{
    // Each scan calls this again for the same folder. The identity test keeps a folder from being
    // recorded and loaded twice, and a null from the manager is ignored.
    if (!folder || foldersToWatch_.lockContainsIdenticalPtr(folder.get()))
        return;
    // Recorded before this node becomes a delegate and before the load, because fileDidChange and
    // fileWillBeDeleted ignore folders that are not in the list.
    foldersToWatch_.lockAddObject(folder);
    if (auto self = selfAsDelegate())
        folder->addDelegate(self);
    // Loaded now, so that it watches the folder on disk.
    folder->loadIfNeeded();
}

// ---------------------------------------------------------------------------------------------
// Quartz Composer, Vuo, TouchDesigner

void PLListedSourceFolder::threadedLoadMethod()
{
    // Collects the fitting entries into found, replaces the whole contents with them and then
    // corrects the delegates. Items come from the file manager by path.
    PLFile::threadedLoadMethod();
    MutLockArray<PLFilePtr>* children = contentsArray();
    if (isQuartzComposer() && PLQCFile::warningType() == 2) {
        // Quartz Composer and Core Image content is disabled.
        const PLFileArray old = children ? children->lockCreateArrayCopy() : PLFileArray();
        // The old items were copied first because each must still drop this node as its delegate
        // after the list is emptied.
        if (children)
            children->lockRemoveAllObjects();
        for (const PLFilePtr& f : old)
            f->removeDelegate(this);
        return;
    }
    if (filePath().isEmpty() || deleted())
        return;
    setStatus(statusLoading);
    if (!children) {
        makeContentsArray();
        children = contentsArray();
    }
    auto manager = PLFileManager::defaultManager();
    // Without a registered class for the item type every entry is skipped, and the node ends up
    // empty.
    const PLFileClass* itemClass = PLFile::classForFileType(traits().itemType);
    PLFileArray found;
    qint64 count = 0;
    for (const QString& folder : PLGeneratorSourceFolder::defaultSearchPaths(traits())) {
        QStringList entries = PLNativeFileName::entryNames(folder);   // QDir would lose bytes that are no UTF-8
        std::sort(entries.begin(), entries.end(),
                  [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
        // The folder is watched even when nothing in it fits, so that a file added later brings a
        // refresh.
        watchFolder(manager->fileAtPath(folder, typeFolder));
        for (const QString& entry : entries) {
            const QString path = folder + QLatin1Char('/') + entry;
            if (!PLFolder::isVisibleEntryName(entry) || !itemClass || !itemClass->canInitWithPath
                || !itemClass->canInitWithPath(path))
                continue;
            if (isQuartzComposer()) {
                if (path.endsWith(QLatin1String("~.qtz")))
                    continue;
                // Opening the composition is the Quartz Composer runtime's, which this platform
                // lacks: every composition is one that cannot be opened.
                continue;
            }
            PLFilePtr item = manager->fileAtPath(path, traits().itemType);
            if (!item)
                continue;
            found.append(item);
            // Gives the item a second path that does not depend on the user folder: a Vuo item
            // whose fileName() is "Waves" becomes "VuoSource:/Waves".
            item->addLocalizedPath(traits().aliasPrefix + item->fileName());
            ++count;
        }
    }
    if (!isQuartzComposer())
        setExtendedFileDescription(descriptionForCount(count));
    // Finds the items that are leaving. With A and B listed and B and C found, old holds A alone:
    // B and C get this node as delegate below, and A loses it.
    const PLFileArray current = children->lockCreateArrayCopy();
    PLFileArray old;
    for (const PLFilePtr& f : current)
        if (!found.contains(f))
            old.append(f);
    // Stable, so names that compare equal keep the order in which the folder scan found them.
    std::stable_sort(found.begin(), found.end(), isQuartzComposer() ? plainLess : localizedCaseInsensitiveLess);
    // Replaced in one call instead of cleared and refilled, so a reader does not meet an empty
    // list in between.
    children->lockReplaceWithObjectsFromArray(found);
    if (auto self = selfAsDelegate())
        for (const PLFilePtr& f : found)
            f->addDelegate(self);
    for (const PLFilePtr& f : old)
        f->removeDelegate(this);
    if (!found.isEmpty())
        markNonEmpty();
    if (isQuartzComposer())
        setExtendedFileDescription(descriptionForCount(count));
}

// ---- Quartz Composer

const PLGeneratorSourceFolder::Traits& PLQCSourceManager::sourceTraits()
{
    // Built on first use and kept for the life of the program; the constructor and fileClass()
    // draw on the same values. They are positional, so they must stay in the order of the Traits
    // fields.
    static const Traits t{QStringLiteral("PLQCSourceManager"), QStringLiteral("Quartz Composer Sources"),
                          QStringLiteral("/QCSources"), QStringLiteral("QC Sources"), QStringLiteral("qcSources"),
                          PLFile::typeQC, QStringLiteral("QCSource:/"), QStringLiteral("QuartzComposerIcon"),
                          QStringLiteral("No Quartz Composer Sources Installed")};
    return t;
}

PLQCSourceManager::PLQCSourceManager() : PLListedSourceFolder(sourceTraits(), typeQCSourceManager)
{
    // Goes through observe() like the user path observer, so teardown drops both together.
    observe(kCIQCWarning, [this] { ciqcWarningChanged(); });
}

const PLFileClass& PLQCSourceManager::fileClass()
{
    // The general class is made first and then narrowed to the node's own path. Being static, it
    // is built once, and every caller gets the same object.
    static const PLFileClass c = makeFileClass(
        PLFileClass::make<PLQCSourceManager>(sourceTraits().className, typeQCSourceManager, sourceTraits().kind),
        sourceTraits());
    return c;
}

void PLQCSourceManager::initialize()
{
    PLFile::registerFileClass(fileClass());
}

QString PLQCSourceManager::emptyDirectoryString() const
{
    // Tested before the status, because a load with the sources disabled returns before it sets
    // any status of its own; otherwise the text could speak of loading without end.
    if (PLQCFile::warningType() == 2)
        return QStringLiteral("Quartz Composer Sources Disabled \u2013\u00A0See Render Preferences");
    if (status() == statusLoaded)
        return QStringLiteral("No Quartz Composer Sources Installed");
    return QStringLiteral("Loading Quartz Composer Sources List...");
}

QString PLQCSourceManager::descriptionForCount(qint64 n) const
{
    // The load skips every composition on this platform, so it passes 0 and the "No installed"
    // line is the one used.
    return QStringLiteral("Format: QuartzComposer source Manager\n")
        + QStringLiteral("Description: Shows installed QuartzComposer based sources\n")
        + (n > 0 ? QStringLiteral("Contents: %1 QuartzComposer Sources\n").arg(n)
                 : QStringLiteral("Contents: No installed QuartzComposer Sources detected\n"));
}

// ---- Vuo

const PLGeneratorSourceFolder::Traits& PLVuoGeneratorManager::sourceTraits()
{
    static const Traits t{QStringLiteral("PLVuoGeneratorManager"), QStringLiteral("Vuo Sources"),
                          QStringLiteral("/VuoSources"), QStringLiteral("Vuo Sources"), QStringLiteral("vuoSources"),
                          PLFile::typeVuo, QStringLiteral("VuoSource:/"), QStringLiteral("vuoIcon.png"),
                          QStringLiteral("No Vuo Sources Installed")};
    return t;
}

PLVuoGeneratorManager::PLVuoGeneratorManager() : PLListedSourceFolder(sourceTraits(), typeVuoGeneratorManager) {}

const PLFileClass& PLVuoGeneratorManager::fileClass()
{
    static const PLFileClass c = makeFileClass(
        PLFileClass::make<PLVuoGeneratorManager>(sourceTraits().className, typeVuoGeneratorManager, sourceTraits().kind),
        sourceTraits());
    return c;
}

void PLVuoGeneratorManager::initialize()
{
    // Runs within the call_once of GeneratorSourceFolders::initialize, so a repeated set-up does
    // not switch the flag off again after a setting has turned it on.
    showVuoSources_.store(false);
    PLFile::registerFileClass(fileClass());
}

QString PLVuoGeneratorManager::descriptionForCount(qint64 n) const
{
    return QStringLiteral("Format: Vuo Generators\n") + QStringLiteral("Description: Shows a list of installed Vuo Generators\n")
        + (n > 0 ? QStringLiteral("Contents: %1 Vuo Generators\n").arg(n)
                 : QStringLiteral("Contents: No active Vuo Generators detected\n"));
}

// ---- TouchDesigner

const PLGeneratorSourceFolder::Traits& PLTDGeneratorManager::sourceTraits()
{
    static const Traits t{QStringLiteral("PLTDGeneratorManager"), QStringLiteral("TouchDesigner Sources"),
                          QStringLiteral("/TouchDesignerSources"), QStringLiteral("TouchDesigner Sources"),
                          QStringLiteral("TouchDesignerSources"), PLFile::typeTouchDesigner,
                          QStringLiteral("TouchDesignerSource:/"), QStringLiteral("tdIcon.png"),
                          QStringLiteral("No TouchDesigner Sources Installed")};
    return t;
}

PLTDGeneratorManager::PLTDGeneratorManager() : PLListedSourceFolder(sourceTraits(), typeTDGeneratorManager) {}

const PLFileClass& PLTDGeneratorManager::fileClass()
{
    static const PLFileClass c = makeFileClass(
        PLFileClass::make<PLTDGeneratorManager>(sourceTraits().className, typeTDGeneratorManager, sourceTraits().kind),
        sourceTraits());
    return c;
}

void PLTDGeneratorManager::initialize()
{
    // Reset under the same call_once as the Vuo flag, so it too happens only once through that
    // path.
    showTDSources_.store(false);
    PLFile::registerFileClass(fileClass());
}

QString PLTDGeneratorManager::descriptionForCount(qint64 n) const
{
    return QStringLiteral("Format: TouchDesigner Generators\n")
        + QStringLiteral("Description: Shows a list of installed TouchDesigner Generators\n")
        + (n > 0 ? QStringLiteral("Contents: %1 TouchDesigner Generators\n").arg(n)
                 : QStringLiteral("Contents: No active TouchDesigner Generators detected\n"));
}

// ---------------------------------------------------------------------------------------------
// ISF

const PLGeneratorSourceFolder::Traits& PLISFGeneratorManager::sourceTraits()
{
    static const Traits t{QStringLiteral("PLISFGeneratorManager"), QStringLiteral("ISF Sources"),
                          QStringLiteral("/ISFSources"), QStringLiteral("ISF Sources"), QStringLiteral("ISF"),
                          PLFile::typeISFGenerator, QStringLiteral("ISFSources:/"), QStringLiteral("ISFGeneratorsIcon.png"),
                          QStringLiteral("No ISF Sources Installed")};
    return t;
}

// Derived straight from the shared base and not from PLListedSourceFolder, because its children
// are collections and not the shader files themselves.
PLISFGeneratorManager::PLISFGeneratorManager() : PLGeneratorSourceFolder(sourceTraits(), typeISFGeneratorManager) {}

const PLFileClass& PLISFGeneratorManager::fileClass()
{
    static const PLFileClass c = makeFileClass(
        PLFileClass::make<PLISFGeneratorManager>(sourceTraits().className, typeISFGeneratorManager, sourceTraits().kind),
        sourceTraits());
    return c;
}

void PLISFGeneratorManager::initialize()
{
    PLFile::registerFileClass(fileClass());
}

// Prepares a collection that exists only in memory and makes this node its parent and delegate. A
// null category marks the All collection, which keeps the name it has; any other value becomes the
// collection's name.
void PLISFGeneratorManager::setUpCollection(const PLFilePtr& node, const QString& category)
{
    auto collection = std::dynamic_pointer_cast<PLFileCollection>(node);
    if (!collection)
        return;
    // The read-only mark is lifted for the changes below and put back as the last step, so that
    // users cannot edit the finished collection.
    collection->setIsReadOnly(false);
    collection->setShouldWriteToDisk(false);
    collection->setIsDiskBased(false);
    collection->setWantsUniquePages(true);
    collection->setParent(sharedFile());
    if (auto self = selfAsDelegate())
        collection->addDelegate(self);
    const QImage icon = resourceImage(traits().iconName);
    if (!icon.isNull())
        collection->setIcon(icon);
    // Tests for null and not for empty: an empty category name still counts as a category.
    if (category.isNull()) {
        collection->setLoadFiles(true);
    } else {
        collection->setFileName(category);
        collection->setContentsIsSearchable(false);
    }
    collection->setIsReadOnly(true);
}

// Gathers the shaders, sorts them by their categories into collections, and only then fills the
// collections. Filling waits until the end so that each collection gets its files in a single
// move.
void PLISFGeneratorManager::threadedLoadMethod()
{
    PLFile::threadedLoadMethod();
    if (filePath().isEmpty() || deleted())
        return;
    setStatus(statusLoading);
    MutLockArray<PLFilePtr>* children = contentsArray();
    if (!children) {
        makeContentsArray();
        children = contentsArray();
    }
    auto manager = PLFileManager::defaultManager();
    const auto all = std::dynamic_pointer_cast<PLFileCollection>(manager->fileAtPath(kAllCollectionPath, typeCollection));

    // Defaults come first, then the folders in search order. A folder may occur twice, so the same
    // path can be in the list twice.
    QStringList candidates = ISFShaderFolders::defaultISFs(ISFShaderFolders::Generators);
    for (const QString& folder : ISFShaderFolders::generatorSourceFolders(TheApplication::customUserPath()))
        candidates << ISFShaderFolders::isfsInDirectory(folder, ISFShaderFolders::Generators);
    PLFileArray shaders;
    const PLFileClass& itemClass = PLISFGeneratorFile::fileClass();
    for (const QString& path : candidates) {
        if (!itemClass.canInitWithPath(path))
            continue;
        PLFilePtr item = manager->fileAtPath(path, typeISFGenerator);
        if (!item)
            continue;
        shaders.append(item);
        item->addLocalizedPath(traits().aliasPrefix + item->fileName());
    }
    // Shared by the early exit and the normal end, so both write the same form of text.
    auto describe = [this](qint64 n) {
        setExtendedFileDescription(QStringLiteral("Format: ISF Source Manager\n")
                                   + QStringLiteral("Description: Shows detected ISF categories\n")
                                   + (n > 0 ? QStringLiteral("Contents: %1 ISF shaders\n").arg(n)
                                            : QStringLiteral("Contents: No ISF shaders detected\n")));
    };
    if (candidates.isEmpty() || !all) {
        describe(0);
        return;
    }

    // True on the first successful load only; a refresh finds the All collection already in place
    // and keeps it, set-up included.
    if (!children->lockContainsIdenticalPtr(all.get())) {
        manager->addFileToDictionary(all);
        setUpCollection(all, QString());
        children->lockAddObject(all);
    }
    // Starts with the All collection, so it gets its description even when no shader names a
    // category.
    QList<std::shared_ptr<PLFileCollection>> toDescribe = {all};
    // The plain pointers used as keys stay valid because toDescribe holds each of these
    // collections until the method ends.
    QHash<const PLFileCollection*, PLFileArray> remembered;
    for (const PLFilePtr& shader : shaders) {
        if (shader->filePath().isEmpty())
            continue;
        const QStringList categories = shader->attributeForKey(PLISFGeneratorFile::kCategoriesAttribute).toStringList();
        for (const QString& name : categories) {
            // A category "Blur" has the path "ISFCategories:/Blur/", so all shaders naming it meet
            // in one collection.
            const auto collection = std::dynamic_pointer_cast<PLFileCollection>(
                manager->fileAtPath(QStringLiteral("ISFCategories:/%1/").arg(name), typeCollection));
            if (!collection)
                continue;
            // foundCats_ outlives the load: after a refresh a known category is not set up or
            // listed again, but its shaders are still gathered below.
            if (!foundCats_.lockContainsObject(name)) {
                foundCats_.lockAddObject(name);
                // A category called "All" names the All collection itself: it is set up and
                // listed once.
                if (!children->lockContainsIdenticalPtr(collection.get())) {
                    setUpCollection(collection, name);
                    manager->addFileToDictionary(collection);
                    children->lockAddObject(collection);
                }
            }
            PLFileArray& paths = remembered[collection.get()];
            // A shader found through two folders, or one that names a category twice, enters the
            // collection's list once.
            if (!paths.contains(shader))
                paths.append(shader);
            if (!toDescribe.contains(collection))
                toDescribe.append(collection);
        }
    }

    all->setIsReadOnly(false);
    sortChildren(localizedCaseInsensitiveLess);
    // Needs the read-only mark lifted just above. All shaders go in, including those without any
    // category.
    all->moveFiles(shaders, 0);
    sortChildren(localizedCaseInsensitiveLess);
    all->setIsReadOnly(true);
    // Sorting by name puts All among the categories, so it is taken out and set first: Abstract,
    // All, Blur becomes All, Abstract, Blur.
    children->lockRemoveIdenticalPtr(all.get());
    children->lockInsertObject(all, 0);
    // Counted after the move, from what the collection really holds and not from the number of
    // candidates.
    const qint64 n = all->contentsCount();

    for (const auto& collection : toDescribe) {
        collection->setIsReadOnly(false);
        // Usually empty for the All collection, which was filled above; it then only gets its
        // description. It has entries here only when a shader names the category "All".
        const PLFileArray items = remembered.value(collection.get());
        if (!items.isEmpty()) {
            collection->moveFiles(items, 0);
            collection->sortContentsWithDescriptors(localizedCaseInsensitiveLess);
        }
        // Written after the move, so that the count includes the files just added.
        collection->setExtendedFileDescription(QStringLiteral("Format: ISF Collection\n")
                                               + QStringLiteral("Category: %1\n").arg(collection->fileName())
                                               + QStringLiteral("Contents: %1 Shaders\n").arg(collection->contentsCount()));
        collection->setIsReadOnly(true);
        // Sent once the collection is complete and read-only again. This node is a delegate too,
        // but its fileDidChange ignores collections, so no new load follows.
        collection->notifyDelegatesFileDidChange();
    }
    // Comes last, with the size of the All collection, so a shader in three categories counts
    // once.
    describe(n);
}
