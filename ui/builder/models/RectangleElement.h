#pragma once
// The element for a rectangle inside a frame of known pixel size (a crop, a region of interest):
// one slider per edge (left, bottom, right, top) around a pad that draws the frame and the
// rectangle. The rectangle is normalised (each value 0..1 of the frame, origin at the lower left,
// y up); the left and right sliders hold x and x + width, the bottom and top sliders y and
// y + height, each showing its edge in the frame's pixels (ranged value). Each slider's envelope
// stops at its opposite edge. A change from the sliders tells the delegate rectangleElementUsed;
// setRect and setSize do not. Rectangles are kept inside the unit square (x + width <= 1,
// y + height <= 1), where the sliders can show them.
// Snapshot: the box's keys, "L", "B", "R", "T" (the sliders' snapshots: the rectangle follows
// from their values) and "rect" (the rectangle as "{{x, y}, {w, h}}"). A snapshot without edge
// sliders but with "rect" (and "x", "y", "w", "h": the settings of the sliders of one component
// each, which go to the left, bottom, right and top sliders) loads as before; the older form of
// six entries holding "xSlider", "ySlider", "widthSlider" and "heightSlider" converts with
// _convertB7SnapDict.
//
// The pad is the view's (RectangleUI, ui/builder); the element gives the parts' frames (layout())
// and asks its view for a redraw on every change.
//
// Threads: any thread sets and reads; the rectangle and size sit under one leaf lock, so a render
// thread never reads half of a rectangle written on an input thread. The delegate is called on
// the thread that changed the rectangle, with no lock held.
#include "ui/builder/models/ElementBox.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

class RectangleElement;
class SliderUIObject;

class RectangleElementDelegate : public ElementBoxDelegate {
public:
    virtual void rectangleElementUsed(RectangleElement* element) = 0;
};

class RectangleElement : public ElementBox {
public:
    enum Edge : int { Left = 0, Bottom = 1, Right = 2, Top = 3 };

    static std::shared_ptr<RectangleElement> create(const QRectF& frame = QRectF());
    ~RectangleElement() override;

    QString description() const override;
    // Tears down the four sliders, then the box.
    void prepareToBeDeleted() override;

    std::shared_ptr<SliderUIObject> slider(Edge edge) const { return sliders_[edge]; }
    std::shared_ptr<SliderUIObject> leftSlider() const { return sliders_[Left]; }     // "left"
    std::shared_ptr<SliderUIObject> bottomSlider() const { return sliders_[Bottom]; } // "bottom"
    std::shared_ptr<SliderUIObject> rightSlider() const { return sliders_[Right]; }   // "right"
    std::shared_ptr<SliderUIObject> topSlider() const { return sliders_[Top]; }       // "top"

    // Pixel size of the frame: the sliders' ranges (left and right to the width, bottom and top
    // to the height). 320 x 240 at creation; non-finite or negative sizes are dropped.
    QSizeF size() const;
    void setSize(const QSizeF& size);

    QRectF rect() const;   // (0, 0, 1, 1) at creation
    // Stores the rectangle and moves the sliders and their travel limits to its edges without
    // their output; non-finite rectangles are dropped, others clamped into the unit square.
    void setRect(const QRectF& rect);
    // The rectangle from pixels, each value clamped to 0..1; kept while the size has no area.
    void setRectInPixels(const QRectF& pixels);
    QRectF rectInPixels() const;
    QString rectAsString() const;
    // setRect with the parsed string, then bang; an unreadable string is dropped.
    void setRectAsString(const QString& string);

    // Tells the delegate, unless deleted.
    void bang();
    // Default sliders and (0, 0, 1, 1), all without the sliders' output; bang when asked.
    void resetToDefault(bool andOutput = true);
    bool defaultState() const;

    // ---- layout: frames in the content area (origin at its lower left, y up)
    struct Layout {
        std::array<QRectF, 4> sliders;   // by Edge
        QRectF pad;
    };
    // The four 20-point sliders frame the pad like a picture frame, each owning one corner; the
    // pad is the centred square of side min(W, H) - 42.
    static Layout layoutForContent(const QSizeF& content);
    Layout layout() const { return layoutForContent(contentFrame().size()); }

    // ---- box
    // "%1 -> Rect UI '%2'" (description, key), or "%1 -> Rect UI" without a key; to the box and
    // the four sliders.
    void setUIItemDescription(const QString& description) override;
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;
    // Stops inspecting whichever of its sliders is inspected.
    void uninspectUnderlyingItem() override;
    QSizeF minGridSize() const override { return QSizeF(8, 4); }
    QSizeF initialGridSize() const override { return QSizeF(8, 4); }

    // ---- snapshot
    QVariantMap createSnapshot() const override;
    // The box's part, then the sliders present (without their output), the rectangle from the
    // four sliders, and bang. An empty snapshot resets to the full frame and tells the delegate.
    void loadSnapshot(const QVariantMap& snapshot) override;
    static bool _isB7SnapDict(const QVariantMap& dict);
    // {"L", "B", "R", "T"} from the slider conversions of the x, y, width and height sliders;
    // nothing for other forms.
    static std::optional<QVariantMap> _convertB7SnapDict(const QVariantMap& dict);

protected:
    explicit RectangleElement(const QRectF& frame);
    void generalInit() override;

private:
    void _sliderUsed(Edge edge);
    // Moves the sliders and their limits to the rectangle's edges, without output.
    void _pushRectToSliders(const QRectF& rect);
    // Each edge free to travel past its opposite, without output: done before edges move, so
    // that no old limit holds one back on its way.
    void _openLimits();
    // The travel limits from the sliders' values, without output.
    void _setLimitsFromValues();
    QRectF _rectFromSliders() const;
    static QRectF _clamped(const QRectF& rect);

    std::array<std::shared_ptr<SliderUIObject>, 4> sliders_;
    mutable std::mutex valueLock_;   // a leaf: rect_, size_
    QRectF rect_{0, 0, 1, 1};
    QSizeF size_{320, 240};
};
