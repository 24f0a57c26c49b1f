/*
 * Forwards two kinds of change to the owner's callbacks: folder events through a delegate
 * registered for each non-empty folder, and template changes through a notification observer.
 * Either callback may be empty.
 */
#include "plugins/core/PluginFolderWatch.h"

#include "platform/files/PLKQueueCenter.h"
#include "platform/foundation/NotificationCenter.h"
#include "project/templates/PluginTemplateManager.h"

class PluginFolderWatch::Folders : public PLKQueueCenterDelegate {
public:
    explicit Folders(std::function<void()> changed) : changed_(std::move(changed)) {}
    void file(const QString& path, uint32_t changed) override
    {
        (void)path;
        (void)changed;
        // The path and the change flags are dropped, so the callback learns only that something
        // changed and has to look at the folders itself.
        if (changed_)
            changed_();
    }

private:
    const std::function<void()> changed_;
};

PluginFolderWatch::PluginFolderWatch(const QStringList& folders, std::function<void()> foldersChanged,
                                     std::function<void()> templatesChanged)
    : folders_(std::make_shared<Folders>(std::move(foldersChanged)))
{
    for (const QString& folder : folders)
        if (!folder.isEmpty())
            PLKQueueCenter::addObserver(folders_, folder);
    templates_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(PluginTemplateManager::kPluginTemplatesChangedNotificationName), nullptr,
        [changed = std::move(templatesChanged)](const PLNotification&) {
            if (changed)
                changed();
        }));
}

PluginFolderWatch::~PluginFolderWatch()
{
    // The delegate is taken out by address while folders_ still owns it; members are released only
    // after this body.
    PLKQueueCenter::removeObserver(folders_.get());
}
