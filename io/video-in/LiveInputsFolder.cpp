#include "io/video-in/LiveInputsFolder.h"

#include "io/video-in/CaptureInput.h"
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
    refresh();
}
