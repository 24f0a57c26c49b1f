/*
 * Builds the fixed top level of the media tree from a table of paths and kinds. The first load
 * takes each row to the file manager for its node, applies the row's texts, icon and search flag,
 * enters the root as the node's delegate and starts the loads the table asks for. The gathered
 * nodes then go into the contents in table order and get the root as parent; a later load finds
 * the contents in place and stops there.
 */
#include "media/library/PLRootFile.h"

#include "media/library/PLFileCollection.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLFileMetadata.h"
#include "platform/foundation/PLLog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QSysInfo>

namespace {

// A null text or icon leaves the child as its kind made it, and a true searchable is likewise not
// written. With loadNow false the root does not start the child's load.
struct RootChild {
    const char* path;
    qint64 type;
    const char* description;   // null: the kind's own
    const char* localizedPath;
    const char* icon;          // a desktop icon name
    bool searchable;
    bool loadNow;
};

// Compared as text with each row's path, so it must stay the same as in the Favorites row;
// otherwise the collection is not opened for adding files.
const char* const kFavoritesPath = "mirx:/Favorites";

// Children in menu order. "vide" is the video media-type identifier of the live-input manager.
const RootChild kChildren[] = {
    {"mirx:/Favorites", PLFile::typeCollection,
     "Format: Favorites Collection\nDescription: Save and load favorite files and directories\n", "/Favorites",
     "starred", false, true},
    {"/Volumes", PLFile::typeVolumes, nullptr, nullptr, nullptr, true, true},
    {"mirx:/Recent Files", PLFile::typeCollection, "Format: Recent Files\nDescription: Shows recently loaded files\n",
     "/Recent Files", "document-open-recent", true, true},
    {"mirx:/Recent Places", PLFile::typeCollection,
     "Format: Recent Places\nDescription: Shows recently loaded directories\n", "/Recent Places", "folder-recent",
     false, true},
    {"vide", PLFile::typeLiveInputManager, nullptr, nullptr, nullptr, true, false},
    {"/Syphon", PLFile::typeSyphonManager, nullptr, nullptr, nullptr, true, false},
    {"/NDI\u00AE", PLFile::typeNDIClientManager, nullptr, nullptr, nullptr, true, false},
    {"/DisplayInputs", PLFile::typeDisplayInputManager, nullptr, nullptr, nullptr, true, false},
    {"/kWindowsInputs", PLFile::typeWindowInputManager, nullptr, nullptr, nullptr, true, false},
    {"/ISFSources", PLFile::typeISFGeneratorManager, nullptr, nullptr, nullptr, true, false},
    {"/QCSources", PLFile::typeQCSourceManager, nullptr, nullptr, nullptr, true, false},
    {"/VuoSources", PLFile::typeVuoGeneratorManager, nullptr, nullptr, nullptr, true, false},
    {"/TouchDesignerSources", PLFile::typeTDGeneratorManager, nullptr, nullptr, nullptr, true, false},
    {"/CISources", PLFile::typeCIGeneratorManager, nullptr, nullptr, nullptr, true, true},
    {"/Text", PLFile::typeTextFileManager, "Format: Text Files\nDescription: Sample text files\n", nullptr, nullptr, true,
     true},
    {"/Layers", PLFile::typeReceiverManager, nullptr, nullptr, nullptr, true, false},
    {"/Plugins", PLFile::typePluginReceiverManager, nullptr, nullptr, nullptr, true, false},
    {"/Pages", PLFile::typePageController, "Format: Pages\nDescription: Shows the current project pages\n", nullptr,
     nullptr, true, false},
};

QImage desktopIcon(const char* name)
{
    // A QPixmap needs a QGuiApplication, so a process with just a core application, or none yet,
    // gets a null image, as does a null name.
    if (!name || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QImage();
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    return icon.isNull() ? QImage() : icon.pixmap(QSize(128, 128)).toImage();
}

}   // namespace

PLRootFile::PLRootFile()
{
    generalInit();
}

void PLRootFile::generalInit()
{
    setType(typeRoot);
    setExtendedFileDescription(
        QStringLiteral("Format: Mirx Sources\nDescription: Starting points for browsing media to use with Mirx\n"));
}

const PLFileClass& PLRootFile::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLRootFile>(QStringLiteral("PLRootFile"), typeRoot, QStringLiteral("Root"));
        k.allowTypeCheck = false;
        k.isDirectoryClass = true;
        // Only this exact path makes a root; the metadata test below compares the same path, and
        // the kind predicate is never true.
        k.canInitWithPath = [](const QString& path) { return path == QLatin1String("/Root"); };
        k.canInitWithMetadataItem = [](const PLMetadataItem& item) {
            return PLFileMetadata::path(item) == QLatin1String("/Root");
        };
        k.kindPredicate = PLPredicate::falsePredicate();
        return k;
    }();
    return c;
}

bool PLRootFile::initWithPath(const QString& path)
{
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", __func__);
        return false;
    }
    return true;
}

bool PLRootFile::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    return item && PLFile::initWithMetadataItem(item);
}

QString PLRootFile::fileName() const
{
    return QSysInfo::machineHostName();
}

QImage PLRootFile::copyLockRetainedIcon()
{
    return deleted() ? QImage() : desktopIcon("computer");
}

// Null and anything not built in get idle, so the root holds only built-in nodes loaded.
qint64 PLRootFile::statusForFile(PLFile* file)
{
    return (file && file->isBuiltInFile()) ? statusLoaded : statusIdle;
}

void PLRootFile::threadedLoadMethod()
{
    PLFile::threadedLoadMethod();
    if (filePath().isEmpty())
        return;
    setStatus(statusLoading);
    if (contentsArray())
        return;
    makeContentsArray();
    auto manager = PLFileManager::defaultManager();
    PLFilePtr self = sharedFile();
    PLFileArray children;
    for (const RootChild& entry : kChildren) {
        PLFilePtr child = manager->fileAtPath(QString::fromUtf8(entry.path), entry.type);
        // A row the manager gives no node for is left out, and the rest keep their order.
        if (!child)
            continue;
        if (entry.description)
            child->setExtendedFileDescription(QString::fromUtf8(entry.description));
        // The Recent Places row, for one, makes its node known under /Recent Places as well as
        // mirx:/Recent Places.
        if (entry.localizedPath)
            child->addLocalizedPath(QString::fromUtf8(entry.localizedPath));
        if (entry.icon)
            child->setIcon(desktopIcon(entry.icon));
        // PLSearchFile::searchFiles() does not go into such a child, though the child itself can
        // still match a search.
        if (!entry.searchable)
            child->setContentsIsSearchable(false);
        // The favourites are the user's own list: files are added to it and dropped on it.
        if (qstrcmp(entry.path, kFavoritesPath) == 0)
            if (const auto favorites = std::dynamic_pointer_cast<PLFileCollection>(child))
                favorites->setIsReadOnly(false);
        // Entered before loadIfNeeded(), so what a child reports during its load already reaches
        // the root.
        if (self)
            child->addDelegate(std::static_pointer_cast<PLFileDelegateProtocol>(self));
        if (entry.loadNow)
            child->loadIfNeeded();
        children.append(child);
    }
    // The list goes in as a whole, so a reader meets either no children or all of them, not a
    // half-built menu.
    contentsArray()->lockReplaceWithObjectsFromArray(children);
    for (const PLFilePtr& child : children)
        child->setParent(self);
}

void PLRootFile::unload()
{
    PLFile::unload();
    setStatus(statusIdle);
}

void PLRootFile::refresh()
{
    PLFile::refresh();
    // Queued instead of loaded here, so the caller does not wait for the load; with no shared
    // pointer to the root nothing is queued.
    if (PLFilePtr self = sharedFile())
        PLFileManager::defaultManager()->addFileToLoadingQueue(self);
}
