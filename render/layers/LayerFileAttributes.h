#pragma once
// What a layer does with the attributes stored with media files: applying them at load (size and
// position held back until the first frame), recording and restoring what a revert-on-eject file
// replaced, writing current values back, and reapplying after an edit elsewhere. It reaches the
// layer's tabs through LayerAttributeHost.
//
// Threads: main thread, except applyRestoreDict (the layer's rendering thread: the composition
// and player values at once, the rest queued to main) and the dictionary copies (any thread).
// Each dictionary has its own lock; the tabs are never asked under one.
#include "media/library/FileAttributeDescriptor.h"
#include "platform/basics/MutLockDict.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class CompositeeController;
class LayerFXController;
class LayerSrcController;
class PLFile;

// What the attributes ask of the layer they belong to.
class LayerAttributeHost {
public:
    virtual ~LayerAttributeHost() = default;
    virtual bool deleted() const = 0;
    virtual std::shared_ptr<LayerSrcController> srcController() const = 0;
    virtual std::shared_ptr<CompositeeController> compController() const = 0;
    virtual std::shared_ptr<LayerFXController> fxController() const = 0;
    // loadAttributesFromDictionary(dict) later on main, while the layer lives.
    virtual void loadAttributesOnMain(const QVariantMap& dict) = 0;
};

class LayerFileAttributes {
public:
    // `host` owns this and outlives it.
    explicit LayerFileAttributes(LayerAttributeHost& host) : host_(host) {}
    LayerFileAttributes(const LayerFileAttributes&) = delete;
    LayerFileAttributes& operator=(const LayerFileAttributes&) = delete;

    // "srcControllerKey", "compControllerKey", "fxControllerKey", each holding its tab's descriptors.
    FileAttributeDescriptorList fileAttributes() const;
    QVariant valueForAttributeKey(const QString& key) const;   // invalid when no tab knows the key
    void setValue(const QVariant& value, const QString& forAttributeKey);
    // Applies a dictionary in the fixed order: mode, player size, position and size modes,
    // width, height, x, y, quad (each value before its control), then the rest.
    void loadAttributesFromDictionary(const QVariantMap& dict);
    // Writes the current values of the keys the file already has; never into a locked or
    // read-only file.
    void updateFileAttributesForFile(const std::shared_ptr<PLFile>& file);
    void updateFileAttributes();

    // The source tab's load and eject, as the layer hears them.
    void willLoadNewFile(const std::shared_ptr<PLFile>& file);
    void loadedNewFile();
    void willEjectFile(const std::shared_ptr<PLFile>& file);
    void didEjectFile();
    // A file's attributes changed elsewhere ("filePath" in `userInfo`).
    void fileAttributesDidChange(const QVariantMap& userInfo);

    // Rendering thread: the size and position values held back until the first frame.
    void applyRestoreDict();

    QVariantMap attributesToRevertDict() const;
    void setAttributesToRevertDict(const QVariantMap& dict);
    QVariantMap sizePosRestoreDict() const;

private:
    // Rendering thread: the composition and player values at once, the rest queued to main.
    void applyDeferredAttributes(const QVariantMap& dict);

    LayerAttributeHost& host_;
    MutLockDict<QVariant> sizePosRestoreDict_;
    MutLockDict<QVariant> attributesToRevertDict_;
    bool applyingAttributes_ = false;   // main thread only
};
