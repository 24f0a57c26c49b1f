#pragma once
// What the cube-LUT effects share: one or two tables (A, B) chosen from a cube LUT library
// through pop-ups ("lutAPUB", "lutBPUB"), each pop-up listing every library entry by title
// (the file's name without extension, or the entry's title when it has no file) with the file's
// path as represented object. A choice takes the first entry of that path, or element 0
// (Identity) for an item without a path. On a library reload the effect snapshots itself,
// refills the pop-ups and loads the snapshot again, so each table is chosen again by title.
//
// A snapshot that names a table the library lacks leaves that table missing: frames pass
// through unchanged, the name stays in the effect's snapshot (a later reload that brings the
// file back chooses it), and the effect logs it once.
//
// Per frame: nothing unless every table has a texture and the kind has a scene; then the base's
// frame contract with one dispatch from the input into a new pooled BGRA image (IOSurface-backed
// when the next effect acting is a Quartz Composer one), on a command buffer of the render
// queue committed at once.
//
// Threads: created and edited on main (or a chain manager's caller); processPassedPtr on the
// chain's render thread; the reload handler on main. lutLock_ (a leaf) guards the tables: the
// render thread reads their textures once per frame under it. Kinds' scene numbers are atomics
// in the scenes.
// Teardown: prepareToBeDeleted ends the reload observation and tears the pop-ups down first.
#include "render/fx/VidFXObject.h"
#include "platform/foundation/PLObserverToken.h"
#include "ui/controls/models/PLUIObjectProtocol.h"

#include <array>
#include <memory>
#include <mutex>

class M5CubeLUT;
class M5CubeLUTLibrary;
class PLMTLCommandBuffer;
class PLMTLDevice;
class PLMTLTextureLUT;

class LUTFXObject : public VidFXObject {
public:
    static constexpr int kMaxTables = 2;

    ~LUTFXObject() override;

    // The library the pop-ups list.
    const std::shared_ptr<M5CubeLUTLibrary>& library() const { return library_; }
    int tableCount() const { return tableCount_; }
    // Table 0 is A, 1 is B; nullptr out of range.
    std::shared_ptr<PopUpButtonUIObject> lutPopUp(int table) const;
    std::shared_ptr<M5CubeLUT> lut(int table) const;
    std::shared_ptr<PLMTLTextureLUT> lutTexture(int table) const;
    // The title a snapshot asked for that the library lacks; null when the table is not missing.
    QString missingLUTName(int table) const;
    virtual bool hasScene() const = 0;
    // "<className name>".
    QString description() const override;

    // Empties the pop-ups and gives each one item per library entry.
    void populateLUTPUB();
    void cubeLUTReloadNotification();
    // The pop-ups choose their table; kinds handle their own controls and call this for others.
    virtual void uiItemUsed(const std::shared_ptr<PLUIObjectProtocol>& sender);

    QVariantMap createSnapshot() const override;
    // The base's, then each pop-up key in table order.
    void loadSnapshot(const QVariantMap& snapshot) override;
    void setUIItemDescription(const QString& description) override;
    void processPassedPtr(ObjectChainMessage* message) override;
    void prepareToBeDeleted() override;

protected:
    // What the content view shows, in order: the table pop-ups; kinds append their controls.
    QList<std::shared_ptr<PLUIObjectProtocol>> _contentItems() const override;
    // library: nullptr uses the shared one (building it on first use).
    LUTFXObject(int tableCount, const QString& name, std::shared_ptr<M5CubeLUTLibrary> library);
    // Fills the pop-ups, selects item 0 of each without output, starts observing reloads.
    void awakeFromNib() override;

    // The action that reaches uiItemUsed, for the kinds' own controls.
    PLUIAction lutFXAction() const;
    // The kinds' own controls in snapshots: an item's snapshot under `key` when not empty; loading
    // (with output) only a map under `key`.
    static void putControlSnapshot(QVariantMap& snapshot, const QString& key, const PLUIObjectProtocol* item);
    static void loadControlSnapshot(const QVariantMap& snapshot, const QString& key, PLUIObjectProtocol* item);
    // A copy: `fresh`, a new effect of this kind, takes this one's size, snapshot and name.
    Ptr _copyInto(const std::shared_ptr<LUTFXObject>& fresh) const;
    static std::shared_ptr<PLMTLDevice> renderDevice();
    // Encodes input -> output with the tables read for this frame (the caller commits).
    using Tables = std::array<std::shared_ptr<PLMTLTextureLUT>, kMaxTables>;
    virtual bool _applyTables(const Tables& tables, const std::shared_ptr<PLMTLTextureImage>& input,
                              const std::shared_ptr<PLMTLTextureImage>& output, PLMTLCommandBuffer* commandBuffer) = 0;

private:
    struct Table {
        std::shared_ptr<M5CubeLUT> lut;
        std::shared_ptr<PLMTLTextureLUT> texture;
        QString missing;
    };
    void _chooseTable(int table);
    void _setTable(int table, std::shared_ptr<M5CubeLUT> entry);

    const int tableCount_;
    const std::shared_ptr<M5CubeLUTLibrary> library_;
    std::array<std::shared_ptr<PopUpButtonUIObject>, kMaxTables> popUps_;
    mutable std::mutex lutLock_;   // tables_
    std::array<Table, kMaxTables> tables_;
    PLObserverToken reloadToken_;
};

// The kinds' making and copying, for kind `Kind`.
template <class Kind> class LUTFXKind : public LUTFXObject {
public:
    // initWithSharedContext:sized: — both ignored: the scene is made on the render device and the
    // first frame gives the size. library: nullptr for the shared one.
    static std::shared_ptr<Kind> createWithSharedContext(const std::shared_ptr<PLMTLDevice>&, const QSizeF&,
                                                         std::shared_ptr<M5CubeLUTLibrary> library = nullptr)
    {
        return createEffect<Kind>(std::move(library));
    }

    Ptr copy() const override
    {
        if (deleted())
            return nullptr;
        return _copyInto(Kind::createWithSharedContext(renderDevice(), size(), library()));
    }

protected:
    using LUTFXObject::LUTFXObject;
};
