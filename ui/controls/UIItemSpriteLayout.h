#pragma once
// The sprites every item view lays out: a background sprite and one sprite per preset of the
// item, in columns at the left edge (UIItemGeometry::presetLayout; hidden and locked while the
// item shows no preset buttons), and the outline and corner masks kinds draw around them, in
// backing pixels of draw coordinates. A new sprite gets its callbacks from the view through
// UIItemSpriteHost.
//
// Threads: laid out on the view's render thread (main for a view without a render kind); the
// reads from any thread. lock_ is a leaf: no sprite manager or host call runs under it.
#include "ui/controls/UIItemGeometry.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class PLSprite;
class PLSpriteManager;
class PLUIObjectProtocol;

// What the layout asks of its view.
class UIItemSpriteHost {
public:
    virtual ~UIItemSpriteHost() = default;
    // Gives a new sprite the view as delegate and the view's draw and action callbacks.
    virtual void wireBgSprite(PLSprite& sprite) = 0;
    virtual void wirePresetSprite(PLSprite& sprite) = 0;
    // Width of a preset label drawn with `attribs`.
    virtual double layoutLabelWidth(const QString& label, const QVariantMap& attribs) const = 0;
};

class UIItemSpriteLayout {
public:
    using VertTriplet = UIItemGeometry::VertTriplet;

    // `host` owns this and outlives it.
    explicit UIItemSpriteLayout(UIItemSpriteHost& host) : host_(host) {}
    UIItemSpriteLayout(const UIItemSpriteLayout&) = delete;
    UIItemSpriteLayout& operator=(const UIItemSpriteLayout&) = delete;

    std::shared_ptr<PLSprite> bgSprite() const;
    // In preset order; a sprite's userInfo is its preset index.
    QList<std::shared_ptr<PLSprite>> presetSprites() const;
    void makeBgSprite(PLSpriteManager& manager);
    // Makes or drops preset sprites to match `item`'s presets and places them and the background
    // in `drawBounds` at backing multiplier `scale` (at least 1).
    void layOut(PLSpriteManager& manager, const QRectF& drawBounds, double scale, const std::shared_ptr<PLUIObjectProtocol>& item);
    // The backing multiplier of the last layout.
    double layoutScale() const { return layoutScale_.load(); }

    // The outline and masks for radius r (backing pixels) and n vertices per corner, from
    // `drawBounds` and the background sprite at multiplier `scale`.
    void populateOutline(const QRectF& drawBounds, double scale, double radius, int verticesPerCorner);
    std::vector<VertTriplet> strokeVerts() const;
    std::vector<VertTriplet> cornerVerts() const;

private:
    UIItemSpriteHost& host_;
    std::atomic<double> layoutScale_{1.0};
    mutable std::mutex lock_;   // the sprites and the vertices
    std::weak_ptr<PLSprite> bgSprite_;
    QList<std::shared_ptr<PLSprite>> presetSprites_;
    std::vector<VertTriplet> strokeVerts_;
    std::vector<VertTriplet> cornerVerts_;
};
