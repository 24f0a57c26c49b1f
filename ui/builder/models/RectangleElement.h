#pragma once
// A rectangle setting (a crop, a region) in normalised units, with one slider item per component
// (x, y, width, height: normalised value = the component, ranged value = pixels of the thing
// cropped, setSize), so the rectangle can be driven from control data. A change from the sliders
// tells the delegate rectangleElementUsed. Values are kept finite and inside 0..1 with
// x + width <= 1 and y + height <= 1.
// Snapshot: "rect" (the rectangle string "{{x, y}, {w, h}}"), and "x", "y", "w", "h" (the
// sliders' snapshots) when a slider is not at its default state.
//
// Threads: any thread sets and reads; the delegate is called on the thread that changed the
// rectangle, with no lock held. Its panel (RectangleElementView, ui/builder) is made by whoever
// shows it.
#include "platform/foundation/MirxObject.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class RectangleElement;
class SliderUIObject;

class RectangleElementDelegate {
public:
    virtual ~RectangleElementDelegate() = default;
    virtual void rectangleElementUsed(RectangleElement* element) { (void)element; }
};

class RectangleElement : public MirxObject, public std::enable_shared_from_this<RectangleElement> {
public:
    static std::shared_ptr<RectangleElement> create();
    ~RectangleElement() override;

    QString description() const override;

    QString key() const;
    void setKey(const QString& key);
    QString title() const;
    void setTitle(const QString& title);
    void setDelegate(const std::shared_ptr<RectangleElementDelegate>& delegate);   // weak

    // Pixel size of the thing cropped: the sliders' ranges. Non-finite or negative sizes are
    // dropped.
    QSizeF size() const;
    void setSize(const QSizeF& size);

    QRectF rect() const;
    // Sets without telling the delegate; non-finite rectangles are dropped, others clamped.
    void setRect(const QRectF& rect);
    QString rectAsString() const;
    void setRectAsString(const QString& string);   // an unreadable string is dropped

    QVariantMap createSnapshot() const;
    // Applies the rectangle (and the sliders' settings), telling the delegate.
    void loadSnapshot(const QVariantMap& snapshot);
    // (0, 0, 1, 1) and default sliders; with output the delegate is told.
    void resetToDefault(bool andOutput = true);
    bool defaultState() const;
    // "%@, X" ... on the four sliders.
    void setUIItemDescription(const QString& description);

    std::shared_ptr<SliderUIObject> xSlider() const { return sliders_[0]; }
    std::shared_ptr<SliderUIObject> ySlider() const { return sliders_[1]; }
    std::shared_ptr<SliderUIObject> widthSlider() const { return sliders_[2]; }
    std::shared_ptr<SliderUIObject> heightSlider() const { return sliders_[3]; }

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    RectangleElement();
    void generalInit();
    void _sliderUsed(int index);
    void _pushRectToSliders();
    static QRectF _clamped(const QRectF& rect);

    std::atomic<bool> deleted_{false};
    mutable std::mutex fieldLock_;   // a leaf
    QString key_;
    QString title_;
    QRectF rect_{0, 0, 1, 1};
    QSizeF size_{1, 1};
    std::weak_ptr<RectangleElementDelegate> delegate_;
    std::array<std::shared_ptr<SliderUIObject>, 4> sliders_;
};
