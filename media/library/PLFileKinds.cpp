/*
 * Defines the descriptions of the live-source kinds and the table that fixes the priority of all
 * built-in kinds. Live items don't capture anything themselves: they ask MediaLibrarySeams or the
 * tap list whether their source exists, and pass start and stop requests to the seams. Input
 * devices, displays and Syphon servers work out their status on each call, whereas a window item
 * stores its status and brings it up to date in refresh. Folder kinds receive their children from
 * outside, and all of them swap the list through PLLiveInputManager::replaceItems.
 */
#include "media/library/PLFileKinds.h"

#include "control/routing/PLTapSend.h"
#include "media/library/MediaLibrarySeams.h"
#include "media/library/PLDrivesManager.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileCollection.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "media/library/PLAVFFile.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLFileMetadata.h"
#include "media/library/PLFileTypeIcons.h"
#include "media/library/PLFolder.h"
#include "media/library/PLGIFFile.h"
#include "media/library/PLImageFile.h"
#include "media/library/PLPDFFile.h"
#include "media/library/PLQCFile.h"
#include "media/library/PLReceiverFiles.h"
#include "media/library/PLRootFile.h"
#include "media/library/PLSearchFile.h"
#include "media/library/PLTDGeneratorFile.h"
#include "media/library/PLTextFile.h"
#include "media/library/PLTextFileManager.h"
#include "media/library/PLVuoGeneratorFile.h"

#include <algorithm>

namespace {

// What the video inputs know of a live item's input (none found when no one answers).
MediaLibrarySeams::LiveItemInput liveInputOf(const PLFile& item, int winNum = -1)
{
    return MediaLibrarySeams::liveItemInput(item.type(), item.filePath(), item.fileName(), winNum)
        .value_or(MediaLibrarySeams::LiveItemInput{});
}

// A live item is missing while its input is gone, cached while it captures, else as stored.
qint64 liveItemStatus(const PLFile& item, qint64 stored)
{
    // `stored` is passed in because the callers are status() overrides; asking item.status() here
    // would call straight back into them without end.
    const auto in = liveInputOf(item);
    if (!in.found)
        return PLFile::statusMissing;
    return in.running ? PLFile::statusCached : stored;
}

std::function<bool(const QString&)> pathIs(const QString& exact)
{
    return [exact](const QString& path) { return path == exact; };
}

// A video tap of that name exists and its type is one of `types` (any type when empty).
std::function<bool(const QString&)> tapNamed(const QList<qint64>& types)
{
    return [types](const QString& name) {
        if (name.isEmpty())
            return false;
        // The tap is looked up at each call, so the answer follows taps that come and go after the
        // kind was registered.
        const auto tap = PLTapSend::findTapNamed(name);
        return tap && (types.isEmpty() || types.contains(tap->type()));
    };
}

// Builds the description shared by the simple kinds. Without `accepts` the path check stays unset
// and the kind refuses every path, though fileAtPath with its type number can still make one. The
// constant false predicate keeps these kinds out of predicate searches unless the caller replaces
// it, as PLLiveInputManager does.
template <class Kind>
PLFileClass thinKind(const QString& className, qint64 type, const QString& kind, bool allowTypeCheck,
                     std::function<bool(const QString&)> accepts = {})
{
    PLFileClass c = PLFileClass::make<Kind>(className, type, kind);
    c.allowTypeCheck = allowTypeCheck;
    c.isDirectoryClass = Kind::kContainer;
    c.canInitWithPath = std::move(accepts);
    c.kindPredicate = PLPredicate::falsePredicate();
    return c;
}

} // namespace

// The function-local static is built once, on first use, and its address never changes. The
// variadic parameter is needed because braces don't shield commas from the preprocessor: the comma
// in `{QStringLiteral("vide"), QStringLiteral("muxx")}` splits the argument, and __VA_ARGS__ puts
// the pieces back together.
#define MIRX_FILE_CLASS(Kind, ...)                            \
    const PLFileClass& Kind::fileClass()                      \
    {                                                         \
        static const PLFileClass c = __VA_ARGS__;             \
        return c;                                             \
    }

MIRX_FILE_CLASS(PLNDIClientFile, thinKind<PLNDIClientFile>(QStringLiteral("PLNDIClientFile"), PLFile::typeNDIClient,
                                                           QStringLiteral("NDI\u00AE Client"), false, tapNamed({})))
MIRX_FILE_CLASS(PLLiveInputDevice,
                thinKind<PLLiveInputDevice>(QStringLiteral("PLLiveInputDevice"), PLFile::typeLiveInput,
                                            QStringLiteral("Live Input"), false, [](const QString& path) {
                                                // No answer from the seam counts as a refusal.
                                                return MediaLibrarySeams::isLiveInputUniqueID(path).value_or(false);
                                            }))
MIRX_FILE_CLASS(PLLiveInputManager, [] {
    // "vide" and "muxx": the video and muxed media-type identifiers.
    const QStringList types = {QStringLiteral("vide"), QStringLiteral("muxx")};
    auto c = thinKind<PLLiveInputManager>(QStringLiteral("PLLiveInputManager"), PLFile::typeLiveInputManager,
                                          QStringLiteral("Video Input Manager"), false,
                                          [types](const QString& path) { return types.contains(path); });
    c.supportedUTIs = types;
    // Replaces thinKind's constant false, so a predicate search for this kind matches items whose
    // content type is either identifier.
    c.kindPredicate = PLFileClass::kindPredicateIn(QStringLiteral("kMDItemContentType"), types);
    return c;
}())
bool PLLiveInputDevice::threadedCacheMethod()
{
    MediaLibrarySeams::startLiveInput(filePath());
    // The result says nothing about whether capture began; status() turns to cached only once the
    // input is found and running.
    return true;
}

PLLiveInputDevice::PLLiveInputDevice()
{
    setSizingMode(-1);
    setExtendedFileDescription(QStringLiteral("Format: Video Capture Device"));
}

qint64 PLLiveInputDevice::status() const
{
    // A deleted item reports its stored status and no longer asks about its input.
    return deleted() ? PLFile::status() : liveItemStatus(*this, PLFile::status());
}

void PLLiveInputManager::setLiveInputItems(const PLFileArray& items)
{
    replaceItems(*this, contentsArray(), items);
}

PLWindowInputFile::PLWindowInputFile()
{
    setSizingMode(-1);
    setExtendedFileDescription(QStringLiteral("Format: Window Input"));
}

bool PLWindowInputFile::initWithPath(const QString& path)
{
    if (path.isEmpty() || !PLFile::initWithPath(path))
        return false;
    // Skipping empty parts drops the one before the leading slash, so `/kWindowsInputs/App/a/b`
    // splits into four parts and everything from index 2 is rejoined as `a/b`. A window title
    // containing slashes is thus kept whole.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() >= 3)
        setFileName(parts.mid(2).join(QLatin1Char('/')));
    // Must follow the naming above, since the lookup sends fileName() along with the path. A name
    // found this way overrides the one cut from the path.
    if (const auto in = input(); in.found) {
        if (!in.name.isEmpty())
            setFileName(in.name);
        setWinNum(in.winNum);
    }
    return true;
}

bool PLWindowInputFile::noteLayerAudioDevice(const std::shared_ptr<const void>& device)
{
    if (deleted())
        return false;
    // The flag tells "never told" from "told there is no device": an empty weak pointer locks to
    // null, so without it a first call with null would look unchanged. For the same reason, a
    // device that has since been destroyed compares equal to null.
    if (layerAudioDeviceKnown_ && lastLayerAudioDevice_.lock() == device)
        return false;
    lastLayerAudioDevice_ = device;
    layerAudioDeviceKnown_ = true;
    return true;
}

MediaLibrarySeams::LiveItemInput PLWindowInputFile::input() const
{
    // Sends the stored window number too, which the other live items leave at -1, so that a window
    // can still be found after its title changes.
    return liveInputOf(*this, winNum());
}

bool PLWindowInputFile::threadedCacheMethod()
{
    MediaLibrarySeams::startLiveItem(type(), filePath());
    return true;
}

void PLWindowInputFile::unload()
{
    PLFile::unload();
    // Stopping needs only the type and path, so it is also requested for a window that is already
    // gone.
    MediaLibrarySeams::stopLiveItem(type(), filePath());
    // A gone window stays missing; otherwise the item is idle until wanted again.
    if (PLFile::status() != statusMissing)
        setStatus(statusIdle);
}

void PLWindowInputFile::clearCache()
{
    MediaLibrarySeams::stopLiveItem(type(), filePath());
    PLFile::clearCache();
}

void PLWindowInputFile::refresh()
{
    if (deleted() || deletedByForce())
        return;
    const auto in = input();
    if (!in.found) {
        // Delegates hear once that the window is gone; further refreshes while it stays missing
        // return here silently.
        if (PLFile::status() == statusMissing)
            return;
        setStatus(statusMissing);
        notifyDelegatesFileDidChange();
        return;
    }
    bool changed = false;
    // A returning window goes from missing to idle, not straight to cached, even if its input is
    // already running. From idle the cached check below doesn't apply.
    if (PLFile::status() == statusMissing) {
        setStatus(statusIdle);
        changed = true;
    }
    // Cached means captured here: a window disabled meanwhile is loaded, not cached, so a layer
    // still wanting it enables it again.
    if (!in.running && PLFile::status() == statusCached) {
        setStatus(statusLoaded);
        changed = true;
    }
    // A negative number means none was reported; the last known one is kept, as later lookups use
    // it.
    if (in.winNum >= 0)
        setWinNum(in.winNum);
    if (!in.name.isEmpty() && fileName() != in.name) {
        setFileName(in.name);
        changed = true;
    }
    // One call covers all the changes gathered above: a window that comes back under a new title
    // notifies once, after both status and name are set. A changed window number alone doesn't
    // count.
    if (changed)
        notifyDelegatesFileDidChange();
    updateStatus();
}

void PLWindowInputFile::updateStatus()
{
    if (deleted() || deletedByForce())
        return;
    PLFile::updateStatus();
}

QImage PLWindowInputFile::copyLockRetainedIcon()
{
    if (deleted())
        return {};
    // A missing window is left to the base class even without a picture, so that it doesn't show
    // the ordinary window icon.
    if (PLFile::status() == statusMissing || hasIcon())
        return PLFile::copyLockRetainedIcon();
    return PLFileTypeIcons::themeImage(QStringLiteral("preferences-system-windows"), QStringLiteral("video-display"));
}

QString PLWindowInputFileManager::emptyDirectoryString() const
{
    // No answer is treated as not running, so the text about enabling inputs appears in that case
    // too.
    return MediaLibrarySeams::windowInputsRunning().value_or(false)
        ? QStringLiteral("No Open Windows Available")
        : QStringLiteral("Window Inputs Disabled - See VidIn Section of Workspace Inspector");
}

PLDisplayInputFile::PLDisplayInputFile()
{
    setSizingMode(-1);
    setExtendedFileDescription(QStringLiteral("Format: Screen Capture"));
}

qint64 PLDisplayInputFile::status() const
{
    return deleted() ? PLFile::status() : liveItemStatus(*this, PLFile::status());
}

bool PLDisplayInputFile::threadedCacheMethod()
{
    MediaLibrarySeams::startLiveItem(type(), filePath());
    return true;
}

void PLDisplayInputFile::unload()
{
    PLFile::unload();
    // This sets only the stored status. While the screen's input is found and running, status()
    // goes on answering cached.
    setStatus(statusIdle);
}

void PLDisplayInputFile::refresh()
{
    if (deleted() || deletedByForce())
        return;
    // Uses the computed status(), so a screen that has just gone is noticed here without anything
    // having stored it as missing.
    if (status() == statusMissing) {
        notifyDelegatesFileDidChange();
        return;
    }
    // The pending mark shows through status() only while the input is found but not running; the
    // computed answers outrank it otherwise.
    setStatus(statusRefreshPending);
    updateStatus();
}

QImage PLDisplayInputFile::copyLockRetainedIcon()
{
    if (deleted())
        return {};
    if (status() == statusMissing || hasIcon())
        return PLFile::copyLockRetainedIcon();
    return PLFileTypeIcons::themeImage(QStringLiteral("computer"), QStringLiteral("video-display"));
}

bool PLDisplayInputFile::updateDisplayPresence()
{
    if (deleted())
        return false;
    const auto in = liveInputOf(*this);
    // The exchange stores the new state and returns the old one in a single step. Starting from
    // -1, a first check always answers true; after that 1 to 1 is false and 1 to 0 is true.
    return displayPresence_.exchange(in.found ? 1 : 0) != (in.found ? 1 : 0);
}

PLSyphonServerFile::PLSyphonServerFile()
{
    setSizingMode(-1);
    setExtendedFileDescription(QStringLiteral("Format: Syphon"));
}

qint64 PLSyphonServerFile::status() const
{
    if (deleted())
        return PLFile::status();
    // An empty path counts as missing without a lookup. Any tap of that name will do, whatever its
    // type, and the tap's existence only lets the stored status through.
    const QString path = filePath();
    const auto tap = path.isEmpty() ? nullptr : PLTapSend::findTapNamed(path);
    return tap ? PLFile::status() : statusMissing;
}

void PLSyphonFileManager::setLiveInputItems(const PLFileArray& items)
{
    PLLiveInputManager::replaceItems(*this, contentsArray(), items);
}

void PLWindowInputFileManager::setLiveInputItems(const PLFileArray& items)
{
    PLLiveInputManager::replaceItems(*this, contentsArray(), items);
}

void PLDisplayInputFileManager::setLiveInputItems(const PLFileArray& items)
{
    PLLiveInputManager::replaceItems(*this, contentsArray(), items);
}

void PLLiveInputManager::replaceItems(PLFile& folder, MutLockArray<PLFilePtr>* array, const PLFileArray& items)
{
    if (!array || folder.deleted())
        return;
    // Holds the old children past the guard's scope. If the array had the last reference to a
    // node, overwriting it directly would run that node's destructor with the write lock held.
    PLFileArray dropped;
    {
        auto g = array->writeGuard();
        dropped = array->array();
        array->array() = items;
    }
    dropped.clear();   // released outside the array's lock
    // Sent after the guard is gone, so a delegate can read the new children at once. It is sent
    // even when `items` equals the old list.
    folder.notifyDelegatesFileDidChange();
}

MIRX_FILE_CLASS(PLWindowInputFile, thinKind<PLWindowInputFile>(QStringLiteral("PLWindowInputFile"), PLFile::typeWindowInput,
                                                               QStringLiteral("Window Input"), false))
MIRX_FILE_CLASS(PLWindowInputFileManager,
                thinKind<PLWindowInputFileManager>(QStringLiteral("PLWindowInputFileManager"), PLFile::typeWindowInputManager,
                                                   QStringLiteral("Window Input Manager"), false))
MIRX_FILE_CLASS(PLBlackMagicInputFile,
                thinKind<PLBlackMagicInputFile>(QStringLiteral("PLBlackMagicInputFile"), PLFile::typeBlackMagicInput,
                                                QStringLiteral("BlackMagic Input"), false))
MIRX_FILE_CLASS(PLDisplayInputFile, thinKind<PLDisplayInputFile>(QStringLiteral("PLDisplayInputFile"), PLFile::typeDisplayInput,
                                                                 QStringLiteral("Display Input"), false))
MIRX_FILE_CLASS(PLDisplayInputFileManager,
                thinKind<PLDisplayInputFileManager>(QStringLiteral("PLDisplayInputFileManager"),
                                                    PLFile::typeDisplayInputManager, QStringLiteral("Display Inputs"), false,
                                                    pathIs(QStringLiteral("/DisplayInputs"))))
MIRX_FILE_CLASS(PLNDIClientFileManager,
                thinKind<PLNDIClientFileManager>(QStringLiteral("PLNDIClientFileManager"), PLFile::typeNDIClientManager,
                                                 QStringLiteral("NDI\u00AE"), false, pathIs(QStringLiteral("ndi:/"))))
MIRX_FILE_CLASS(PLSyphonServerFile, thinKind<PLSyphonServerFile>(QStringLiteral("PLSyphonServerFile"), PLFile::typeSyphonServer,
                                                                 QStringLiteral("Syphon Server"), false, tapNamed({})))
MIRX_FILE_CLASS(PLSyphonFileManager,
                thinKind<PLSyphonFileManager>(QStringLiteral("PLSyphonFileManager"), PLFile::typeSyphonManager,
                                              QStringLiteral("Syphon"), false, pathIs(QStringLiteral("syphon:/"))))
#undef MIRX_FILE_CLASS

QList<const PLFileClass*> PLFileKindTable()
{
    // Order matters: lookups take the first kind that accepts, so moving a row changes the result
    // wherever two kinds accept the same thing. PLGIFFile stands before PLImageFile, for instance,
    // and wins any metadata item both accept. A new row also needs its own class name and type
    // number, or addKind drops it without a message.
    QList<const PLFileClass*> table = {
        &PLFolder::fileClass(),
        &PLDrivesManager::fileClass(),
        &PLMediaPage::fileClass(),
        &PLFileClip::fileClass(),
        &PLQCFile::fileClass(),
        &PLAVFFile::fileClass(),
        &PLGIFFile::fileClass(),
        &PLPDFFile::fileClass(),
        &PLImageFile::fileClass(),
        &PLTextFile::fileClass(),
        &PLISFGeneratorFile::fileClass(),
        &PLNDIClientFile::fileClass(),
        &PLVuoGeneratorFile::fileClass(),
        &PLTDGeneratorFile::fileClass(),
        &PLPluginReceiverFile::fileClass(),
        &PLCIGeneratorFile::fileClass(),
        &PLLiveInputDevice::fileClass(),
        &PLLiveInputManager::fileClass(),
        &PLCIGeneratorManager::fileClass(),
        &PLFileCollection::fileClass(),
        &PLSearchFile::fileClass(),
        &PLReceiverFile::fileClass(),
        &PLReceiverFileManager::fileClass(),
        &PLPageController::fileClass(),
        &PLTextFileManager::fileClass(),
        &PLWindowInputFile::fileClass(),
        &PLWindowInputFileManager::fileClass(),
        &PLBlackMagicInputFile::fileClass(),
        &PLDisplayInputFile::fileClass(),
        &PLDisplayInputFileManager::fileClass(),
        &PLNDIClientFileManager::fileClass(),
        &PLSyphonServerFile::fileClass(),
        &PLSyphonFileManager::fileClass(),
        &PLPluginReceiverFileManager::fileClass(),
        &PLRootFile::fileClass(),
    };
    return table;
}
