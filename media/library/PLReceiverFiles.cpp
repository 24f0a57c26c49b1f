/*
 * Turns the application's live taps into library nodes: a tap's name is an item's path, and the
 * item reads as present only while a live tap of a fitting type has that name. A notice of a
 * changed tap queues one listing on the main thread, which goes through the two folders, moves
 * renamed items to their new names, matches taps to items, swaps the children and purges those
 * that left. Items hold their tap weakly, so a listing can recognise a rename without keeping the
 * tap alive.
 */
#include "media/library/PLReceiverFiles.h"

#include "control/routing/PLTapSend.h"
#include "control/routing/PLTapType.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLFileTypeIcons.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"

#include <atomic>

namespace {

constexpr qint64 kLayerTapMask = PLTapType::MainOutput | PLTapType::Layer | PLTapType::LayerPreFX | PLTapType::Group |
                                 PLTapType::GroupPreFX;

// A live tap of that name whose type the item takes.
std::shared_ptr<PLTapSend> acceptedTapNamed(const QString& name, const std::function<bool(qint64)>& accepts)
{
    if (name.isEmpty())
        return nullptr;
    auto tap = PLTapSend::findTapNamed(name);
    return tap && !tap->deleted() && accepts(tap->type()) ? tap : nullptr;
}

// FXOutput is taken here but is not named in kLayerTapMask: a node opened by such a tap's name is
// valid, while a notice about a tap of just that type queues no listing.
bool isReceiverTapType(qint64 t)
{
    return t == PLTapType::MainOutput || t == PLTapType::Layer || t == PLTapType::LayerPreFX || t == PLTapType::Group ||
           t == PLTapType::GroupPreFX || t == PLTapType::FXOutput;
}

// An item's path is a tap name and no file, so the kind rests on the given path test: the type
// check is off and the kind predicate is never true.
PLFileClass tapKind(PLFileClass c, std::function<bool(const QString&)> accepts)
{
    c.allowTypeCheck = false;
    c.canInitWithPath = std::move(accepts);
    c.kindPredicate = PLPredicate::falsePredicate();
    return c;
}

QString folderDescription(const char* format, const char* what, qsizetype count, const char* noun, const char* none)
{
    return QStringLiteral("Format: %1\nDescription: %2\n").arg(QLatin1String(format), QLatin1String(what))
        + (count ? QStringLiteral("Contents: %1 %2\n").arg(count).arg(QLatin1String(noun))
                 : QStringLiteral("Contents: %1\n").arg(QLatin1String(none)));
}

std::atomic<bool> listingQueued{false};

} // namespace

// ---- Items

PLTapItemFile::PLTapItemFile()
{
    setSizingMode(-1);
}

bool PLTapItemFile::initWithPath(const QString& path)
{
    if (path.isEmpty() || !PLFile::initWithPath(path))
        return false;
    setFileName(path);
    return true;
}

// Worked out at each call from the path, not from the remembered tap: the base's status counts
// only while a live tap of an accepted type has this name. So an item turns missing as soon as its
// tap goes and comes back with the next tap of that name, with no setter called.
qint64 PLTapItemFile::status() const
{
    if (deleted())
        return PLFile::status();
    return acceptedTapNamed(filePath(), [this](qint64 t) { return acceptsTapType(t); }) ? PLFile::status()
                                                                                        : statusMissing;
}

void PLTapItemFile::unload()
{
    PLFile::unload();
    setStatus(statusIdle);
}

// Nothing is read again here. The delegates are told because status() may give a new answer though
// nothing was stored in the node.
void PLTapItemFile::refresh()
{
    if (deleted() || deletedByForce())
        return;
    notifyDelegatesFileDidChange();
    updateStatus();
}

QImage PLTapItemFile::copyLockRetainedIcon()
{
    if (deleted())
        return {};
    if (status() == statusMissing || hasIcon())
        return PLFile::copyLockRetainedIcon();
    // One picture each, made once: menus scale and cache item icons by picture.
    static const QImage plugin = PLFileTypeIcons::themeImage(QStringLiteral("application-x-addon"));
    static const QImage receiver = PLFileTypeIcons::themeImage(QStringLiteral("video-display"));
    return type() == typePluginReceiver ? plugin : receiver;
}

// The weak pointer is turned into a shared one under the lock, so the tap cannot vanish while it
// is looked at. A tap that others still hold but that is marked deleted counts as gone.
std::shared_ptr<PLTapSend> PLTapItemFile::tap() const
{
    std::lock_guard g(tapLock_);
    auto t = tap_.lock();
    return t && !t->deleted() ? t : nullptr;
}

void PLTapItemFile::setTap(const std::shared_ptr<PLTapSend>& tap)
{
    std::lock_guard g(tapLock_);
    tap_ = tap;
}

PLReceiverFile::PLReceiverFile()
{
    setType(typeReceiver);
    setExtendedFileDescription(QStringLiteral("Format: Video Receiver"));
}

bool PLReceiverFile::acceptsTapType(qint64 tapType) const
{
    return isReceiverTapType(tapType);
}

PLPluginReceiverFile::PLPluginReceiverFile()
{
    setType(typePluginReceiver);
}

bool PLPluginReceiverFile::acceptsTapType(qint64 tapType) const
{
    return tapType == PLTapType::Plugin;
}

const PLFileClass& PLReceiverFile::fileClass()
{
    static const PLFileClass c = tapKind(
        PLFileClass::make<PLReceiverFile>(QStringLiteral("PLReceiverFile"), typeReceiver, QStringLiteral("Video Receiver")),
        [](const QString& path) { return acceptedTapNamed(path, isReceiverTapType) != nullptr; });
    return c;
}

const PLFileClass& PLPluginReceiverFile::fileClass()
{
    static const PLFileClass c = tapKind(
        PLFileClass::make<PLPluginReceiverFile>(QStringLiteral("PLPluginReceiverFile"), typePluginReceiver,
                                                QStringLiteral("Plugin Receiver")),
        [](const QString& path) {
            return acceptedTapNamed(path, [](qint64 t) { return t == PLTapType::Plugin; }) != nullptr;
        });
    return c;
}

// ---- Folders

bool PLTapFolderFile::initWithPath(const QString& path)
{
    if (path.isNull() || !PLFile::initWithPath(path))
        return false;
    setFileName(folderName());
    return true;
}

// Keeps the folder's delegate entries in step with its list. With A, B, C replaced by B, C, D, the
// folder becomes D's delegate, leaves A and returns A, while B and C are not touched. The new
// items are not tested for null, so a caller must pass none.
PLFileArray PLTapFolderFile::replaceChildren(const PLFileArray& items)
{
    const PLFileArray before = contents();
    PLLiveInputManager::replaceItems(*this, contentsArray(), items);
    const PLFilePtr self = sharedFile();
    PLFileArray gone;
    for (const auto& item : before)
        if (item && !items.contains(item))
            gone.append(item);
    if (!self)
        return gone;
    for (const auto& item : items)
        if (!before.contains(item))
            item->addDelegate(self);
    for (const auto& item : gone)
        item->removeDelegate(self.get());
    return gone;
}

QString PLReceiverFileManager::descriptionFor(qsizetype count) const
{
    return folderDescription("Video Receiver Manager", "Shows active Mirx video layers and other video feeds", count,
                             "Video Receivers", "No analyzed Video Receiver detected");
}

QString PLPluginReceiverFileManager::descriptionFor(qsizetype count) const
{
    return folderDescription("Plugin Image Generators", "Shows a list of active Mirx plugins with published images",
                             count, "Plugin Image Generators", "No active Plugin Image Generators detected");
}

const PLFileClass& PLReceiverFileManager::fileClass()
{
    static const PLFileClass c = [] {
        auto k = tapKind(PLFileClass::make<PLReceiverFileManager>(QStringLiteral("PLReceiverFileManager"),
                                                                  typeReceiverManager, QStringLiteral("Layer Receivers")),
                         [](const QString& path) { return path == QLatin1String("receivers:/"); });
        k.isDirectoryClass = true;
        return k;
    }();
    return c;
}

const PLFileClass& PLPluginReceiverFileManager::fileClass()
{
    static const PLFileClass c = [] {
        auto k = tapKind(PLFileClass::make<PLPluginReceiverFileManager>(QStringLiteral("PLPluginReceiverFileManager"),
                                                                        typePluginReceiverManager,
                                                                        QStringLiteral("Plugin Receivers")),
                         [](const QString& path) { return path == QLatin1String("plugins:/"); });
        k.isDirectoryClass = true;
        return k;
    }();
    return c;
}

// ---- The lister

namespace {

void listFolder(PLFileManager& manager, const QString& path, qint64 folderType)
{
    const auto folder = std::dynamic_pointer_cast<PLTapFolderFile>(manager.fileAtPath(path, folderType));
    if (!folder || folder->deleted())
        return;
    // A child whose tap was renamed takes the new name first, so that the listing below finds it
    // at its tap's name instead of making a second item there.
    PLFileArray renamed;
    // Take a tap renamed from Layer 1 to Intro: the item at Layer 1 still holds the tap, sees the
    // other name and moves to Intro. The listing below then finds it there, so a layer playing it
    // keeps the same node.
    for (const auto& f : folder->contents()) {
        const auto item = std::dynamic_pointer_cast<PLTapItemFile>(f);
        const auto tap = item ? item->tap() : nullptr;
        if (!tap)
            continue;
        const QString name = tap->name();
        if (name.isEmpty() || name == item->filePath())
            continue;
        // fileExistsAtPath() goes first because fileAtPath() could make a node under the new name,
        // the duplicate this pass is there to prevent.
        if (manager.fileExistsAtPath(name) && manager.fileAtPath(name) != item)
            continue;   // a node of that name is registered already: the listing takes that one
        item->setFilePath(name);
        item->setFileName(name);
        renamed.append(item);
    }
    PLFileArray items;
    for (const QString& name : PLTapSend::tapNamesMatchingType(folder->tapMask())) {
        const auto tap = PLTapSend::findTapNamed(name);
        // findTapNamed() goes by name alone, so the type is checked against the mask again; a tap
        // gone since the names were gathered comes back null.
        if (!tap || !(tap->type() & folder->tapMask()))
            continue;
        const auto item = std::dynamic_pointer_cast<PLTapItemFile>(manager.fileAtPath(name, folder->childType()));
        // Two taps of one name lead to the same node, which is listed once.
        if (!item || item->type() != folder->childType() || items.contains(item))   // a path some other node has
            continue;
        item->setTap(tap);
        item->setFileName(name);
        items.append(item);
    }
    // Taken before replaceChildren(), which swaps the list; afterwards the newcomers could not be
    // told from the items that stayed.
    const PLFileArray before = folder->contents();
    const PLFileArray gone = folder->replaceChildren(items);
    folder->setExtendedFileDescription(folder->descriptionFor(items.size()));
    folder->setContentsMenuNeedsRefresh(true);
    // A layer playing a renamed item reads the new name; one holding a gone item shows it
    // missing, and one holding an item whose tap came back (listed anew) shows it again.
    for (const auto& f : renamed)
        f->refresh();
    for (const auto& f : items)
        if (!before.contains(f))
            f->refresh();
    for (const auto& f : gone)
        f->refresh();
    if (!gone.isEmpty())
        manager.purgeFiles(gone);
}

} // namespace

void PLReceiverFolders::list(PLFileManager& manager)
{
    listFolder(manager, QStringLiteral("/Layers"), PLFile::typeReceiverManager);
    listFolder(manager, QStringLiteral("/Plugins"), PLFile::typePluginReceiverManager);
}

void PLReceiverFolders::list()
{
    // Lowered before the folders are read, so a tap that changes during the listing queues another
    // one; lowered at the end, it would swallow that change.
    listingQueued.store(false);
    // At quit the layers' taps go while the library shuts down: nothing is listed any more.
    if (!PLFileManager::made() || PLFileManager::isQuitting())
        return;
    if (const auto manager = PLFileManager::defaultManager())
        list(*manager);
}

void PLReceiverFolders::scheduleListing()
{
    // exchange() sets the flag and returns the old value in one step, so of several threads
    // arriving together one finds false and posts the listing.
    if (listingQueued.exchange(true))
        return;
    runOnMain([] { list(); });
}

void PLReceiverFolders::observeTaps()
{
    static bool observing = false;
    if (!observing) {
        observing = true;
        NotificationCenter::defaultCenter().addObserver(PLTapSendArrayChangedNotification, nullptr, [](const PLNotification& n) {
            // The tap may be in its teardown: only its type is read.
            const auto* tap = static_cast<const PLTapSend*>(n.object);
            if (!tap || (tap->type() & (kLayerTapMask | PLTapType::Plugin)))
                scheduleListing();
        });
    }
    // The observer is in place before this first listing, so a tap added in between is not missed.
    list();
}
