#pragma once
// The sprite-drawn view of a slider item: a head, two envelope handles and one sprite per mark over
// the background, laid out as a horizontal bar or, when the view is nearly square, as a dial. The
// slider is drawn into an offscreen image; the widget only copies that image.
//
// Geometry is in the view's local, unrotated bounds with y growing upwards (the track runs along x
// from position 0 to 1); the widget converts to and from Qt's y-down coordinates at its edges. The
// layout (SliderViewGeometry), the drawing (SliderPainter), what a pointer action does to the
// model (SliderPointerAction) and the contextual menu (SliderContextMenu) live apart from the view.
//
// Threads: pointer handling and display on main; a render reads the model (thread-safe) and the
// copies the view made of its own state.
#include "ui/controls/PLUIObjectControl.h"
#include "ui/controls/ShownText.h"
#include "ui/controls/SliderPainter.h"
#include "ui/controls/SliderPointerAction.h"
#include "ui/controls/SliderViewGeometry.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"
#include "ui/items/slider/SliderUIObjectView.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class PLSprite;
class QMenu;
class QPainter;




class SliderUIObjectControl : public PLUIObjectControl, public SliderUIObjectView, public ShownTextSource {
public:
    explicit SliderUIObjectControl(QWidget* parent = nullptr);
    ~SliderUIObjectControl() override;

    // Long enough for the name and the value side by side; one line high.
    QSize minimumSizeHint() const override;
    // The name and the value as drawn: they fit when they stand side by side on the bar.
    QList<ShownTextEntry> shownTexts() const override;

protected:
    // A new name asks the layout for room again (item changes are followed on main for it).
    bool followsItemChangesOnMain() const override { return true; }
    void itemDidChange() override;

public:

    std::shared_ptr<SliderUIObjectProtocol> sliderModel() const;

    std::shared_ptr<PLSprite> sliderHeadSprite() const { return head_.lock(); }
    std::shared_ptr<PLSprite> leftEnvSprite() const { return leftEnv_.lock(); }
    std::shared_ptr<PLSprite> rightEnvSprite() const { return rightEnv_.lock(); }
    // The model's mark sprites in this view, in mark order.
    QList<std::shared_ptr<PLSprite>> markSprites() const;
    // Draw and action callbacks of the mark sprites the model makes in this view.
    void drawMarkSprite(PLSprite& sprite, QPainter& painter) override;
    void actionMarkSprite(PLSprite& sprite) override;
    std::shared_ptr<PLSpriteManager> markSpriteManager() const override { return spriteManager(); }
    // The gesture under way began with Option or Command, or on an envelope handle: the model
    // takes received values meanwhile. Any thread.
    bool gestureLetsReceivedValuesThrough() const override { return gesturePassesValues_.load(); }

    bool invertValVertPos() const { return invertValVertPos_.load(); }
    void setInvertValVertPos(bool invert) { invertValVertPos_.store(invert); }
    bool rotaryPossibleFlag() const { return rotaryPossibleFlag_.load(); }
    void setRotaryPossibleFlag(bool possible);
    bool rotaryFlag() const { return rotaryFlag_.load(); }
    void setRotaryFlag(bool rotary);

    // The background as laid out, in the slider's y-up coordinates (see the top of this file).
    QRectF trackBackground() const;
    // Dial geometry over the current background; 0 / (0, 0) when deleted or without one.
    QPointF rotaryPointForNormVal(double v, bool innerDiameter) const;
    double rotaryValForPoint(const QPointF& upPoint) const;

    // Moves the slider as if by hand (a mixer's fade): stored as the mouse value, and soft takeover
    // armed when a receiver is enabled.
    void fakeSetValWithMouse(double value, bool skipSmoothing = false);

    void inspectUnderlyingItem() override;
    void uninspectUnderlyingItem() override;

protected:
    // The colours the slider is drawn with: the model's dictionary. Render thread.
    virtual QVariantMap colorDictionary(const SliderUIObjectProtocol& model) const { return model.relevantColorDict(); }
    // Subclasses draw over the track here (draw coordinates). Render thread.
    virtual void drawTrackOverlay(QPainter& painter, const QRectF& track) { (void)painter; (void)track; }
public:
    // The slider inspector's contextual menu with the data-source and value-effect submenus
    // (SliderViewSeams), shown at the pointer; nothing when any of the three is missing. The
    // right press has inspected the item, so the inspector's actions act on it. Main thread.
    virtual void openContextualMenu();
    QMenu* lastContextualMenu() const;

protected:

    void updateSprites() override;
    void renderContents(QPainter& painter, const QRectF& bounds) override;
    void drawPresetSprite(PLSprite& sprite, QPainter& painter) override;
    void actionBgSprite(PLSprite& sprite) override;
    void actionPresetSprite(PLSprite& sprite) override;
    virtual void actionSliderHeadSprite(PLSprite& sprite);
    virtual void actionLeftEnvSprite(PLSprite& sprite);
    virtual void actionRightEnvSprite(PLSprite& sprite);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _act(PLSprite& sprite, SliderSpriteKind kind);
    // y-up <-> draw coordinates (y down) over the draw bounds.
    QRectF _flip(const QRectF& r) const;

    std::atomic<bool> invertValVertPos_{false};
    std::atomic<bool> rotaryPossibleFlag_{true};
    std::atomic<bool> rotaryFlag_{false};

    std::weak_ptr<PLSprite> head_, leftEnv_, rightEnv_;
    mutable std::mutex layoutLock_;   // a leaf: the fields below
    QRectF upBg_;
    double drawHeight_ = 0.0;
    SliderViewGeometry::DialVertices dialVerts_;   // rebuilt at layout only, in knob mode
    // What the mark sprites are drawn with, copied by each render before drawing them.
    struct MarkPaint {
        QRectF bg;   // draw coordinates
        bool dial = false, locked = true;
        QColor color;
        double height = 0.0;
    } markPaint_;
    std::atomic<bool> gesturePassesValues_{false};
    // Render thread (under the render slot's lock): the texts as last shaped.
    ShapedTextLine valueLine_, nameLine_;
    // ... the bar's outline as last stroked.
    StrokedOutline outline_;
    // ... and the colour dictionary as last read out.
    bool readColorsValid_ = false;
    QVariantMap readColorsFrom_;
    SliderColors readColors_;

    // The gesture under way (main only): the acting sprite's rectangle at the press (y up).
    QRectF pressRect_;
    bool dsDragStarted_ = false;
    QPointer<QMenu> lastContextualMenu_;
    QString sizedName_;   // main only: the name the minimum size was last given for
};
