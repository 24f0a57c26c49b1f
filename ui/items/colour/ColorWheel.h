#pragma once
// The colour wheel: a round hue and saturation picker that is a control of its own. It holds one
// colour as hue, saturation, value and alpha (hue as a fraction of a turn; never clamped; value 1
// and alpha 0 until something sets them), is picked by clicking and dragging (the view hands the
// mouse here), takes colours from its colour receivers (dropped while a button is held on it),
// sends its colour (as RGB) out through OSC and DMX senders, can start a drag of a data source
// an owner offers, and is shown in the class inspector "ColorWheelInspector".
// Geometry, in the view's own coordinates with y upward and the bounds origin ignored: hue 0 is
// right of the centre, 0.25 up, 0.5 left, 0.75 down; saturation grows from 0 at the centre to 1
// on the rim and stays 1 outside it. A full turn is taken as 6.2831853 both ways, so a picked
// point and its reticle agree.
// Echo rule: a colour from a receiver goes out without echo; a pick, a setter or a loaded
// snapshot goes out with echo (a snapshot always sends, with or without output).
//
// Threads: any thread. The colour is guarded by valLock_, the mouse state by mouseLock_, the
// drag-source state by dragSourceLock_, the last published message by publishedLock_; all are
// leaves and no two are held at once. The mouse entry points run on main. The delegate is held
// weakly and called with no lock held. Subclasses (control surface, OSCQuery client) override
// nodeReceivedOSCMessage. Teardown as PLStandAloneItem; after it the setters still store but
// neither render nor send.
#include "ui/items/colour/PLStandAloneItem.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class ColorWheel;
class OSCMessage;
class OSCNode;

class PLColorWheelDelegateProtocol {
public:
    virtual ~PLColorWheelDelegateProtocol() = default;
    // The colour changed from a pick, a receiver or a loaded snapshot.
    virtual void colorWheelUpdated(ColorWheel* wheel) = 0;
    virtual void inspectDidChange(ColorWheel* wheel) { (void)wheel; }
    virtual bool isReceiverPathSafeForColorWheel(PLNodeReceiver* receiver, const QString& path, ColorWheel* wheel)
    {
        (void)receiver;
        (void)path;
        (void)wheel;
        return true;
    }
};

class ColorWheel : public PLStandAloneItem {
protected:
    struct Key {
        explicit Key() = default;
    };

public:
    using HSVA = std::array<double, 4>;
    static constexpr const char* kClassName = "ColorWheel";
    static constexpr const char* kInspectorName = "ColorWheelInspector";
    static constexpr double kFullTurn = 6.2831853;
    static constexpr int kControlModifier = 0x40000;
    static constexpr int kShiftModifier = 0x20000;

    static std::shared_ptr<ColorWheel> create();
    explicit ColorWheel(Key);
    ~ColorWheel() override;

    QString className() const override { return QString::fromLatin1(kClassName); }
    QString inspectorName() const override { return QString::fromLatin1(kInspectorName); }
    QString description() const override;

    std::shared_ptr<PLColorWheelDelegateProtocol> delegate() const { return delegate_.get(); }
    void setDelegate(const std::weak_ptr<PLColorWheelDelegateProtocol>& delegate) { delegate_.set(delegate); }

    // ---- geometry (any thread)
    // Hue and saturation of a point in a view of that size.
    static std::pair<double, double> hueSatForPoint(const QPointF& point, const QSizeF& size);
    // The 14 x 14 reticle around the point of that hue and saturation.
    static QRectF reticleRectFor(double hue, double sat, const QSizeF& size);
    // Hue and saturation of the point, and the wheel's current value; `out` gets three doubles.
    void getHSVColor(double out[3], const QPointF& point, const QRectF& bounds) const;
    QRectF rectForReticle(const QSizeF& size) const;

    // ---- the colour (each setter stores, asks for a render and sends with echo)
    void setH(double value);
    void setS(double value);
    void setV(double value);
    void setA(double value);
    // Replace one RGB component of the colour's RGB form; stored back as hue, saturation, value.
    void setR(double value);
    void setG(double value);
    void setB(double value);
    void setRawHSVColors(const double hsva[4]);   // nothing for a null pointer
    void getRawHSVColors(double out[4]) const;    // nothing for a null pointer
    HSVA rawHSVColor() const;
    void setRawRGBColor(double red, double green, double blue, double alpha);
    // Red, green, blue, alpha of the colour.
    std::array<double, 4> rawRGBColor() const;
    QColor color() const;

    // ---- snapshots (as the colour item; "colorData" holds the RGB form)
    QVariantMap createSnapshot() const;
    QVariantMap createLocalSnapshot() const { return createSnapshot(); }
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true);
    void loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput = true) { loadSnapshot(snapshot, andOutput); }

    // ---- mouse (main thread; points in view coordinates, y up; `bounds` the view's bounds)
    // What the view does next.
    enum class MouseOutcome { None, OpenContextualMenu, BeginDataSourceDrag };
    MouseOutcome mouseDown(const QPointF& point, const QRectF& bounds, int modifierFlags);
    MouseOutcome mouseDragged(const QPointF& point, const QRectF& bounds);
    MouseOutcome mouseUp(const QPointF& point, const QRectF& bounds);
    MouseOutcome rightMouseDown(const QPointF& point, const QRectF& bounds, int modifierFlags);
    MouseOutcome rightMouseDragged(const QPointF& point, const QRectF& bounds);
    MouseOutcome rightMouseUp(const QPointF& point, const QRectF& bounds);
    // Picks hue and saturation at the point (value and alpha stay), tells the delegate, renders
    // and sends with echo.
    void _setColorFromClickPoint(const QPointF& point, const QRectF& bounds);
    bool mouseDownFlag() const;
    QPointF lastMouseDownCoords() const;
    bool mouseDownShouldOpenContextualMenu() const;
    bool skipReceivedValBecauseMouseDown() const;
    bool skipReceivedValBecauseMouseDownOrNotVisible() const;

    // ---- data-source drag out of the wheel (receiver class name -> receiver snapshot)
    void setDSDragSourceSnapshot(const QVariantMap& snapshot, const QString& key);
    void clearDSDragSourceSnapshotsDict();
    QVariantMap dsDragSourceSnapshotsDict() const;
    bool canActAsDSDragSource() const;
    bool actingAsDSDragSource() const;
    void setActingAsDSDragSource(bool acting);

    // ---- OSCQuery owners
    std::shared_ptr<OSCMessage> lastPublishedOSCQMsg() const;
    void setLastPublishedOSCQMsg(const std::weak_ptr<OSCMessage>& msg);
    std::int32_t oscqValIndex() const { return oscqValIndex_.load(); }
    void setOSCQValIndex(std::int32_t index) { oscqValIndex_.store(index); }
    // A message of an owner's node; the wheel ignores it, subclasses take it.
    virtual void nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg);

protected:
    void _colorReceived(ColorNodeReceiver* receiver, const QColor& value) override;
    bool _receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override;
    bool _bangsReceiverOnEnable() const override;
    void _inspectedDidChange(bool inspected) override;
    bool _refreshesTablesAfterReceiverDelete(bool all) const override { return !all; }
    // A wheel never takes its own drag.
    bool _refusesDrops() const override { return actingAsDSDragSource(); }

private:
    void storeAndSend(const HSVA& hsva);
    void setComponent(int index, double value);
    void setRGBComponent(int index, double value);
    void sendCurrent(bool echo);
    void inspectIfNeeded();
    std::shared_ptr<ColorWheel> self();

    mutable std::mutex valLock_;   // leaf: hsva_
    HSVA hsva_{0.0, 0.0, 1.0, 0.0};
    mutable std::mutex mouseLock_;   // leaf: the mouse state
    int mouseDownModifierFlags_ = 0;
    bool mouseDownFlag_ = false;
    QPointF lastMouseDownCoords_;
    bool mouseDownShouldOpenContextualMenu_ = false;
    mutable std::mutex dragSourceLock_;   // leaf
    QVariantMap dsDragSourceSnapshots_;
    bool actingAsDSDragSource_ = false;
    mutable std::mutex publishedLock_;   // leaf
    std::weak_ptr<OSCMessage> lastPublishedOSCQMsg_;
    std::atomic<std::int32_t> oscqValIndex_{-1};
    PLWeakDelegate<PLColorWheelDelegateProtocol> delegate_;
};
