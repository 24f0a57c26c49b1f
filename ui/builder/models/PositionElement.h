#pragma once
// The element for a two-dimensional point input (a generator's or effect's point parameter): an x
// slider, a y slider and a pad on which the point is dragged. The point is normalised (0..1 on
// each axis, y up); a pixel size turns it into the host's pixels, and each slider shows its axis
// in those pixels (its ranged value). A change from the sliders or the pad tells the delegate
// positionElementUsed; a change from the host (setPoint, setPointInPixels, a snapshot) does not.
// In component mode the element stands for two separate numbers whose ranges the host sets on the
// sliders itself, and setSize is ignored.
// Snapshot: the box's keys, "X" and "Y" (the sliders' snapshots). Snapshots of the older form
// ({"xSlider", "ySlider"} and two further entries) convert with _convertB7SnapDict.
//
// The pad is the view's (PositionUI, ui/builder); the element gives the three parts' frames
// (layout(), from the content frame) and asks its view for a redraw on every change.
//
// Threads: any thread sets and reads. The point and size sit under one leaf lock, so a render
// thread never reads half of a point written on an input thread; the flags are atomics, the
// last published message has its own lock. The delegate is called on the thread that made the
// change, with no lock held.
#include "platform/osc/OSCMessage.h"
#include "ui/builder/models/ElementBox.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class PositionElement;
class SliderUIObject;

class PositionElementDelegate : public ElementBoxDelegate {
public:
    virtual void positionElementUsed(PositionElement* element) = 0;
};

class PositionElement : public ElementBox {
public:
    static std::shared_ptr<PositionElement> create(const QRectF& frame = QRectF());
    ~PositionElement() override;

    QString description() const override;
    // Tears down both sliders, then the box.
    void prepareToBeDeleted() override;

    std::shared_ptr<SliderUIObject> xSlider() const { return sliders_[0]; }   // "x position"
    std::shared_ptr<SliderUIObject> ySlider() const { return sliders_[1]; }   // "y position"

    // ---- the point
    QPointF point() const;   // (0.5, 0.5) at creation
    // Stores the point and moves both sliders to it without their output; non-finite points are
    // dropped. Does not tell the delegate.
    void setPoint(const QPointF& point);
    QPointF pointInPixels() const;   // the point times the size
    // The point from pixels; kept as it was while the size has no area.
    void setPointInPixels(const QPointF& pixels);
    // The pixel point measured from the top: (x * width, (1 - y) * height).
    QPointF flippedPointInPixels() const;
    QSizeF size() const;   // 320 x 240 at creation
    // The sliders' maximum ranges become the width and the height. Ignored in component mode;
    // non-finite and negative sizes are dropped.
    void setSize(const QSizeF& size);

    // ---- what hosts keep with the element
    bool componentMode() const { return componentMode_.load(); }
    void setComponentMode(bool on) { componentMode_.store(on); }
    QPointF min() const;   // a range the host stores; the element does not apply it
    void setMin(const QPointF& min);
    QPointF max() const;
    void setMax(const QPointF& max);
    std::shared_ptr<OSCMessage> lastPublishedOSCQMsg() const;   // held weakly
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message);
    // Shown in an inspector: the pad then marks in the highlight colour.
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool inspected);

    // ---- user changes
    // Tells the delegate, unless deleted.
    void bang();
    // From the pad: the new normalised point; stores it, then bang.
    virtual void positionUIUpdated(const QPointF& point);
    // From the pad's menu: binds the sliders to the children "x"/"y" (else "X"/"Y") of the point
    // node at the address in the application's address space (where receivers bind): each
    // slider's first receiver (made when it has none) takes the child's address and is enabled;
    // a missing child leaves that slider alone. A null address disables each slider's first
    // receiver and clears its source.
    void bindToPointNode(const QString& address);
    // Disables every receiver of both sliders.
    void disableDataSources();

    // ---- layout: frames in the content area (origin at its lower left, y up)
    struct Layout {
        QRectF pad;
        QRectF xSlider;
        QRectF ySlider;
    };
    // Below 75 high, or wider or taller than 3:1, the pad takes the left fifth with the sliders
    // stacked beside it (y below x); otherwise the x slider runs along the top and the y slider
    // down the right, 17 wide each, around the pad.
    static Layout layoutForContent(const QSizeF& content);
    Layout layout() const { return layoutForContent(contentFrame().size()); }

    // ---- box
    // "%1 -> Position UI '%2'" (description, key), or "%1 -> Position UI" without a key; to the
    // box and both sliders.
    void setUIItemDescription(const QString& description) override;
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;
    // Stops inspecting whichever of its sliders is inspected.
    void uninspectUnderlyingItem() override;
    QSizeF minGridSize() const override { return QSizeF(6, 3); }
    QSizeF initialGridSize() const override { return QSizeF(8, 4); }

    // ---- snapshot
    QVariantMap createSnapshot() const override;
    // The box's part, then "X" and "Y" into their sliders (without their output) when present;
    // the point follows the sliders.
    void loadSnapshot(const QVariantMap& snapshot) override;
    // Exactly four entries holding "xSlider" and "ySlider".
    static bool _isB7SnapDict(const QVariantMap& dict);
    // {"X", "Y"} from the slider conversions of "xSlider" and "ySlider"; nothing for other forms.
    static std::optional<QVariantMap> _convertB7SnapDict(const QVariantMap& dict);

protected:
    explicit PositionElement(const QRectF& frame);
    void generalInit() override;

private:
    void _sliderUsed(int axis);   // 0 x, 1 y
    void _storePoint(const QPointF& point);

    std::atomic<bool> inspected_{false};
    std::array<std::shared_ptr<SliderUIObject>, 2> sliders_;   // x, y
    std::atomic<bool> componentMode_{false};
    mutable std::mutex valueLock_;   // a leaf: point_, size_, min_, max_
    QPointF point_{0.5, 0.5};
    QSizeF size_{320, 240};
    QPointF min_;
    QPointF max_;
    mutable std::mutex lastPublishedOSCQLock_;
    std::weak_ptr<OSCMessage> lastPublishedOSCQMsg_;
};
