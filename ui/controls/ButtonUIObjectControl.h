#pragma once
// The drawn view of a button item (ButtonUIObjectProtocol), on the button render list: the
// UI-item render pass draws it offscreen (background by draw type, state colours, title,
// separators, preset buttons, veils) and paintEvent only shows the image. A press sets the value
// (a toggle flips, a momentary button fires), a release may arm soft takeover, a secondary press
// inspects and a drag begun with it drags the item's data sources. A momentary press shows the
// transition look for exactly one displayed render.
//
// Threads: as PLUIObjectControl; the draw callbacks run on the render thread and read only the
// item and the theme copy.
#include "platform/foundation/PLSeam.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/PLUIObjectControl.h"
#include "ui/controls/ShownText.h"

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPainterPath>
#include <QRectF>
#include <QVariantMap>

#include <atomic>
#include <mutex>
#include <optional>

class QPainter;

// What the button-like views hand to the inspectors above them (set by the item views' set-up).
namespace ButtonViewSeams {
// The contextual menu of a button item: its inspector's menu with the address space under "Use
// Data Source". The caller owns it; none: no menu.
inline const PLSeam<QMenu*(const std::shared_ptr<PLUIObjectProtocol>& item)> contextualMenu{"ButtonViews.contextualMenu"};
// A press on an inspected item in hardware-learn mode: its inspector shows the tab titled
// `tabTitle` and, for a preset's press, selects the row of preset `presetIndex` (-1 for none).
inline const PLSeam<void(const std::shared_ptr<PLUIObjectProtocol>& item, const QString& tabTitle, qint64 presetIndex)>
    hardwareLearnShowTab{"ButtonViews.hardwareLearnShowTab"};
} // namespace ButtonViewSeams

// The look of button items as functions of plain state, shared with the pop-up view.
class PLSprite;

namespace ButtonLook {

// The leaf of the button colour dictionary for an item: "selected"/"unselected" (inspected or
// not), then "sync"/"unsync" (an enabled receiver or not). A dictionary without those levels is
// taken as the leaf itself.
QVariantMap colorLeaf(const QVariantMap& dict, bool inspected, bool sync);

struct StateColors {
    QColor fill;
    QColor stroke;
    QVariantMap fontAttribs;   // "NSFont", "NSColor"
};
// "transition…" while flashing, else "on…" or "off…".
StateColors stateColors(const QVariantMap& leaf, bool flash, bool on);

struct Outline {
    QRectF rect;   // may run past the view on the open sides of a segment
    double radius = 0;
};
// The background outline for a draw type (0 standalone, 1 left end, 2 middle, 3 right end):
// the sprite rectangle inset by half the stroke, widened past the open sides. None for others.
std::optional<Outline> backgroundOutline(const QRectF& bgRect, double strokeWidth, double radius, qint64 drawType);

// The fill (the three-piece gradient over `rect`, clipped to the outline) and the stroked outline.
void drawFillAndOutline(QPainter& painter, const QRectF& rect, const Outline& outline, const StateColors& c,
                        double strokeWidth);
// The same copied from an image kept for the look (drawn into it the first time). False, with
// nothing drawn, where a copy would not land as the drawing does (a transform other than whole
// pixels' translation, a clip, another composition mode or opacity).
bool drawKeptFillAndOutline(QPainter& painter, const QRectF& rect, const Outline& outline, const StateColors& c,
                            double strokeWidth);

// The segment separator line at x within bounds (one unit wide).
QRectF separatorLine(const QRectF& bounds, double x);

// Rounded corners of a preset button: 0 none (a middle preset), kFirstCorners, kLastCorners.
inline constexpr int kFirstCorners = 5;
inline constexpr int kLastCorners = 10;
int presetCornerFlags(qint64 index, qint64 count);
QPainterPath presetButtonPath(const QRectF& rect, int cornerFlags);

// The strip tile to show: the first tile off, the second while flashing, the third on.
QRectF tileSourceRect(const QSizeF& tileSize, bool flash, bool on);

// Text drawn with a text attribute dictionary; nothing for an empty text.
void drawText(QPainter& painter, const QString& text, const QVariantMap& attribs, const QPointF& at);
QSizeF textSize(const QString& text, const QVariantMap& attribs);
QPointF centredTextOrigin(const QString& text, const QVariantMap& attribs, const QRectF& in);
// Room kept clear on each side of a title.
inline constexpr double kTitleInset = 4.0;
// The title as drawn in a background `width` wide: whole when it fits, else elided at the end.
QString shownTitle(const QString& title, const QVariantMap& attribs, double width);
// The size that shows the widest of `titles` whole, with `extra` width around it (at least 20
// high, and the font's height and a margin).
QSize titledSize(const QStringList& titles, const QVariantMap& attribs, double extra);

struct PresetButton {
    QRectF rect;
    QString label;
    qint64 index = -1;
    QVariantMap labelAttribs;   // what the item gives the label; empty: the leaf's "presetTextAttribs"
};
void drawPresetButton(QPainter& painter, const PresetButton& preset, qint64 count, const QVariantMap& leaf);

// The background sprite of a button, read once per render.
struct Background {
    QRectF rect;        // the background sprite
    QVariantMap leaf;   // empty: nothing is drawn
    bool flash = false;
    bool on = false;
    qint64 drawType = 0;
    QString title;
    QString title2;
    QImage tiles;        // a strip drawn in place of the titles; null: the titles
    QSizeF tileSize;
    qint64 tileSizingMode = 0;
};
void drawBackground(QPainter& painter, const Background& bg);
// Separators of a segment piece over the whole view (source-atop over what is drawn).
void drawSeparators(QPainter& painter, const QRectF& bounds, qint64 drawType);
// The hardware-learn veil (plus-lighter).
void drawLearnVeil(QPainter& painter, const QRectF& rect, const QColor& color);

// The theme's button colour dictionary, copied on main for the render thread, and the leaf an
// item's state picks from the item's own dictionary or, when it has none, from that copy.
// A preset sprite of a button-like view: its label and colours from the item, the look from
// `leaf`. Nothing when the item shows no preset buttons.
void drawItemPresetSprite(const std::shared_ptr<PLUIObjectProtocol>& item, const PLSprite& sprite, QPainter& painter,
                          const QVariantMap& leaf);

class ThemeCopy {
public:
    void copy();   // main thread
    QVariantMap colorLeaf(const std::shared_ptr<PLUIObjectProtocol>& item) const;

private:
    mutable std::mutex lock_;   // a leaf
    QVariantMap dict_;
};

} // namespace ButtonLook

// The press both button-like views (button, pop-up) share. Main thread.
class ButtonLikePress {
public:
    // A press on `view`: nothing once deleted, ignored without an item, a shift-click only changes
    // inspection; otherwise the item is inspected. True when the press goes on to the sprites.
    static bool begins(PLUIObjectControl& view, QMouseEvent* event);
    // The background-sprite actions both share on an enabled `item`: a press notes which button
    // began the gesture, a secondary press inspects, a drag after a secondary press starts a
    // data-source drag. True when `type` was handled here.
    bool sharedAction(PLUIObjectControl& view, const PLUIObjectProtocol& item, int type);
    bool rightGesture() const { return rightGesture_; }
    // In hardware-learn mode with the item inspected: its inspector shows `tabTitle` (and the
    // preset's row for a preset index of 0 or more).
    static void hardwareLearnShowTab(const PLUIObjectControl& view, const QString& tabTitle, qint64 presetIndex = -1);

private:
    bool rightGesture_ = false;   // the sprite gesture began with the secondary button
};

class ButtonUIObjectControl : public PLUIObjectControl, public ShownTextSource {
public:
    explicit ButtonUIObjectControl(QWidget* parent = nullptr);
    ~ButtonUIObjectControl() override;

    // Wide enough for both titles whole; as high as one line.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QList<ShownTextEntry> shownTexts() const override;

    std::shared_ptr<ButtonUIObjectProtocol> buttonItem() const;

    // ---- the button interface, forwarded to the item (nothing, 0, false or null when deleted
    // or unbound; the output flag passes unchanged); any thread
    bool boolValue() const;
    int intValue() const;
    double doubleValue() const;
    double floatValue() const { return doubleValue(); }
    void setBoolValue(bool value, bool andOutput = true);
    void setIntValue(int value, bool andOutput = true);
    void setDoubleValue(double value, bool andOutput = true);
    void setFloatValue(double value, bool andOutput = true) { setDoubleValue(value, andOutput); }
    void toggle();
    QString title() const;
    void setTitle(const QString& title);
    QString title2() const;
    void setTitle2(const QString& title);
    qint64 buttonType() const;
    void setButtonType(qint64 type);
    qint64 buttonDrawType() const;

    // Main thread: the item's contextual menu at the pointer (nothing when deleted, unbound or
    // without a menu); the menu shown last, while open.
    void openContextualMenu();
    QMenu* shownContextualMenu() const { return shownMenu_.data(); }

    void prepareToBeDeleted() override;

protected:
    void itemDidChange() override;
    // Re-reads its theme copy on main after each item change.
    bool followsItemChangesOnMain() const override { return true; }
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void renderContents(QPainter& painter, const QRectF& bounds) override;
    void drawBgSprite(PLSprite& sprite, QPainter& painter) override;
    void drawPresetSprite(PLSprite& sprite, QPainter& painter) override;
    void actionBgSprite(PLSprite& sprite) override;
    void actionPresetSprite(PLSprite& sprite) override;
    // `inBounds`: the action ended over the sprite.
    void _bgAction(int actionType, bool inBounds = true);
    void _presetAction(int actionType, qint64 presetIndex, bool inBounds, PLSprite& sprite);

    // Main thread: copies the theme's button colours for the render thread.
    void copyTheme();
    QVariantMap colorLeaf(const std::shared_ptr<PLUIObjectProtocol>& item) const;

private:
    ButtonLikePress press_;   // main only
    QPointer<QMenu> shownMenu_;   // main only

    ButtonLook::ThemeCopy theme_;
    QStringList sizedTitles_;   // main only: the titles the size hint was last given for
};
