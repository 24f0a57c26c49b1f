#pragma once
// What a remote item asks of the OSCQuery Client plugin that owns it: the mirror of the chosen
// remote server (none while it is away), the plugin's name (the first component of every send
// address), whether the plugin is gone, and where a user change is reported. The plugin holds its
// items; an item holds its owner weakly (setCs).
//
// Threads: any. remoteItemUsed is called on the thread of the user change (main, or a receiver's
// thread) and only for changes that should be written back, never for incoming remote values.
#include <QString>

#include <memory>

class M5OSCQueryServer;
class UIBuilderItem;

class OSCQRemoteItemOwner {
public:
    virtual ~OSCQRemoteItemOwner() = default;

    // The mirror the item registers its listener with and writes through; none when the plugin
    // has no usable server.
    virtual std::shared_ptr<M5OSCQueryServer> server() const = 0;
    virtual QString pluginName() const = 0;
    virtual bool ownerDeleted() const = 0;
    // The item was used: the client view records it under its key among its triggered items, so
    // the next write-back pass publishes it and writes it to the remote server.
    virtual void remoteItemUsed(const std::shared_ptr<UIBuilderItem>& item) = 0;
    // Every remote item of every client leaves its inspector (before one item is inspected alone).
    virtual void uninspectOSCQClientItems() = 0;
};
