#pragma once
// The three numbers a two-channel mixer publishes in the application-wide address space, under a
// folder named after the plugin: "/<name>/crossfader", "/<name>/leftOpacity" and
// "/<name>/rightOpacity". The nodes belong to the address space; this holds them weakly, so a
// rename of the folder keeps them held and a node taken away elsewhere is simply skipped.
//
// Threads: any. The holders sit behind a leaf lock; messages are built and dispatched outside it.
#include "platform/osc/OSCNode.h"

#include <QString>

#include <memory>
#include <mutex>

class TwoChannelMixerNodes {
public:
    // The folder (type 1) and each node not yet held (type 2), found or made.
    void create(const QString& pluginName);
    // Takes each held node out of the address space and forgets it.
    void drop();
    // Moves the folder from the old name to the new one, or removes it when the new name is
    // empty. Nothing for an empty old name.
    static void renameFolder(const QString& oldName, const QString& newName);
    static void removeFolder(const QString& pluginName);

    // One float each: x to the crossfader node, the two opacities to theirs.
    void publish(double x, double left, double right) const;

    std::shared_ptr<OSCNode> crossfadeNode() const;
    std::shared_ptr<OSCNode> leftFadeNode() const;
    std::shared_ptr<OSCNode> rightFadeNode() const;
    // The crossfader node's address, or null when it is gone.
    QString crossfadeAddress() const;

private:
    mutable std::mutex lock_;   // a leaf: the three holders
    std::weak_ptr<OSCNode> crossfadeNode_;
    std::weak_ptr<OSCNode> leftFadeNode_;
    std::weak_ptr<OSCNode> rightFadeNode_;
};
