#pragma once
// Watches the plugins folders (a file added, removed or changed in them) and the plugin
// templates (their changed notification) for the plugin list, which rescans and rebuilds its
// menu. Watching stops when this goes.
//
// Threads: made and destroyed on main; the folder call comes on the watcher's thread, the
// templates call on the notification's.
#include "platform/foundation/PLObserverToken.h"

#include <QStringList>

#include <functional>
#include <memory>

class PluginFolderWatch {
public:
    // Empty folders are skipped.
    PluginFolderWatch(const QStringList& folders, std::function<void()> foldersChanged,
                      std::function<void()> templatesChanged);
    ~PluginFolderWatch();
    PluginFolderWatch(const PluginFolderWatch&) = delete;
    PluginFolderWatch& operator=(const PluginFolderWatch&) = delete;

private:
    class Folders;
    std::shared_ptr<Folders> folders_;
    PLObserverToken templates_;
};
