#pragma once
// The base of the sprite-drawn controls that views of UI items derive from: a PLSpriteView with a
// cell that decodes the control's settings from an interface description.
//
// The cell decodes in two steps, always in this order: the base keys ("tag", a number; "enabled",
// a boolean or number), then decodeOwnKeys of the subclass, which may read what the base decoded.
// Values of the wrong type are ignored. A control made from an archive has its cell decoded in
// the base constructor, so a subclass constructor finds the cell filled.
//
// Each class's constructors run that class's own set-up; the base's is PLSpriteView's (the sprite
// manager, the local copies). prepareToBeDeleted sets the deleted flag (PLSpriteView).
// Threads: main, like any widget; the local getters read the local copies and may be called from
// any thread.
#include "platform/sprites/PLSpriteView.h"

#include <QVariantMap>

#include <memory>
#include <optional>

class PLSpriteControlCell {
public:
    PLSpriteControlCell() = default;
    virtual ~PLSpriteControlCell();
    PLSpriteControlCell(const PLSpriteControlCell&) = delete;
    PLSpriteControlCell& operator=(const PLSpriteControlCell&) = delete;

    // Base keys first, then the subclass's. Decoding again starts from a clean base.
    void initWithCoder(const QVariantMap& archive);
    bool decoded() const { return decoded_; }

    // What the base decoded; tag 0 and no enabled value when absent.
    int tag() const { return tag_; }
    std::optional<bool> enabled() const { return enabled_; }

protected:
    // The subclass's keys; runs after the base keys are decoded.
    virtual void decodeOwnKeys(const QVariantMap& archive) { (void)archive; }
    // For decodeOwnKeys: copies archive[key] into `into` when it is there and not null.
    static void copyIfPresent(QVariantMap& into, const QVariantMap& archive, const QString& key);

private:
    bool decoded_ = false;
    int tag_ = 0;
    std::optional<bool> enabled_;
};

class PLSpriteControl : public PLSpriteView {
public:
    // Without a cell the control makes a base one.
    explicit PLSpriteControl(QWidget* parent = nullptr, std::unique_ptr<PLSpriteControlCell> cell = {});
    // The cell decodes `archive`; the control then takes the tag and, when archived, enabled.
    PLSpriteControl(const QVariantMap& archive, std::unique_ptr<PLSpriteControlCell> cell,
                    QWidget* parent = nullptr);
    ~PLSpriteControl() override;

    PLSpriteControlCell* cell() const { return cell_.get(); }
    template <class C> C* cellAs() const { return dynamic_cast<C*>(cell_.get()); }

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // ---- from the local copies (any thread)
    QRectF localFrame() const { return localCopies()->localFrame(); }
    QRectF localBounds() const { return localCopies()->localBounds(); }
    double localBoundsRotation() const { return localCopies()->values().boundsRotation; }
    // Device pixels per point; 1 while the view has no size.
    double localToBackingBoundsMultiplier() const;

    // Main thread: the screen position of a point of the view.
    QPointF displayCoordsOfLocalPoint(const QPointF& point) const;

protected:
    // Runs at the end of every main-thread drawing pass.
    virtual void finishedDrawing() {}
    void drawRect(QPainter& painter, const QRectF& dirty) override;

private:
    void applyCell();

    std::unique_ptr<PLSpriteControlCell> cell_;
    int tag_ = 0;
};
