#include "io/video-in/LiveInputsFolder.h"

#include "io/video-in/CaptureInput.h"
#include "io/video-in/DisplayInput.h"
#include "io/video-in/WindowInput.h"
#include "io/video-in/WindowVidInputsCtrlr.h"
#include "media/library/MediaLibrarySeams.h"
#include "io/video-in/ProjVideoInputs.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileKinds.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/NotificationCenter.h"

void LiveInputsFolder::refresh()
{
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
        auto item = manager->fileAtPath(input->uniqueID(), PLFile::typeLiveInput);
        if (!item)
            continue;
        item->setFileName(input->MirxName());
        items.append(item);
    }
    folder->setLiveInputItems(items);
    refreshScreens(*manager);
    refreshWindows(*manager);
}

void LiveInputsFolder::refreshScreens(PLFileManager& manager)
{
    const auto folder = std::dynamic_pointer_cast<PLDisplayInputFileManager>(
        manager.fileAtPath(QStringLiteral("/DisplayInputs"), PLFile::typeDisplayInputManager));
    if (!folder)
        return;
    PLFileArray items;
    for (const auto& input : ProjVideoInputs::displayInputs()) {
        const QString id = input->uniqueID();
        auto item = id.isEmpty() ? nullptr : manager.fileAtPath(id, PLFile::typeDisplayInput);
        if (!item)
            continue;
        item->setFileName(input->MirxName());
        items.append(item);
    }
    folder->setLiveInputItems(items);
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
    const auto table = ProjVideoInputs::windowInputs();
    // Application and window names are outside text: "/" would make a deeper path of one, "." or
    // ".." another folder's.
    const auto pathPart = [](const QString& text) {
        QString part = QString(text).replace(QLatin1Char('/'), QLatin1Char('-'));
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            part.replace(QLatin1Char('.'), QLatin1Char('-')).prepend(QLatin1Char('-'));
        return part;
    };
    for (auto app = table.cbegin(); app != table.cend(); ++app) {
        const QString appName = pathPart(app.key());
        const auto appFolder = std::dynamic_pointer_cast<PLWindowInputFileManager>(
            manager.fileAtPath(top + QLatin1Char('/') + appName, PLFile::typeWindowInputManager));
        if (!appFolder)
            continue;
        appFolder->setFileName(app.key());
        PLFileArray windows;
        for (const auto& input : app.value()) {
            const QString name = input ? input->MirxName() : QString();
            if (name.isEmpty())
                continue;
            auto item = manager.fileAtPath(appFolder->filePath() + QLatin1Char('/') + pathPart(name), PLFile::typeWindowInput);
            if (!item)
                continue;
            item->setFileName(name);
            windows.append(item);
        }
        appFolder->setLiveInputItems(windows);
        apps.append(appFolder);
    }
    folder->setLiveInputItems(apps);
}

std::shared_ptr<WindowInput> LiveInputsFolder::windowInputForItem(const QString& path)
{
    // The item's name is its input's, which is unique across all inputs.
    const auto manager = PLFileManager::made() ? PLFileManager::defaultManager() : nullptr;
    const auto item = manager ? manager->fileAtPath(path, PLFile::typeWindowInput) : nullptr;
    return item ? ProjVideoInputs::windowInputWithMirxName(item->fileName()) : nullptr;
}

void LiveInputsFolder::stopItem(qint64 type, const QString& path)
{
    if (type != PLFile::typeWindowInput)
        return;
    if (auto input = windowInputForItem(path); input && input->enabled() && !input->forceEnabled())
        input->setEnabled(false);
}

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
    static bool observing = false;
    if (observing)
        return;
    observing = true;
    auto& nc = NotificationCenter::defaultCenter();
    nc.addObserver(VideoInputDevicesReloaded, nullptr, [](const PLNotification&) { refresh(); });
    nc.addObserver(CaptureInputRunningChangedNotifcation, nullptr, [](const PLNotification&) { refresh(); });
    for (const QString& name : {DisplayInputDevicesReloaded, kDisplayInputRunningChangedNotification,
                                WinVidInputListChangedNotification, WinVidInputNameChangedNotification})
        nc.addObserver(name, nullptr, [](const PLNotification&) { refresh(); });
    MediaLibrarySeams::startLiveItem.set(&LiveInputsFolder::startItem);
    MediaLibrarySeams::stopLiveItem.set(&LiveInputsFolder::stopItem);
    refresh();
}
