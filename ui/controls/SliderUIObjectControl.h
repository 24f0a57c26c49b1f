#pragma once
// The sprite-drawn view of a slider item: a head, two envelope handles and one sprite per mark over
// the background, laid out as a horizontal bar or, when the view is nearly square, as a dial. The
// slider is drawn into an offscreen image; the widget only copies that image.
//
// Geometry is in the view's local, unrotated bounds with y growing upwards (the track runs along x
// from position 0 to 1); the widget converts to and from Qt's y-down coordinates at its edges. The
// layout, the drawing and what a pointer action does to the model are plain functions of the state
// they are given, so they run the same on and off screen.
//
// Threads: pointer handling and display on main; a render reads the model (thread-safe) and the
// copies the view made of its own state.
#include "ui/controls/PLUIObjectControl.h"
#include "ui/controls/ShownText.h"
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

namespace SliderViewGeometry {

inline constexpr double kPi = 3.14159265;

double radiansForNormVal(double v);
double degreesForNormVal(double v);
// The point of position v on the dial's outer arc, or on its inner ring (an eighth of the width).
QPointF rotaryPointForNormVal(const QRectF& bg, double v, bool innerDiameter);
// Not clamped: the dead gap at the bottom gives values just below 0 and just above 1.
double rotaryValForPoint(const QRectF& bg, const QPointF& p);
// A nearly square frame (|1 - width/height| < 0.25) is shown as a dial.
bool frameWantsDial(const QSizeF& frame);
// The largest integral square centred in `bg` (the dial's background).
QRectF dialBackground(const QRectF& bg);

struct Layout {
    QRectF head, leftEnv, rightEnv, lockIcon;
    QList<QRectF> marks;   // one per mark position, in the order given
};
// `m` is backing pixels per point (sprite sizes are in points).
Layout layout(const QRectF& bg, bool dial, double value, double minEnv, double maxEnv, const QList<double>& markPositions,
              bool invertValVertPos, double m = 1.0);

// The dial's vertex geometry, rebuilt at layout only. With n points per quarter (8): the ring's
// closed outline (8n + 1: the outer arc, the inner arc back, the first point again), four corner
// fans of n + 1 (each the corner, then its arc of the inscribed circle) that mask the square
// outside the circle, the inner ring (4n, a fan that empties the centre) and the six points of
// the bottom gap (a strip down to the bottom edge). Empty unless n > 1 and bg has an area.
struct DialVertices {
    QList<QPointF> stroke, corners, centre, bottom;
};
DialVertices dialVertices(const QRectF& bg, int n);
inline constexpr int kDialPointsPerQuarter = 8;

// The points of an arc filled between positions a and b: max(trunc(28 (b - a)), 3).
int arcFanPointCount(double span);
// A fan: the centre, then that many points of the outer arc from a to b (a <= b).
QList<QPointF> arcFan(const QRectF& bg, double a, double b);
// A fan inscribed in `r`: its centre, then `sides` + 1 points on the ellipse from 0 to 360 degrees
// (10 sides for the head and the dial's handles, 6 for an unlocked mark).
QList<QPointF> inscribedFan(const QRectF& r, int sides);

// The bar's outline: a square one of 5 points without corner masks when the theme's radius is 0,
// else 6 points per rounded corner (25 and four fans of 7).
struct BarOutline {
    int strokeCount = 5, cornerCount = 0, verticesPerCorner = 1;
    double radius = 0.0;   // backing pixels
};
BarOutline barOutline(double themeRadius, double m = 1.0);

// Which corners of a preset button are rounded (label corner bits): all of a lone preset (15),
// the left ones of the first (5), the right ones of the last (10), none in between.
int presetRoundFlag(qint64 index, qint64 count);
// Outline of the track: a ring segment for the dial; for the bar the background inset by half a
// point with corners of `radius` (square when not above 0).
QPainterPath trackPath(const QRectF& bg, bool dial, double radius);

// Where the value text (right) and the name (left) go; when they would overlap the value moves to
// the bottom edge and the name to the top edge.
struct TextPlaces {
    QRectF value, name;
};
TextPlaces textPlaces(const QRectF& bg, const QSizeF& valueSize, const QSizeF& nameSize);

} // namespace SliderViewGeometry

// What a pointer action acts on, and what it did.
enum class SliderSpriteKind { None, Background, Head, LeftEnv, RightEnv, Mark };
enum class SliderActionOutcome { Ignored, BeginDataSourceDrag, OpenContextualMenu, Inspected, Acted };

struct SliderPointerAction {
    SliderSpriteKind kind = SliderSpriteKind::None;
    int type = 0;                       // PLSprite::ActionType values
    bool secondaryGesture = false;      // the gesture began with the secondary button
    Qt::KeyboardModifiers gestureModifiers;   // held when the gesture began
    bool inBounds = true;               // the pointer is over the acting sprite
    double position = 0.0;              // pointer position along the track, before clamping
    int markIndex = -1;                 // the acting mark's index in the model's list
    double viewWidth = 0.0;             // for the snapping threshold
};

// The model's side of one sprite action (the kinds' rules for buttons, modifiers, snapping, soft
// takeover and marks). Inspection toggles and menus are left to the caller through the outcome.
SliderActionOutcome performSliderAction(SliderUIObjectProtocol& model, const SliderPointerAction& action,
                                        bool preventClickInspect);

// Everything one render draws, copied before drawing.
struct SliderPaintState {
    QSize size;                    // whole points
    QRectF bg;                     // y up
    bool dial = false;
    bool enabled = true;
    bool inspected = false;
    bool lockUI = false;
    bool marksLocked = true;
    bool learnMode = false;
    bool preventClickInspect = false;
    double value = 0.0, minEnv = 0.0, maxEnv = 1.0, fillValue = 0.0;
    QList<double> markPositions;
    bool invertValVertPos = false;
    QVariantMap colors;            // the model's colour dictionary
    QColor clearColor;
    QString valueText, nameText;
    QImage badgeN, badgeT, badgeS;   // null: not drawn
    QImage lockIcon;
    // When set, draws the marks (painter as given, draw coordinates) in place of markPositions.
    std::function<void(QPainter&)> markPainter;
    // The dial's vertices as laid out (empty: made from bg).
    SliderViewGeometry::DialVertices dialVertices;
};
// Draws the slider over an image of `state.size` (painter in Qt's y-down coordinates).
void paintSlider(QPainter& painter, const SliderPaintState& state);

// One mark: a 1-point line (down the whole height on the bar, a quarter of the way to the centre on
// the dial) and, while marks are unlocked, its square or dot. Any y direction; `height` is the
// image's.
void paintSliderMark(QPainter& painter, const QRectF& markRect, const QRectF& bg, bool dial, bool marksLocked,
                     const QColor& color, double height);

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

    // The gesture under way (main only): the acting sprite's rectangle at the press (y up).
    QRectF pressRect_;
    bool dsDragStarted_ = false;
    QPointer<QMenu> lastContextualMenu_;
    QString sizedName_;   // main only: the name the minimum size was last given for
};
