/*
 * Draws a button from its item's state and theme colours, and turns presses on it into values for
 * that item. The ButtonLook functions do geometry and painting from plain values, which the view
 * gathers in drawBgSprite and drawPresetSprite. Colours come from the item's own dictionary or a
 * locked copy of the theme, and pass through colorLeaf to stateColors. A press goes through
 * ButtonLikePress::begins first; sprite actions are then sorted out by _bgAction and
 * _presetAction. The item is fetched anew for each call and may be absent, so the view's methods
 * check for it before use.
 */
#include "ui/controls/ButtonUIObjectControl.h"

#include "control/routing/PLHardwareLearn.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "platform/sprites/PLSprite.h"
#include "ui/controls/additions/ColorAdditions.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/controls/ShownText.h"

#include <QCursor>
#include <QFont>
#include <QMenu>
#include <QFontMetricsF>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

// A missing or non-numeric variant fails the conversion, while NaN and infinity pass it and are
// caught by the second test; either way the caller gets the fallback, so the geometry never sees
// them.
double finiteOr(const QVariant& v, double fallback)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : fallback;
}

} // namespace

// ---- look

namespace ButtonLook {

// Walks down up to two optional levels, selected/unselected and then sync/unsync. A level counts
// as present if either of its keys is there, so a dictionary holding just "unselected" gives an
// empty map for an inspected item, and drawBackground then paints nothing.
QVariantMap colorLeaf(const QVariantMap& dict, bool inspected, bool sync)
{
    QVariantMap leaf = dict;
    const QString selKey = QLatin1String(inspected ? "selected" : "unselected");
    if (leaf.contains(QStringLiteral("selected")) || leaf.contains(QStringLiteral("unselected")))
        leaf = leaf.value(selKey).toMap();
    const QString syncKey = QLatin1String(sync ? "sync" : "unsync");
    if (leaf.contains(QStringLiteral("sync")) || leaf.contains(QStringLiteral("unsync")))
        leaf = leaf.value(syncKey).toMap();
    return leaf;
}

// A flash takes precedence over the value: flash with on set reads "transitionFillColor", not
// "onFillColor". Missing colours come back invalid, and the drawing code picks a substitute for
// the fill.
StateColors stateColors(const QVariantMap& leaf, bool flash, bool on)
{
    const QString prefix = QLatin1String(flash ? "transition" : (on ? "on" : "off"));
    return {leaf.value(prefix + QStringLiteral("FillColor")).value<QColor>(),
            leaf.value(prefix + QStringLiteral("StrokeColor")).value<QColor>(),
            leaf.value(prefix + QStringLiteral("FontAttribs")).toMap()};
}

// Insets the rectangle by half the stroke so that the stroke stays inside the view, then pushes
// the open sides out. With a 100 by 20 view, stroke 2 and radius 5, type 0 gives x 1 to 99, type 1
// gives 1 to 104, type 2 gives -4 to 104 and type 3 gives -4 to 99. Other types have no outline.
std::optional<Outline> backgroundOutline(const QRectF& bgRect, double strokeWidth, double radius, qint64 drawType)
{
    if (drawType < 0 || drawType > 3)
        return std::nullopt;
    const double w = std::isfinite(strokeWidth) ? strokeWidth : 0.0;
    const double r = std::isfinite(radius) ? std::max(0.0, radius) : 0.0;
    QRectF rect(bgRect.x() + w / 2, bgRect.y() + w / 2, bgRect.width() - w, bgRect.height() - w);
    // Open sides run this far past the view so their corners are cut off.
    const double e = r <= 2 ? 16.0 : r;
    switch (drawType) {
    case 1:
        rect.setWidth(rect.width() + e);
        return Outline{rect, r};
    case 2:
        rect.setX(rect.x() - e);   // moves the left edge only
        // The width already grew by e when the left edge moved, so this second e extends the right
        // side.
        rect.setWidth(rect.width() + e);
        return Outline{rect, 0.0};
    case 3:
        rect.setX(rect.x() - e);
        return Outline{rect, r};
    default:
        return Outline{rect, r};
    }
}

QRectF separatorLine(const QRectF& bounds, double x)
{
    const double h = bounds.height();
    double y = 0.025 * h;
    double len = 0.95 * h;
    if (h - len < 4) {
        y = 2;
        len = h - 4;
    }
    return QRectF(x, bounds.y() + y, 1.0, std::max(0.0, len));
}

// The first test wins, so a lone preset (index 0, count 1) gets the first pair of corners and not
// the last.
int presetCornerFlags(qint64 index, qint64 count)
{
    if (index == 0)
        return kFirstCorners;
    if (index == count - 1)
        return kLastCorners;
    return 0;
}

// The radius is at most 5 and never over half the shorter side: a button 8 high gets 4. The plain
// rectangle covers the half whose corners stay square, so for kFirstCorners it starts at the
// centre and runs to the right edge.
QPainterPath presetButtonPath(const QRectF& rect, int cornerFlags)
{
    QPainterPath path;
    if (cornerFlags == 0) {
        path.addRect(rect);
        return path;
    }
    // Round one pair of corners: the rounded rectangle joined with a plain rectangle over the
    // other half.
    const double radius = std::min(5.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, radius, radius);
    QRectF square = rect;
    if (cornerFlags == kFirstCorners)
        square.setLeft(rect.center().x());
    else
        square.setRight(rect.center().x());
    QPainterPath plain;
    plain.addRect(square);
    return path.united(plain);
}

// The image holds three tiles side by side in the order off, flash, on. With tiles 32 wide they
// start at x 0, 32 and 64, and a flash wins over the on state.
QRectF tileSourceRect(const QSizeF& tileSize, bool flash, bool on)
{
    const double w = tileSize.width();
    return QRectF(flash ? w : (on ? 2 * w : 0.0), 0, w, tileSize.height());
}

namespace {
// Takes the font only if the variant really holds a QFont; a missing entry or a font name gives
// the default font. Measuring and drawing both go through here, so they agree on the size.
QFont fontOf(const QVariantMap& attribs)
{
    const QVariant f = attribs.value(QLatin1String(ThemeKeys::kFont));
    return f.metaType().id() == QMetaType::QFont ? f.value<QFont>() : QFont();
}
} // namespace

// Empty text gives an invalid size of -1 by -1, not zero. centredTextOrigin passes that through
// unharmed because drawText skips empty text.
QSizeF textSize(const QString& text, const QVariantMap& attribs)
{
    if (text.isEmpty())
        return {};
    const QFontMetricsF fm(fontOf(attribs));
    return QSizeF(fm.horizontalAdvance(text), fm.height());
}

// Takes one kTitleInset off each side before fitting, which is the same room minimumSizeHint
// reserves.
QString shownTitle(const QString& title, const QVariantMap& attribs, double width)
{
    return ShownText::fitted(title, QFontMetricsF(fontOf(attribs)), width - 2 * kTitleInset);
}

// Measures the widest of the titles, so that switching between them needs no new layout. Sizes are
// rounded up so that a fraction of a pixel cuts nothing: a font height of 17.2 gives 18 + 4 = 22,
// and anything lower than 20 becomes 20.
QSize titledSize(const QStringList& titles, const QVariantMap& attribs, double extra)
{
    const QFontMetricsF fm(fontOf(attribs));
    double w = 0;
    for (const QString& t : titles)
        w = std::max(w, fm.horizontalAdvance(t));
    return QSize(int(std::ceil(w + extra)), std::max(20, int(std::ceil(fm.height())) + 4));
}

QPointF centredTextOrigin(const QString& text, const QVariantMap& attribs, const QRectF& in)
{
    const QSizeF s = textSize(text, attribs);
    return QPointF(in.center().x() - s.width() / 2, in.center().y() - s.height() / 2);
}

// QPainter places text by its baseline, so the font's ascent is added to turn the top of the box
// into a baseline. Without a valid colour the text is white.
void drawText(QPainter& painter, const QString& text, const QVariantMap& attribs, const QPointF& at)
{
    if (text.isEmpty())
        return;
    const QFont font = fontOf(attribs);
    const QColor color = attribs.value(QLatin1String(ThemeKeys::kColor)).value<QColor>();
    painter.save();
    painter.setFont(font);
    painter.setPen(color.isValid() ? color : QColor(Qt::white));
    // `at` is the top left of the text box.
    painter.drawText(QPointF(at.x(), at.y() + QFontMetricsF(font).ascent()), text);
    painter.restore();
}

// The preset's own label attributes replace the theme's as a whole; they are not merged, so a
// dictionary with just a colour also loses the theme's font.
void drawPresetButton(QPainter& painter, const PresetButton& preset, qint64 count, const QVariantMap& leaf)
{
    const QColor fill = leaf.value(QStringLiteral("presetFill")).value<QColor>();
    painter.fillPath(presetButtonPath(preset.rect, presetCornerFlags(preset.index, count)), fill.isValid() ? fill : QColor(Qt::black));
    const QVariantMap attribs = preset.labelAttribs.isEmpty() ? leaf.value(QStringLiteral("presetTextAttribs")).toMap() : preset.labelAttribs;
    drawText(painter, preset.label, attribs, centredTextOrigin(preset.label, attribs, preset.rect));
}

// The gradient covers the whole of `rect` and the clip gives it its shape. The clip has to be
// undone before stroking, since the pen is centred on the path and its outer half would be cut
// away.
void drawFillAndOutline(QPainter& painter, const QRectF& rect, const Outline& outline, const StateColors& c,
                        double strokeWidth)
{
    QPainterPath path;
    path.addRoundedRect(outline.rect, outline.radius, outline.radius);
    painter.save();
    painter.setClipPath(path);
    double rgba[4] = {0, 0, 0, 1};
    getDevRGBComponents(c.fill.isValid() ? c.fill : QColor(Qt::black), rgba);
    drawThreePieceGradientInRect(painter, rect, rgba);
    painter.restore();
    if (strokeWidth > 0) {
        painter.save();
        painter.setPen(QPen(c.stroke, strokeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.restore();
    }
}

namespace {

// A window of buttons shows a few looks (one size, theme and state each) many times over, and
// each look's clipped fill and outline costs a path rasterised twice: each is drawn once into an
// image and copied after, for the looks met last. Render passes of any thread share them.
class KeptLooks {
public:
    // All that can change the pixels belongs in this key. Positions are relative to the image, so
    // equal buttons at different whole-pixel places share an entry, while a different fraction of
    // a pixel gives a different key.
    struct Key {
        QSize size;
        QRectF rect, outline;   // from the image's origin
        double radius = 0, strokeWidth = 0;
        QColor fill, stroke;
        bool antialiased = false;
        bool operator==(const Key&) const = default;
    };

    static KeptLooks& shared()
    {
        static auto* kept = new KeptLooks();   // never destroyed: late render passes find it
        return *kept;
    }

    // A null image means not found. A hit renews the entry's place in the order of use; the
    // returned image shares its pixels by reference count, so it remains valid if another thread
    // evicts the entry.
    QImage find(const Key& key)
    {
        std::lock_guard g(lock_);
        for (Entry& e : entries_)
            if (e.key == key) {
                e.used = ++clock_;
                return e.image;
            }
        return {};
    }

    // Evicts the least recently used entries until both the count and the byte limit leave room.
    // The test for an empty list ends the loop whatever the size of the new image.
    void keep(const Key& key, const QImage& image)
    {
        std::lock_guard g(lock_);
        const qsizetype bytes = image.sizeInBytes();
        while (!entries_.empty() && (entries_.size() >= kMaxLooks || bytes_ + bytes > kMaxBytes)) {
            const auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                                 [](const Entry& a, const Entry& b) { return a.used < b.used; });
            bytes_ -= oldest->image.sizeInBytes();
            entries_.erase(oldest);
        }
        entries_.push_back({key, image, ++clock_});
        bytes_ += bytes;
    }

    static constexpr qsizetype kMaxImageBytes = 256 * 1024;   // larger looks are drawn each time

private:
    struct Entry {
        Key key;
        QImage image;
        std::uint64_t used = 0;
    };
    static constexpr std::size_t kMaxLooks = 64;
    // Images at the size limit of 256 KiB fill this after 16 entries, well before kMaxLooks is
    // reached; small buttons run into the count first.
    static constexpr qsizetype kMaxBytes = 4 * 1024 * 1024;
    std::mutex lock_;
    std::vector<Entry> entries_;
    qsizetype bytes_ = 0;
    std::uint64_t clock_ = 0;
};

} // namespace

// Returns true when nothing is left to draw, and false when the caller must draw directly, which
// drawBackground then does. False is returned before the painter has been touched, so the fallback
// starts from a clean state.
bool drawKeptFillAndOutline(QPainter& painter, const QRectF& rect, const Outline& outline, const StateColors& c,
                            double strokeWidth)
{
    // Only where a copy lands on the same pixels and blends as the drawing would: whole device
    // pixels, no clip (the drawing replaces it), plain source-over.
    const QPaintDevice* device = painter.device();
    const QTransform t = painter.deviceTransform();
    if (!device || !painter.isActive() || t.type() > QTransform::TxTranslate || device->devicePixelRatio() != 1
        || painter.hasClipping() || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || painter.opacity() != 1 || !std::isfinite(strokeWidth))
        return false;
    // What the fill (clipped to the outline) and the stroke can touch, antialiasing included.
    const double reach = std::max(0.0, strokeWidth) / 2 + 1;
    // The pen reaches half its width beyond the outline, and one more pixel allows for
    // antialiasing: a stroke of 2 gives a reach of 2. Cutting to the device keeps the open sides'
    // overhang out of the image.
    const QRectF touched = outline.rect.adjusted(-reach, -reach, reach, reach).translated(t.dx(), t.dy())
                           & QRectF(0, 0, device->width(), device->height());
    // The button lies wholly off the device, so the work counts as done.
    if (touched.isEmpty())
        return true;
    // Rounds outwards to whole pixels: an area from 10.5 to 50.2 gives origin 10 and width 41.
    const QPoint origin(int(std::floor(touched.left())), int(std::floor(touched.top())));
    const QSize size(int(std::ceil(touched.right())) - origin.x(), int(std::ceil(touched.bottom())) - origin.y());
    // Four bytes per pixel, so 256 by 256 is the largest square that is kept. The product is
    // widened before multiplying so that a large size can't overflow int.
    if (qsizetype(size.width()) * size.height() * 4 > KeptLooks::kMaxImageBytes)
        return false;
    // Moves the caller's coordinates into the image. With a translation of 100, an outline at x 1
    // and a reach of 2, the origin is 99 and the shift 1, so the outline lands at x 2 and its
    // reach just fits.
    const QPointF shift(t.dx() - origin.x(), t.dy() - origin.y());
    KeptLooks::Key key{size,
                       rect.translated(shift),
                       outline.rect.translated(shift),
                       outline.radius,
                       strokeWidth,
                       c.fill,
                       c.stroke,
                       painter.testRenderHint(QPainter::Antialiasing)};
    QImage look = KeptLooks::shared().find(key);
    if (look.isNull()) {
        look = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (look.isNull())
            return false;
        // A new QImage has undefined pixels, and those outside the outline must be transparent
        // when it is copied.
        look.fill(Qt::transparent);
        {
            // This painter has to end before the image is stored, hence the inner scope: sharing
            // an image that is still being painted on would force a copy.
            QPainter p(&look);
            p.setRenderHint(QPainter::Antialiasing, key.antialiased);
            drawFillAndOutline(p, key.rect, {key.outline, key.radius}, c, strokeWidth);
        }
        KeptLooks::shared().keep(key, look);
    }
    painter.save();
    // The origin is already in device pixels, so the painter's translation must not be applied a
    // second time.
    painter.resetTransform();
    painter.drawImage(origin, look);
    painter.restore();
    return true;
}

// An unknown draw type loses the fill and outline but still gets its tiles or title. Tiles, when
// there are any, take the title's place.
void drawBackground(QPainter& painter, const Background& bg)
{
    if (bg.leaf.isEmpty())
        return;
    const StateColors c = stateColors(bg.leaf, bg.flash, bg.on);
    const double strokeWidth = finiteOr(bg.leaf.value(QStringLiteral("strokeWidth")), 0.0);
    const double radius = finiteOr(bg.leaf.value(QStringLiteral("radius")), 0.0);
    if (const auto outline = backgroundOutline(bg.rect, strokeWidth, radius, bg.drawType))
        if (!drawKeptFillAndOutline(painter, bg.rect, *outline, c, strokeWidth))
            drawFillAndOutline(painter, bg.rect, *outline, c, strokeWidth);
    if (!bg.tiles.isNull() && bg.tileSize.width() >= 1 && bg.tileSize.height() >= 1) {
        const QRectF target = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(QRectF(QPointF(0, 0), bg.tileSize), bg.rect,
                                                                                    int(bg.tileSizingMode));
        painter.save();
        // Paints tiles only where the background has left pixels, so they don't spill over the
        // rounded corners.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.drawImage(target, bg.tiles, tileSourceRect(bg.tileSize, bg.flash, bg.on));
        painter.restore();
        return;
    }
    // A momentary flash has the value off, so it shows the first title.
    const QString title = shownTitle(bg.on ? bg.title2 : bg.title, c.fontAttribs, bg.rect.width());
    drawText(painter, title, c.fontAttribs, centredTextOrigin(title, c.fontAttribs, bg.rect));
}

// A middle piece gets both lines, a single button (type 0) none. Each line is one pixel wide, so
// the right one starts at right minus 1 to stay in view; an alpha of 51 is 20% opacity.
void drawSeparators(QPainter& painter, const QRectF& bounds, qint64 drawType)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // Dark at the right end of a left or middle piece, light at the left of a middle or right one.
    if (drawType == 1 || drawType == 2)
        painter.fillRect(separatorLine(bounds, bounds.right() - 1), QColor(0, 0, 0, 51));
    if (drawType == 2 || drawType == 3)
        painter.fillRect(separatorLine(bounds, bounds.left()), QColor(255, 255, 255, 51));
    painter.restore();
}

// Plus adds the colour to what is there, so the button stays readable beneath the veil.
void drawLearnVeil(QPainter& painter, const QRectF& rect, const QColor& color)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.fillRect(rect, color);
    painter.restore();
}

// The sprite carries its preset index in userInfo. If that is no number or lies outside the names,
// the button is still filled but has no label.
void drawItemPresetSprite(const std::shared_ptr<PLUIObjectProtocol>& item, const PLSprite& sprite, QPainter& painter,
                          const QVariantMap& leaf)
{
    if (!item || !item->showPresetButtons())
        return;
    const QStringList names = item->presetNames();
    bool ok = false;
    const qint64 index = sprite.userInfo().toLongLong(&ok);
    PresetButton preset{sprite.rect(), QString(), ok ? index : -1, QVariantMap()};
    if (ok && index >= 0 && index < names.size()) {
        preset.label = names.at(index);
        preset.labelAttribs = item->presetLabelAttribs(index);
    }
    drawPresetButton(painter, preset, names.size(), leaf);
}

// Must run on the main thread. The store is read before the lock is taken, so renders on other
// threads wait only for the assignment.
void ThemeCopy::copy()
{
    // The theme store is main-only.
    const QVariantMap theme = ThemeColorStore::buttonColorDict();
    std::lock_guard<std::mutex> lock(lock_);
    dict_ = theme;
}

// The item's own colours win over the theme. The lock covers just the copying of the shared
// dictionary; picking the leaf then works on a private one.
QVariantMap ThemeCopy::colorLeaf(const std::shared_ptr<PLUIObjectProtocol>& item) const
{
    if (!item)
        return {};
    QVariantMap dict = item->relevantColorDict();
    if (dict.isEmpty()) {
        std::lock_guard<std::mutex> lock(lock_);
        dict = dict_;
    }
    return ButtonLook::colorLeaf(dict, item->inspected(), item->usingAReceiver());
}

} // namespace ButtonLook

// ---- view

ButtonUIObjectControl::ButtonUIObjectControl(QWidget* parent) : PLUIObjectControl(parent)
{
    setRenderKind(UIItemRenderPass::Button);
    setMinimumHeight(18);
    // One line of text: a layout widens a button, it never makes it tall (nor turns it).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The copy must precede the render request, or the new render could still pick up the old
    // colours.
    setUpTheming({RedrawNotifications::kButtons}, [this](FormatSupplier&) {
        copyTheme();
        setNeedsRender(true);
    });
    copyTheme();
}

// Within a destructor this runs the class's own version, so an open menu is closed while the
// members it needs still exist.
ButtonUIObjectControl::~ButtonUIObjectControl()
{
    prepareToBeDeleted();
}

// Null both when there is no item and when the item is not a button, so callers need a single
// test.
std::shared_ptr<ButtonUIObjectProtocol> ButtonUIObjectControl::buttonItem() const
{
    return std::dynamic_pointer_cast<ButtonUIObjectProtocol>(myUIObject());
}

// ---- forwards

namespace {
// Reads one value from the item, or gives the fallback when there is none or the view is being
// deleted. R fixes the result type, so the getter's result is converted to it.
template <class R, class Fn>
R askButton(const std::shared_ptr<ButtonUIObjectProtocol>& b, bool deleted, R fallback, Fn fn)
{
    return b && !deleted ? R(fn(*b)) : fallback;
}
} // namespace

bool ButtonUIObjectControl::boolValue() const
{
    return askButton(buttonItem(), deleted(), false, [](auto& b) { return b.boolValue(); });
}

int ButtonUIObjectControl::intValue() const
{
    return askButton(buttonItem(), deleted(), 0, [](auto& b) { return b.intValue(); });
}

double ButtonUIObjectControl::doubleValue() const
{
    return askButton(buttonItem(), deleted(), 0.0, [](auto& b) { return b.doubleValue(); });
}

QString ButtonUIObjectControl::title() const
{
    return askButton(buttonItem(), deleted(), QString(), [](auto& b) { return b.title(); });
}

QString ButtonUIObjectControl::title2() const
{
    return askButton(buttonItem(), deleted(), QString(), [](auto& b) { return b.title2(); });
}

qint64 ButtonUIObjectControl::buttonType() const
{
    return askButton(buttonItem(), deleted(), qint64(0), [](auto& b) { return b.buttonType(); });
}

qint64 ButtonUIObjectControl::buttonDrawType() const
{
    return askButton(buttonItem(), deleted(), qint64(0), [](auto& b) { return b.buttonDrawType(); });
}

// Like the setters below, this drops the call without an item or after deletion. The local pointer
// keeps the item alive for the length of the call.
void ButtonUIObjectControl::setBoolValue(bool value, bool andOutput)
{
    if (const auto b = buttonItem(); b && !deleted())
        b->setBoolValue(value, andOutput);
}

void ButtonUIObjectControl::setIntValue(int value, bool andOutput)
{
    if (const auto b = buttonItem(); b && !deleted())
        b->setIntValue(value, andOutput);
}

void ButtonUIObjectControl::setDoubleValue(double value, bool andOutput)
{
    if (const auto b = buttonItem(); b && !deleted())
        b->setFloatValue(value, andOutput);
}

void ButtonUIObjectControl::toggle()
{
    if (const auto b = buttonItem(); b && !deleted())
        b->toggle();
}

void ButtonUIObjectControl::setTitle(const QString& title)
{
    if (const auto b = buttonItem(); b && !deleted())
        b->setTitle(title);
}

void ButtonUIObjectControl::setTitle2(const QString& title)
{
    if (const auto b = buttonItem(); b && !deleted())
        b->setTitle2(title);
}

void ButtonUIObjectControl::setButtonType(qint64 type)
{
    if (const auto b = buttonItem(); b && !deleted())
        b->setButtonType(type);
}

void ButtonUIObjectControl::copyTheme()
{
    theme_.copy();
}

QVariantMap ButtonUIObjectControl::colorLeaf(const std::shared_ptr<PLUIObjectProtocol>& item) const
{
    return theme_.colorLeaf(item);
}

// Both titles are measured with the off state's font, so the size doesn't change as the button is
// switched. The hint allows two insets per side, the minimum one.
QSize ButtonUIObjectControl::sizeHint() const
{
    const QSize s = ButtonLook::titledSize({title(), title2()}, ButtonLook::stateColors(colorLeaf(buttonItem()), false, false).fontAttribs,
                                           4 * ButtonLook::kTitleInset);
    return QSize(std::max(40, s.width()), s.height());
}

QSize ButtonUIObjectControl::minimumSizeHint() const
{
    const QSize s = ButtonLook::titledSize({title(), title2()}, ButtonLook::stateColors(colorLeaf(buttonItem()), false, false).fontAttribs,
                                           2 * ButtonLook::kTitleInset);
    return QSize(std::max(18, s.width()), s.height());
}

// Reports the title as drawBackground would show it without a flash. A turned button runs its text
// along the height, so that is the length it is fitted to; `fits` is false as soon as fitting
// altered the text.
QList<ShownTextEntry> ButtonUIObjectControl::shownTexts() const
{
    const auto item = buttonItem();
    if (deleted() || !item)
        return {};
    const bool on = item->boolValue();
    const QVariantMap attribs = ButtonLook::stateColors(colorLeaf(item), false, on).fontAttribs;
    ShownTextEntry e;
    e.text = on ? item->title2() : item->title();
    e.rect = rect();
    e.shown = ButtonLook::shownTitle(e.text, attribs, vertFlag() ? height() : width());
    e.fits = e.shown == e.text;
    e.turned = vertFlag();
    return {e};
}

void ButtonUIObjectControl::itemDidChange()
{
    // Asks for a new layout only when a title differs from those last seen; a mere change of value
    // leaves the geometry alone.
    if (const QStringList titles{title(), title2()}; titles != sizedTitles_) {
        sizedTitles_ = titles;
        updateGeometry();
    }
    copyTheme();
    PLUIObjectControl::itemDidChange();
}

// The base class paints first because the separators blend only onto pixels already there.
void ButtonUIObjectControl::renderContents(QPainter& painter, const QRectF& bounds)
{
    PLUIObjectControl::renderContents(painter, bounds);
    const auto item = buttonItem();
    if (!item)
        return;
    ButtonLook::drawSeparators(painter, bounds, item->buttonDrawType());
    if (item->enabled() && !preventClickInspect() && PLHardwareLearn::hardwareLearnFlag())
        ButtonLook::drawLearnVeil(painter, bounds, PLHardwareLearn::hlmColor());
}

// Gathers the item's state into plain values first, so that the drawing itself never calls back
// into the item.
void ButtonUIObjectControl::drawBgSprite(PLSprite& sprite, QPainter& painter)
{
    const auto item = buttonItem();
    if (deleted() || !item)
        return;
    ButtonLook::Background bg;
    bg.rect = sprite.rect();
    bg.leaf = colorLeaf(item);
    bg.flash = needsExtraRedraw();
    bg.on = item->boolValue();
    bg.drawType = item->buttonDrawType();
    bg.title = item->title();
    bg.title2 = item->title2();
    bg.tiles = item->allocSafelyGetImgTiles();
    bg.tileSize = item->imgTileSize();
    bg.tileSizingMode = item->imgTileSizingMode();
    ButtonLook::drawBackground(painter, bg);
}

void ButtonUIObjectControl::drawPresetSprite(PLSprite& sprite, QPainter& painter)
{
    const auto item = myUIObject();
    if (!deleted() && item)
        ButtonLook::drawItemPresetSprite(item, sprite, painter, colorLeaf(item));
}

// True means the press should go on to the base class. Without an item the event is ignored, so Qt
// offers it to the parent widget; a click used for inspecting ends here.
bool ButtonLikePress::begins(PLUIObjectControl& view, QMouseEvent* event)
{
    if (view.deleted())
        return false;
    if (!view.myUIObject()) {
        event->ignore();
        return false;
    }
    if (view.handleInspectClick(event))
        return false;
    view.inspectUnderlyingItem();
    return true;
}

// Remembers which button began the gesture, since drags and releases don't say. True means
// handled, even for a left drag, which does nothing; a left press returns false so that the caller
// can act on it.
bool ButtonLikePress::sharedAction(PLUIObjectControl& view, const PLUIObjectProtocol& item, int type)
{
    if (type == PLSprite::ActionMouseDown || type == PLSprite::ActionRightMouseDown)
        rightGesture_ = type == PLSprite::ActionRightMouseDown;
    switch (type) {
    case PLSprite::ActionDrag:
        if (rightGesture_ && !item.dsDragSourceSnapshotsDict().isEmpty())
            view.beginDataSourceDrag();
        return true;
    case PLSprite::ActionRightMouseDown:
        view.inspectUnderlyingItem();
        return true;
    default:
        return false;
    }
}

void ButtonUIObjectControl::showEvent(QShowEvent* event)
{
    PLUIObjectControl::showEvent(event);
    if (const auto item = buttonItem(); item && !deleted())
        item->viewBecameVisible();
}

void ButtonUIObjectControl::mousePressEvent(QMouseEvent* event)
{
    if (ButtonLikePress::begins(*this, event))
        PLUIObjectControl::mousePressEvent(event);
}

// Switches the tab only while learning is on and the item is inspected; other presses leave the
// inspector as it is.
void ButtonLikePress::hardwareLearnShowTab(const PLUIObjectControl& view, const QString& tabTitle, qint64 presetIndex)
{
    const auto item = view.myUIObject();
    if (view.deleted() || !item || !PLHardwareLearn::hardwareLearnFlag() || !item->inspected())
        return;
    ButtonViewSeams::hardwareLearnShowTab(item, tabTitle, presetIndex);
}

void ButtonUIObjectControl::prepareToBeDeleted()
{
    if (shownMenu_)
        shownMenu_->close();
    PLUIObjectControl::prepareToBeDeleted();
}

// A menu already shown blocks a second one, and a missing answer from the seam counts as no menu.
void ButtonUIObjectControl::openContextualMenu()
{
    const auto item = myUIObject();
    if (deleted() || !item || shownMenu_)
        return;
    QMenu* menu = ButtonViewSeams::contextualMenu(item).value_or(nullptr);
    if (!menu)
        return;
    // The menu runs its own event loop; the press that opened it is over.
    setMouseIsDown(false);
    // popup returns at once, so no code here could delete the menu afterwards; it deletes itself
    // when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    shownMenu_ = menu;
    menu->popup(QCursor::pos());
}

void ButtonUIObjectControl::actionBgSprite(PLSprite& sprite)
{
    _bgAction(sprite.lastActionType(), sprite.lastActionInBounds());
}

// A disabled item ignores everything, the menu and dragging included. Shared actions are dealt
// with first, so right presses and drags never reach the switch.
void ButtonUIObjectControl::_bgAction(int type, bool inBounds)
{
    const auto item = buttonItem();
    if (deleted() || !item || !item->enabled())
        return;
    if (press_.sharedAction(*this, *item, type))
        return;
    switch (type) {
    case PLSprite::ActionRightMouseUp:
        if (inBounds && !preventClickInspect())
            openContextualMenu();
        return;
    case PLSprite::ActionMouseDown: {
        // Type 1 toggles and any other type is momentary. From off, two presses on a toggle send
        // true and then false, while a momentary button sends true both times.
        const bool momentary = item->buttonType() != 1;
        item->setLastReceivedMouseValue(momentary ? true : !item->boolValue());
        // The item flashes its views on a momentary press; this view does not wait for it.
        if (momentary)
            setNeedsExtraRedraw();
        ButtonLikePress::hardwareLearnShowTab(*this, QStringLiteral("Receiving"));
        return;
    }
    case PLSprite::ActionMouseUp:
        // Arms soft takeover when a plain enabled receiver drives the item; the item's settings
        // decide what that does. A momentary release changes no value.
        if (!press_.rightGesture() && item->enabledReceiverSrcMask() >= 0)
            item->setSoftTakeoverFlag(true);
        return;
    default:
        return;
    }
}

void ButtonUIObjectControl::actionPresetSprite(PLSprite& sprite)
{
    bool ok = false;
    // Userdata that is no number becomes index -1, which matches no preset.
    const qint64 index = sprite.userInfo().toLongLong(&ok);
    _presetAction(sprite.lastActionType(), ok ? index : -1, sprite.lastActionInBounds(), sprite);
}

// A right press opens the menu at once, whereas the background waits for the release, and it is
// kept from the base class. Other actions go to the base class first; a left press then also shows
// the preset's learn tab.
void ButtonUIObjectControl::_presetAction(int type, qint64 presetIndex, bool inBounds, PLSprite& sprite)
{
    const auto item = myUIObject();
    if (deleted() || !item || !item->enabled())
        return;
    if (type == PLSprite::ActionRightMouseDown) {
        inspectUnderlyingItem();
        if (inBounds && !preventClickInspect())
            openContextualMenu();
        return;
    }
    PLUIObjectControl::actionPresetSprite(sprite);
    if (type == PLSprite::ActionMouseDown)
        ButtonLikePress::hardwareLearnShowTab(*this, QStringLiteral("Presets"), presetIndex);
}
