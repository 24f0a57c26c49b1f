#pragma once
// What the two-table LUT kinds share: tables A and B applied by their scene (Scene, a
// LUTPairComputeScene), and their own controls after the table pop-ups, each wired to
// uiItemUsed, saved under its key after the kind's other keys, shown after the pop-ups and torn
// down with the effect, in the order the kind added them.
// Threads: as LUTFXObject; controls are added in awakeFromNib only.
#include "render/fx/LUTFXObject.h"

#include <QList>
#include <QString>

template <class Kind, class Scene> class LUTPairFXObject : public LUTFXKind<Kind> {
public:
    bool hasScene() const override { return lutScene_ != nullptr; }
    Scene* lutScene() const { return lutScene_.get(); }

    QVariantMap createSnapshot() const override
    {
        QVariantMap snap = LUTFXObject::createSnapshot();
        if (snap.isEmpty())
            return snap;
        _putOwnSnapshot(snap);
        for (const auto& c : controls_)
            LUTFXObject::putControlSnapshot(snap, c.key, c.item.get());
        return snap;
    }
    // The base's, then the kind's own keys, then each control in order.
    void loadSnapshot(const QVariantMap& snapshot) override
    {
        LUTFXObject::loadSnapshot(snapshot);
        if (this->deleted())
            return;
        _loadOwnSnapshot(snapshot);
        for (const auto& c : controls_)
            LUTFXObject::loadControlSnapshot(snapshot, c.key, c.item.get());
    }
    void prepareToBeDeleted() override
    {
        if (this->deleted())
            return;
        for (const auto& c : controls_)
            c.item->prepareToBeDeleted();
        LUTFXObject::prepareToBeDeleted();
    }

protected:
    LUTPairFXObject(const QString& name, std::shared_ptr<M5CubeLUTLibrary> library)
        : LUTFXKind<Kind>(2, name, std::move(library)), lutScene_(Scene::create(LUTFXObject::renderDevice()))
    {
    }

    // Wires a control of the kind to uiItemUsed and keeps it; answers it.
    template <class Item> std::shared_ptr<Item> addControl(const QString& key, std::shared_ptr<Item> item)
    {
        item->setTarget(std::static_pointer_cast<MirxObject>(this->shared_from_this()));
        item->setAction(this->lutFXAction());
        controls_.append({key, item});
        return item;
    }
    // Keys of the kind's own between the tables and the controls.
    virtual void _putOwnSnapshot(QVariantMap& snapshot) const { (void)snapshot; }
    virtual void _loadOwnSnapshot(const QVariantMap& snapshot) { (void)snapshot; }

    QList<std::shared_ptr<PLUIObjectProtocol>> _contentItems() const override
    {
        auto items = LUTFXObject::_contentItems();
        for (const auto& c : controls_)
            items.append(c.item);
        return items;
    }
    bool _applyTables(const LUTFXObject::Tables& tables, const std::shared_ptr<PLMTLTextureImage>& input,
                      const std::shared_ptr<PLMTLTextureImage>& output, PLMTLCommandBuffer* commandBuffer) override
    {
        lutScene_->setLutA(tables[0]);
        lutScene_->setLutB(tables[1]);
        return lutScene_->applyLUTToImg(input, output, commandBuffer);
    }

    const std::unique_ptr<Scene> lutScene_;

private:
    struct Control {
        QString key;
        std::shared_ptr<PLUIObjectProtocol> item;
    };
    QList<Control> controls_;
};
