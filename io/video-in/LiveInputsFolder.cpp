/*
 * Mirrors the registered live inputs into folders of the media library: capture devices, screens,
 * windows grouped by application, and received Syphon taps. A listing turns inputs into items, and
 * replaceChildren swaps them into their folder and clears out the ones that are gone.
 * observeRegistry ties listings to the registry's notifications and gives the library functions to
 * start, stop and query an item. Listings share one recursive lock, while the table of screens has
 * a separate lock for quick lookups. Items and inputs are linked by path, which holds a unique ID
 * for devices and screens, and application plus window for window inputs.
 */
#include "io/video-in/LiveInputsFolder.h"

#include "control/routing/PLTapSend.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/DisplayInput.h"
#include "io/video-in/WindowInput.h"
#include "io/video-in/WindowVidInputsCtrlr.h"
#include "media/library/MediaLibrarySeams.h"
#include "io/video-in/ProjVideoInputs.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileKinds.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"

#include <QHash>

#include <mutex>

namespace {

// Players and audio menus read a source's audio device again on this (media/players names it).
const QString kFileAssociatedAudioChanged = QStringLiteral("PLFileAssociatedAudioChangedNotification");

// Application and window names are outside text: "/" would make a deeper path of one, "." or
// ".." another folder's.
QString pathPart(const QString& text)
{
    // "a/b" becomes "a-b", "." becomes "--", ".." becomes "---" and an empty name becomes "-".
    // windowInputFor compares names after the same conversion, so a change here affects both the
    // making and the finding of items.
    QString part = QString(text).replace(QLatin1Char('/'), QLatin1Char('-'));
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
        part.replace(QLatin1Char('.'), QLatin1Char('-')).prepend(QLatin1Char('-'));
    return part;
}

// Three screens give "Contents: 3 Screens"; a count of zero writes the text in none instead.
QString folderDescription(const char* format, const char* what, qsizetype count, const char* noun, const char* none)
{
    return QStringLiteral("Format: %1\nDescription: %2\n").arg(QLatin1String(format), QLatin1String(what))
        + (count ? QStringLiteral("Contents: %1 %2\n").arg(count).arg(QLatin1String(noun))
                 : QStringLiteral("Contents: %1\n").arg(QLatin1String(none)));
}

// The screens by unique ID as last listed: finding one by asking each input for its ID costs
// window-server round trips, and an item's status is read at every paint.
std::mutex listedScreensLock;
// Weak pointers, so the table doesn't keep an input alive after the registry has dropped it.
// refreshScreens replaces the table as a whole.
QHash<QString, std::weak_ptr<DisplayInput>> listedScreens;

std::shared_ptr<DisplayInput> listedScreen(const QString& uniqueID)
{
    std::shared_ptr<DisplayInput> d;
    {
        std::lock_guard g(listedScreensLock);
        d = listedScreens.value(uniqueID).lock();
    }
    // Still in the registry: one dropped since the listing is gone.
    return d && ProjVideoInputs::displayInputs().contains(d) ? d : nullptr;
}

// A missing controller counts as not running. refreshWindows then lists no windows and
// windowInputFor finds none.
bool windowCaptureRuns()
{
    const auto ctrl = WindowVidInputsCtrlr::mainInstance();
    return ctrl && ctrl->isRunning();
}

} // namespace

namespace {
// Listings from two threads would each purge what the other just listed. Recursive: an item's
// delegates may post a change that lists again on this thread.
std::recursive_mutex listing;
} // namespace

// Lists the Syphon folder alone, for changes that concern received taps. It takes the listing lock
// here because refreshSyphon takes none and relies on its caller.
void LiveInputsFolder::refreshSyphonFolder()
{
    std::lock_guard g(listing);
    if (!PLFileManager::made())
        return;
    if (const auto manager = PLFileManager::defaultManager())
        refreshSyphon(*manager);
}

void LiveInputsFolder::refreshSyphon(PLFileManager& manager)
{
    const auto folder = std::dynamic_pointer_cast<PLSyphonFileManager>(
        manager.fileAtPath(QStringLiteral("/Syphon"), PLFile::typeSyphonManager));
    if (!folder)
        return;
    PLFileArray items;
    for (const QString& name : PLTapSend::tapNamesMatchingType(PLTapType::SyphonReceived)) {
        const auto tap = PLTapSend::findTapNamed(name);
        // The names are a snapshot: by now a tap may be gone, or its name may belong to one of
        // another type.
        if (!tap || tap->type() != PLTapType::SyphonReceived)
            continue;
        auto item = manager.fileAtPath(name, PLFile::typeSyphonServer);
        if (!item || item->type() != PLFile::typeSyphonServer)   // a path some other item has
            continue;
        item->setFileName(name);
        items.append(item);
    }
    // Comes before the items refresh, so that the folder is already their delegate when their
    // state changes.
    replaceChildren(manager, *folder, items, [&](const PLFileArray& a) { folder->setLiveInputItems(a); });
    for (const auto& item : items)
        item->refresh();
    refreshUnlisted(manager, PLFile::typeSyphonServer, items);
    folder->setExtendedFileDescription(folderDescription("Syphon Server Manager", "Shows detected Syphon Servers",
                                                         items.size(), "Syphon Servers", "No analyzed Syphon Servers detected"));
}

void LiveInputsFolder::refresh()
{
    std::lock_guard g(listing);
    // Never the first to make the library: made before launch has its render device, its root
    // would list no generators. The launch's media library step fills the folder then.
    if (!PLFileManager::made())
        return;
    const auto manager = PLFileManager::defaultManager();
    const auto folder = std::dynamic_pointer_cast<PLLiveInputManager>(
        manager ? manager->fileAtPath(QStringLiteral("vide"), PLFile::typeLiveInputManager) : nullptr);
    if (!folder)
        return;
    folder->setFileName(QStringLiteral("Live Inputs"));
    PLFileArray items;
    for (const auto& input : ProjVideoInputs::captureInputs()) {
        // The unique ID serves as the path, so a renamed device keeps its item while the title
        // below follows the input's name. liveItemInput uses the same ID to get back from item to
        // input.
        auto item = manager->fileAtPath(input->uniqueID(), PLFile::typeLiveInput);
        if (!item)
            continue;
        item->setFileName(input->MirxName());
        items.append(item);
    }
    replaceChildren(*manager, *folder, items, [&](const PLFileArray& a) { folder->setLiveInputItems(a); });
    for (const auto& item : items)
        item->refresh();
    refreshUnlisted(*manager, PLFile::typeLiveInput, items);
    folder->setExtendedFileDescription(folderDescription("Live Input Manager", "Shows detected web cameras and video capture inputs",
                                                         items.size(), "live inputs", "No live inputs detected"));
    // The other folders are listed under the same lock, so one call to refresh brings the whole
    // set up to date.
    refreshScreens(*manager);
    refreshWindows(*manager);
    refreshSyphon(*manager);
}

void LiveInputsFolder::refreshScreens(PLFileManager& manager)
{
    const auto folder = std::dynamic_pointer_cast<PLDisplayInputFileManager>(
        manager.fileAtPath(QStringLiteral("/DisplayInputs"), PLFile::typeDisplayInputManager));
    if (!folder)
        return;
    PLFileArray items;
    QHash<QString, std::weak_ptr<DisplayInput>> screens;
    for (const auto& input : ProjVideoInputs::displayInputs()) {
        // Asked once and reused, since each call fetches the screen list. A screen that has gone
        // has an empty ID and gets neither a table entry nor an item.
        const QString id = input->uniqueID();
        if (!id.isEmpty())
            screens.insert(id, input);
        auto item = id.isEmpty() ? nullptr : manager.fileAtPath(id, PLFile::typeDisplayInput);
        if (!item)
            continue;
        item->setFileName(input->MirxName());
        items.append(item);
    }
    {
        // Put in place before the items refresh, because they may look their screen up through
        // listedScreen. The lock covers just the assignment, so a paint that reads the table
        // doesn't wait for the rest of the listing.
        std::lock_guard g(listedScreensLock);
        listedScreens = screens;
    }
    replaceChildren(manager, *folder, items, [&](const PLFileArray& a) { folder->setLiveInputItems(a); });
    for (const auto& item : items)
        item->refresh();
    refreshUnlisted(manager, PLFile::typeDisplayInput, items);
    folder->setExtendedFileDescription(folderDescription("Display Capture", "Shows displays available for screen capture",
                                                         items.size(), "Screens", "No Screens detected"));
}

void LiveInputsFolder::refreshWindows(PLFileManager& manager)
{
    const QString top = QStringLiteral("/kWindowsInputs");
    const auto folder = std::dynamic_pointer_cast<PLWindowInputFileManager>(
        manager.fileAtPath(top, PLFile::typeWindowInputManager));
    if (!folder)
        return;
    folder->setFileName(QStringLiteral("Window Inputs"));
    PLFileArray apps;
    PLFileArray listed;
    // With capture off an empty table is used: the loop adds nothing, and replaceChildren then
    // drops the applications listed earlier together with their windows.
    const auto table = windowCaptureRuns() ? ProjVideoInputs::windowInputs() : ProjVideoInputs::WindowInputTable();
    const auto describe = [](PLFile& f, qsizetype count) {
        f.setExtendedFileDescription(folderDescription("Window Inputs", "Shows active Window Inputs", count, "Window Inputs",
                                                       "No Window Inputs detected. Enable in Workspace Inspector / VidIn."));
    };
    for (auto app = table.cbegin(); app != table.cend(); ++app) {
        // The path takes the converted name and the title the real one, so an application "A/B" is
        // filed under "A-B" and shown as "A/B".
        const QString appName = pathPart(app.key());
        const auto appFolder = std::dynamic_pointer_cast<PLWindowInputFileManager>(
            manager.fileAtPath(top + QLatin1Char('/') + appName, PLFile::typeWindowInputManager));
        if (!appFolder)
            continue;
        appFolder->setFileName(app.key());
        PLFileArray windows;
        for (const auto& input : app.value()) {
            // A window without a name can't form a path of its own, so it is left out until it has
            // one.
            const QString name = input ? input->MirxName() : QString();
            if (name.isEmpty())
                continue;
            auto item = manager.fileAtPath(appFolder->filePath() + QLatin1Char('/') + pathPart(name), PLFile::typeWindowInput);
            if (!item)
                continue;
            item->setFileName(name);
            // Lets windowInputFor find the input by number after the window's name has changed.
            if (auto w = std::dynamic_pointer_cast<PLWindowInputFile>(item))
                w->setWinNum(input->winNum());
            windows.append(item);
        }
        // Settles this application's windows first; the application folder itself joins the top
        // folder after the loop.
        replaceChildren(manager, *appFolder, windows, [&](const PLFileArray& a) { appFolder->setLiveInputItems(a); });
        for (const auto& item : windows)
            item->refresh();
        describe(*appFolder, windows.size());
        // Collected across applications because refreshUnlisted goes by item type. Given one
        // application's windows, it would treat those of the others as unlisted.
        listed += windows;
        apps.append(appFolder);
    }
    replaceChildren(manager, *folder, apps, [&](const PLFileArray& a) { folder->setLiveInputItems(a); });
    if (apps.isEmpty())
        folder->setContentsMenuNeedsRefresh(true);
    describe(*folder, apps.size());
    refreshUnlisted(manager, PLFile::typeWindowInput, listed);
}

// Swaps a folder's items and cleans up after the old ones. Going from A and B to B and C, the
// folder becomes delegate of B and C, while A is detached, refreshed and purged. A gone
// application folder is first emptied by a recursive call, so its windows are purged before it.
// Without a shared pointer to the folder the items are set, but no delegate or purge work is done.
void LiveInputsFolder::replaceChildren(PLFileManager& manager, PLFile& folder, const PLFileArray& items,
                                       const std::function<void(const PLFileArray&)>& set)
{
    // Has to be read before set runs, since it is the only record of which items are leaving.
    const PLFileArray before = folder.contents();
    set(items);
    const PLFilePtr self = folder.sharedFile();
    if (!self)
        return;
    for (const auto& item : items)
        item->addDelegate(self, false);
    PLFileArray gone;
    for (const auto& item : before)
        if (item && !items.contains(item)) {
            // Detached ahead of the refresh below, so the folder hears nothing more from an item
            // it no longer lists.
            item->removeDelegate(self.get(), false);
            gone.append(item);
        }
    if (gone.isEmpty())
        return;
    // A gone application's folder takes its windows with it.
    for (const auto& f : gone)
        if (f->type() == PLFile::typeWindowInputManager)
            replaceChildren(manager, *f, {}, [&](const PLFileArray& a) {
                if (auto m = std::dynamic_pointer_cast<PLWindowInputFileManager>(f))
                    m->setLiveInputItems(a);
            });
    for (const auto& f : gone)
        f->refresh();   // a layer still holding one shows it missing
    manager.purgeFiles(gone);
}

// Reaches items the manager still knows although the current listing lacks them, for instance one
// a layer holds for an absent device. Without this they would go on showing their last state.
void LiveInputsFolder::refreshUnlisted(PLFileManager& manager, qint64 type, const PLFileArray& listed)
{
    for (const auto& f : manager.filesMatchingPredicate([type](const PLFilePtr& f) { return f->type() == type; }))
        if (!listed.contains(f))
            f->refresh();
}

// Tries the name first, across all applications, and falls back to the path.
// "/kWindowsInputs/App/Doc" splits into three parts: the second selects the application and the
// third, when no window number is known, the window. Returns null while window capture is off,
// even for a window that is still registered.
std::shared_ptr<WindowInput> LiveInputsFolder::windowInputFor(const QString& path, const QString& name, int winNum)
{
    if (!windowCaptureRuns())
        return nullptr;
    if (!name.isEmpty())
        if (auto in = ProjVideoInputs::windowInputWithMirxName(name))
            return in;
    // "/kWindowsInputs/<application>/<window>": the application's entry, then its window number.
    // An item made from a stored path has only the path's form of the name.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The first part is the folder itself, so fewer than two parts name no application.
    if (parts.size() < 2)
        return nullptr;
    const auto table = ProjVideoInputs::windowInputs();
    for (auto app = table.cbegin(); app != table.cend(); ++app) {
        if (pathPart(app.key()) != parts.at(1))
            continue;
        // A known number settles the search: the inner table is keyed by the number as text, 42
        // under "42", and a missing key gives null without trying the name in the path.
        if (winNum >= 0)
            return app.value().value(QString::number(winNum));
        for (const auto& in : app.value())
            if (in && parts.size() >= 3 && pathPart(in->MirxName()) == parts.at(2))
                return in;
    }
    return nullptr;
}

// Goes over the window items the manager knows, not just the listed ones, so a layer that holds an
// unlisted item is told too. From another thread the call is passed to the main thread and returns
// before the work is done.
void LiveInputsFolder::announceLayerAudio()
{
    if (!isMainThread()) {
        runOnMain([] { announceLayerAudio(); });
        return;
    }
    const auto manager = PLFileManager::made() ? PLFileManager::defaultManager() : nullptr;
    if (!manager)
        return;
    for (const auto& f : manager->filesMatchingPredicate([](const PLFilePtr& f) { return f->type() == PLFile::typeWindowInput; })) {
        const auto item = std::dynamic_pointer_cast<PLWindowInputFile>(f);
        if (!item || item->deleted())
            continue;
        const auto input = windowInputFor(item->filePath(), item->fileName(), item->winNum());
        // A window whose input is gone is noted with a null device. The notification depends on
        // the returned value, so menus and players don't read the device again after every
        // listing.
        if (item->noteLayerAudioDevice(input ? input->associatedAudioDeviceForLayer() : nullptr))
            NotificationCenter::defaultCenter().post(kFileAssociatedAudioChanged, item.get());
    }
}

// Does for screen items what announceLayerAudio does for windows, with the same move to the main
// thread. Items whose updateDisplayPresence returns false cause no notification.
void LiveInputsFolder::checkDisplayPresence()
{
    if (!isMainThread()) {
        runOnMain([] { checkDisplayPresence(); });
        return;
    }
    const auto manager = PLFileManager::made() ? PLFileManager::defaultManager() : nullptr;
    if (!manager)
        return;
    for (const auto& f : manager->filesMatchingPredicate([](const PLFilePtr& f) { return f->type() == PLFile::typeDisplayInput; }))
        if (auto d = std::dynamic_pointer_cast<PLDisplayInputFile>(f); d && d->updateDisplayPresence())
            NotificationCenter::defaultCenter().post(kFileAssociatedAudioChanged, d.get());
}

// For callers that have just a path: the item adds the title and window number that windowInputFor
// needs for its better matches. A path held by an item of another kind gives null.
std::shared_ptr<WindowInput> LiveInputsFolder::windowInputForItem(const QString& path)
{
    const auto manager = PLFileManager::made() ? PLFileManager::defaultManager() : nullptr;
    const auto item = std::dynamic_pointer_cast<PLWindowInputFile>(manager ? manager->fileAtPath(path, PLFile::typeWindowInput) : nullptr);
    return item ? windowInputFor(path, item->fileName(), item->winNum()) : nullptr;
}

// Acts on window items alone; capture devices and screens are left as they are. A force-enabled
// window stays on.
void LiveInputsFolder::stopItem(qint64 type, const QString& path)
{
    if (type != PLFile::typeWindowInput)
        return;
    if (auto input = windowInputForItem(path); input && input->enabled() && !input->forceEnabled())
        input->setEnabled(false);
}

// A screen is started and a window enabled, in both cases only when it isn't already on. For a
// screen the path is its unique ID, such as "Display 0". Other types, capture devices among them,
// are ignored.
void LiveInputsFolder::startItem(qint64 type, const QString& path)
{
    if (type == PLFile::typeDisplayInput) {
        if (auto input = ProjVideoInputs::displayInputWithUniqueID(path); input && !input->isRunning())
            input->start();
        return;
    }
    if (type != PLFile::typeWindowInput)
        return;
    if (auto input = windowInputForItem(path); input && !input->enabled())
        input->setEnabled(true);
}

void LiveInputsFolder::observeRegistry()
{
    // Keeps a second call from adding the observers again, which would run every listing twice.
    static bool observing = false;
    if (observing)
        return;
    observing = true;
    auto& nc = NotificationCenter::defaultCenter();
    // Running changes call for a listing as much as new devices do, because the listing also
    // refreshes the items that show the running state.
    nc.addObserver(VideoInputDevicesReloaded, nullptr, [](const PLNotification&) { refresh(); });
    nc.addObserver(CaptureInputRunningChangedNotifcation, nullptr, [](const PLNotification&) { refresh(); });
    for (const QString& name : {DisplayInputDevicesReloaded, kDisplayInputRunningChangedNotification,
                                WinVidInputListChangedNotification, WinVidInputNameChangedNotification})
        nc.addObserver(name, nullptr, [](const PLNotification&) { refresh(); });
    // After the listing above, so that a screen's new item is checked on the reload that made it.
    for (const QString& name : {WinVidInputListChangedNotification, WinVidInputNameChangedNotification})
        nc.addObserver(name, nullptr, [](const PLNotification&) { announceLayerAudio(); });
    nc.addObserver(DisplayInputDevicesReloaded, nullptr, [](const PLNotification&) { checkDisplayPresence(); });
    // Taps of received video come and go with the programs that share it.
    nc.addObserver(PLTapSendArrayChangedNotification, nullptr, [](const PLNotification& n) {
        // The cast relies on this notification being posted with a PLTapSend or with null.
        // Checking the type keeps changes to other taps from causing a listing.
        const auto* tap = static_cast<const PLTapSend*>(n.object);
        if (tap && tap->type() == PLTapType::SyphonReceived)
            refreshSyphonFolder();
    });
    // The library's hooks are filled in before the refresh at the end, since items may ask for
    // their input's state while they refresh.
    MediaLibrarySeams::startLiveItem.set(&LiveInputsFolder::startItem);
    MediaLibrarySeams::stopLiveItem.set(&LiveInputsFolder::stopItem);
    MediaLibrarySeams::windowInputsRunning.set(&windowCaptureRuns);
    // Reports an item's present state by its type. When no input matches, or the type is another
    // one, the result keeps its defaults and found isn't set.
    MediaLibrarySeams::liveItemInput.set([](qint64 type, const QString& path, const QString& name, int winNum) {
        MediaLibrarySeams::LiveItemInput out;
        if (type == PLFile::typeLiveInput) {
            if (const auto c = ProjVideoInputs::captureInputWithUniqueID(path)) {
                out.found = true;
                out.running = c->status() == CaptureInput::Running;
                out.name = c->MirxName();
            }
        } else if (type == PLFile::typeDisplayInput) {
            // Goes through the listed table instead of displayInputWithUniqueID, which keeps a
            // repaint from asking the window server for each screen's ID.
            if (const auto d = listedScreen(path)) {
                out.found = true;
                out.running = d->isRunning();
                out.name = d->MirxName();
            }
        } else if (type == PLFile::typeWindowInput) {
            if (const auto w = windowInputFor(path, name, winNum)) {
                out.found = true;
                // For a window, running means enabled; for the other two types it is whether the
                // input itself runs.
                out.running = w->enabled();
                out.forceEnabled = w->forceEnabled();
                out.name = w->MirxName();
                out.winNum = w->winNum();
            }
        }
        return out;
    });
    // Picks up inputs registered before the observers existed, which would otherwise stay out of
    // the folders until the next notification.
    refresh();
}
