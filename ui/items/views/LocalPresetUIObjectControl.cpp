/*
 * Lays out and draws one row of preset buttons, splits the row into pages when it is too wide, and
 * reacts to clicks on it. updateBGAndPresetSprites measures the labels, hands the widths to the
 * layout function, writes the frames and hidden flags to the sprites and stores the page data. The
 * paging methods change the current page number and ask for a sprite update; the next layout
 * brings that number into range and decides what shows. The page counters and the page start list
 * are shared between threads under two separate locks.
 */
#include "ui/items/views/LocalPresetUIObjectControl.h"

#include "control/routing/PLHardwareLearn.h"
#include "platform/foundation/MainThread.h"
#include "platform/sprites/PLSprite.h"
#include "platform/sprites/PLSpriteManager.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/views/LPInsp.h"
#include "ui/items/views/UIItemViewsSetUp.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// What the item's last preset asks for: the last page, whatever the count turns out to be.
constexpr int kLastPage = 9999999;

// The edges count as inside, so a button that ends exactly at the strip's right edge still fits.
bool inside(const QRectF& r, const QRectF& strip)
{
    return r.left() >= strip.left() && r.right() <= strip.right() && r.top() >= strip.top() && r.bottom() <= strip.bottom();
}
} // namespace

// ---- layout

LocalPresetLayout LocalPresetLayout::layout(const QList<double>& labelWidths, const QRectF& bounds, int currentPage)
{
    LocalPresetLayout out;
    const double H = bounds.height();
    const QSizeF size = bounds.size();
    const qsizetype n = labelWidths.size();
    out.rects.resize(n);
    out.shown.fill(false, n);
    // The upper bound has to wait until the buttons are placed, because the page count is not
    // known before that.
    out.currentPage = std::max(currentPage, 0);
    // For a view of 300 by 20, "+" starts at 300 - 40 - 1 = 259, so the strip of an unpaged row
    // runs from 0 to 257.
    const double plusX = plusFrame(size).x();

    // One page, when every button fits left of "+".
    out.strip = QRectF(0, 0, plusX - 2, H);
    // The cursor starts with no width, so the first button lands at x = 1. A label 30 wide gives a
    // button from 1 to 35, and the next one starts at 36, which leaves a gap of 1.
    QRectF cursor(0, 0, 0, H);
    bool fits = true;
    for (qsizetype i = 0; i < n; ++i) {
        cursor = QRectF(cursor.x() + cursor.width() + 1, 0, labelWidths.at(i) + 4, H);
        if (!inside(cursor, out.strip)) {
            // The frames placed so far assume the wider strip without page buttons. The paged pass
            // places the whole row again from the first button.
            fits = false;
            break;
        }
        out.rects[i] = cursor;
        out.shown[i] = true;
    }
    if (!fits) {
        out.paged = true;
        // The first pass has marked the buttons it managed to place; without this reset they would
        // show whatever the current page is.
        out.shown.fill(false);
        // At 300 by 20, ">" ends at 41, so the paged strip runs from 43 to 257. In a very narrow
        // view its width stops at 0 instead of going negative.
        const double left = nextFrame(size).right() + 2;
        out.strip = QRectF(left, 0, std::max(0.0, plusX - 2 - left), H);
        out.pageStarts = {0};
        out.pages = 1;
        cursor = QRectF(out.strip.x(), 0, 0, H);
        // Five labels 96 wide make buttons of 100. The first two take 44 to 144 and 145 to 245;
        // the third would end at 346, past 257, so it opens page 1 at x = 43. The fifth opens page
        // 2 in the same way, which gives the page starts 0, 2, 4.
        for (qsizetype i = 0; i < n; ++i) {
            cursor = QRectF(cursor.x() + cursor.width() + 1, 0, labelWidths.at(i) + 4, H);
            // A button wider than the strip still gets a page of its own.
            if (!inside(cursor, out.strip) && out.pageStarts.last() != i) {
                // The page count and the start list must grow together, since the list is indexed
                // by page number below. moveLeft shifts the button and keeps its width.
                out.pageStarts.append(i);
                ++out.pages;
                cursor.moveLeft(out.strip.x());
            }
            // Frames of different pages overlap, because a new page starts again at the left. The
            // shown flags tell them apart, not the frames.
            out.rects[i] = cursor;
        }
    }
    // This turns the oversized request for the last page into a real number: 9999999 with 3 pages
    // becomes 2. An unpaged row has one page and ends up on page 0.
    if (out.currentPage >= out.pages)
        out.currentPage = out.pages - 1;
    if (out.paged) {
        const qint64 first = out.pageStarts.at(out.currentPage);
        // The last page has no following start, so it ends at the label count. With starts 0, 2, 4
        // and five labels, page 1 shows presets 2 and 3, and page 2 shows preset 4.
        const qint64 end = out.currentPage + 1 < out.pageStarts.size() ? out.pageStarts.at(out.currentPage + 1) : n;
        for (qint64 i = first; i < end; ++i)
            out.shown[i] = true;
    }

    // The empty squares fill what the buttons leave.
    QRectF bg = bounds;
    if (n > 0) {
        const double d = out.rects.last().right() - out.strip.x();
        if (d != 0)
            bg = QRectF(out.strip.x() + d + 1, bounds.y(), bounds.width() - d - 1, bounds.height());
    }
    // The frame is rounded outwards to whole points. In an unpaged row 300 wide whose last button
    // ends at 120.5, the rest starts at 121.5, and the result runs from 121 to 300.
    out.background = QRectF(std::floor(bg.x()), std::floor(bg.y()), std::ceil(bg.right()) - std::floor(bg.x()),
                            std::ceil(bg.bottom()) - std::floor(bg.y()));
    return out;
}

// The order of the tests matters. With starts 0, 2, 4, six presets and 3 pages, index 3 gives page
// 1, index 4 gives page 2, and index 5, the last one, gives the oversized page number.
int LocalPresetLayout::pageForPresetIndex(qint64 index, qint64 count, const QList<qint64>& pageStarts, int pages)
{
    // A single preset is both first and last; it is caught here and gives page 0. Negative indexes
    // end here too.
    if (index <= 0)
        return 0;
    // A preset just added at the end may not be covered by the stored page starts yet, so the
    // choice of page is left to the next layout.
    if (index == count - 1)
        return kLastPage;
    // The list is empty when the last layout fitted on one page, or when there has been no layout
    // yet.
    if (pageStarts.isEmpty())
        return 0;
    if (index >= pageStarts.last())
        return std::max(pages - 1, 0);
    // The first start beyond the index belongs to the page after the wanted one, hence p - 1.
    for (qsizetype p = 0; p < pageStarts.size(); ++p) {
        if (pageStarts.at(p) == index)
            return int(p);
        if (pageStarts.at(p) > index)
            return int(std::max<qsizetype>(p - 1, 0));
    }
    return std::max(pages - 1, 0);
}

// ---- view

LocalPresetUIObjectControl::LocalPresetUIObjectControl(QWidget* parent) : PLUIObjectControl(parent)
{
    setRenderKind(UIItemRenderPass::LocalPreset);
    // One row of buttons: the view never turns upright.
    setSkipBoundsRotation(true);
    // The view is the Qt parent of the buttons and so owns them; the members are guarded pointers
    // that turn null when a widget goes.
    const auto make = [this](bool hidden, const char* name) {
        auto* b = new ButtonUIObjectControl(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setHidden(hidden);
        return b;
    };
    plusButtonControl_ = make(false, "localPresetPlusButton");
    editButtonControl_ = make(false, "localPresetEditButton");
    // Both page buttons must start hidden to match pageButtonsHidden_, which starts as true.
    // Otherwise the first unpaged layout would see no change and leave them showing.
    prevPageControl_ = make(true, "localPresetPrevButton");
    nextPageControl_ = make(true, "localPresetNextButton");
    prevPageControl_->setGeometry(0, 0, 20, 20);
    nextPageControl_->setGeometry(0, 0, 20, 20);
    _placeButtons();
    setUpTheming({RedrawNotifications::kButtons}, [this](FormatSupplier&) {
        theme_.copy();
        setNeedsRender(true);
    });
    // The first copy is made here, so that drawing has colours before a theme notification
    // arrives.
    theme_.copy();
}

LocalPresetUIObjectControl::~LocalPresetUIObjectControl()
{
    // Virtual dispatch stops at this class during destruction; the qualified name says so. An
    // earlier teardown makes this call return at once.
    LocalPresetUIObjectControl::prepareToBeDeleted();
}

void LocalPresetUIObjectControl::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The button views are torn down before the base class part of this view. A button that Qt has
    // already destroyed reads as null and is skipped.
    for (auto* b : {plusButtonControl_.data(), editButtonControl_.data(), prevPageControl_.data(), nextPageControl_.data()})
        if (b)
            b->prepareToBeDeleted();
    PLUIObjectControl::prepareToBeDeleted();
}

std::shared_ptr<LocalPresetUIObject> LocalPresetUIObjectControl::localPresetItem() const
{
    // The result is null when no item is bound or the bound one is of another kind, so callers
    // test it before use.
    return std::dynamic_pointer_cast<LocalPresetUIObject>(myUIObject());
}

void LocalPresetUIObjectControl::addPresetTarget(const std::shared_ptr<LocalPresetTargetProtocol>& target, const QString& key)
{
    if (!target || key.isEmpty())
        return;
    if (const auto item = localPresetItem())
        item->addPresetTarget(target, key);
}

void LocalPresetUIObjectControl::removePresetTargetForKey(const QString& key)
{
    if (key.isEmpty())
        return;
    if (const auto item = localPresetItem())
        item->removePresetTargetForKey(key);
}

void LocalPresetUIObjectControl::setPresetTypeString(const QString& type)
{
    if (const auto item = localPresetItem())
        item->setPresetTypeString(type);
}

QString LocalPresetUIObjectControl::presetTypeString() const
{
    const auto item = localPresetItem();
    return item ? item->presetTypeString() : QString();
}

PLUIObjectViewProtocol* LocalPresetUIObjectControl::plusButtonView() { return plusButtonControl_.data(); }
PLUIObjectViewProtocol* LocalPresetUIObjectControl::editButtonView() { return editButtonControl_.data(); }
PLUIObjectViewProtocol* LocalPresetUIObjectControl::prevPageButtonView() { return prevPageControl_.data(); }
PLUIObjectViewProtocol* LocalPresetUIObjectControl::nextPageButtonView() { return nextPageControl_.data(); }

// ---- paging

int LocalPresetUIObjectControl::presetSpritePages() const
{
    std::lock_guard g(pageLock_);
    return presetSpritePages_;
}

int LocalPresetUIObjectControl::presetSpriteCurrentPage() const
{
    std::lock_guard g(pageLock_);
    return presetSpriteCurrentPage_;
}

QList<qint64> LocalPresetUIObjectControl::presetSpritePageIndices() const
{
    std::lock_guard g(pageIndicesLock_);
    return presetSpritePageIndices_;
}

void LocalPresetUIObjectControl::prevPageButtonUsed()
{
    if (deleted())
        return;
    bool changed = false;
    {
        std::lock_guard g(pageLock_);
        // On page 0 the result stays 0, and no update is requested.
        const int page = std::max(presetSpriteCurrentPage_ - 1, 0);
        changed = page != presetSpriteCurrentPage_;
        presetSpriteCurrentPage_ = page;
    }
    // The update is requested after the lock is released, so pageLock_ is not held during a call
    // into other code.
    if (changed)
        setSpritesNeedUpdate(true);
}

void LocalPresetUIObjectControl::nextPageButtonUsed()
{
    if (deleted())
        return;
    bool changed = false;
    {
        std::lock_guard g(pageLock_);
        // The limit is the page count of the last layout: on page 2 of 3 this gives min(3, 2) = 2,
        // which is no change.
        const int page = std::min(presetSpriteCurrentPage_ + 1, std::max(presetSpritePages_ - 1, 0));
        changed = page != presetSpriteCurrentPage_;
        presetSpriteCurrentPage_ = page;
    }
    if (changed)
        setSpritesNeedUpdate(true);
}

void LocalPresetUIObjectControl::showPageWithPresetAtIndex(qint32 index)
{
    const auto item = localPresetItem();
    if (deleted() || !item)
        return;
    const qint64 count = std::max<qint64>(item->presetArrayCount(), 0);
    // The start list is copied under its own lock before pageLock_ is taken, so the two locks are
    // not nested.
    const QList<qint64> starts = presetSpritePageIndices();
    bool changed = false;
    {
        std::lock_guard g(pageLock_);
        const int page = LocalPresetLayout::pageForPresetIndex(index, count, starts, presetSpritePages_);
        changed = page != presetSpriteCurrentPage_;
        // For the last preset this stores 9999999, and presetSpriteCurrentPage returns that number
        // until the next layout replaces it.
        presetSpriteCurrentPage_ = page;
    }
    if (changed)
        setSpritesNeedUpdate(true);
}

// ---- layout and drawing (render thread)

void LocalPresetUIObjectControl::_placeButtons()
{
    const QSizeF s = size();
    plusButtonControl_->setGeometry(LocalPresetLayout::plusFrame(s).toRect());
    editButtonControl_->setGeometry(LocalPresetLayout::editFrame(s).toRect());
    prevPageControl_->setGeometry(LocalPresetLayout::prevFrame(s).toRect());
    nextPageControl_->setGeometry(LocalPresetLayout::nextFrame(s).toRect());
}

void LocalPresetUIObjectControl::resizeEvent(QResizeEvent* event)
{
    PLUIObjectControl::resizeEvent(event);
    if (!deleted())
        _placeButtons();
}

void LocalPresetUIObjectControl::_setPageButtonsHidden(bool hidden)
{
    // The layout calls this at each run. The exchange returns the old state, so work is sent to
    // the main thread only when the state changes.
    if (pageButtonsHidden_.exchange(hidden) == hidden)
        return;
    // The view may be gone by the time the main thread runs the closure; the guarded pointer is
    // then null.
    QPointer<LocalPresetUIObjectControl> self(this);
    runOnMain(
        [self, hidden] {
            if (!self || self->deleted())
                return;
            self->prevPageControl_->setHidden(hidden);
            self->nextPageControl_->setHidden(hidden);
        },
        true);
}

void LocalPresetUIObjectControl::updateBGAndPresetSprites()
{
    if (deleted())
        return;
    // The base keeps one sprite per preset (userInfo: its index) and the background sprite.
    PLUIObjectControl::updateBGAndPresetSprites();
    const auto item = localPresetItem();
    const QRectF bounds(QPointF(0, 0), localFrame().size());
    const QList<std::shared_ptr<PLSprite>> sprites = presetSprites();
    const QList<std::shared_ptr<PLUIObjectPreset>> presets = item ? item->presets() : QList<std::shared_ptr<PLUIObjectPreset>>();
    const QVariantMap leaf = _colorLeaf();
    const QVariantMap defaultAttribs = leaf.value(QStringLiteral("presetTextAttribs")).toMap();
    QList<double> widths;
    const QStringList names = item ? item->presetNames() : QStringList();
    // The sprites set the count, because the layout result is written back to them by index. A
    // sprite without a matching name is measured as empty text.
    for (qsizetype i = 0; i < sprites.size(); ++i) {
        const QString name = i < names.size() ? names.at(i) : QString();
        QVariantMap attribs = item ? item->presetLabelAttribs(i) : QVariantMap();
        if (attribs.isEmpty())
            attribs = defaultAttribs;
        // A preset's own text attributes win over the theme's, and they have to be settled before
        // measuring, since they can change the width.
        widths.append(ButtonLook::textSize(name, attribs).width());
    }
    const LocalPresetLayout l = LocalPresetLayout::layout(widths, bounds, presetSpriteCurrentPage());
    for (qsizetype i = 0; i < sprites.size(); ++i) {
        sprites.at(i)->setRect(l.rects.at(i));
        // Sprites of other pages are hidden and locked as well; actionPresetSprite reads both
        // flags to tell whether the clicked one was in view.
        sprites.at(i)->setHidden(!l.shown.at(i));
        sprites.at(i)->setLocked(!l.shown.at(i));
        if (i < presets.size() && presets.at(i))
            presets.at(i)->setPresetIndex(quint64(i));
    }
    {
        std::lock_guard g(pageIndicesLock_);
        presetSpritePageIndices_ = l.pageStarts;
    }
    {
        std::lock_guard g(pageLock_);
        presetSpritePages_ = l.pages;
        // The page number goes back as the layout adjusted it, so an oversized request does not
        // outlive this step.
        presetSpriteCurrentPage_ = l.currentPage;
    }
    _setPageButtonsHidden(!l.paged);
    // With no sprites or no item the background takes the whole view, not the rest of the row.
    if (const auto bg = bgSprite())
        bg->setRect(sprites.isEmpty() || !item ? bounds : l.background);
}

QVariantMap LocalPresetUIObjectControl::_colorLeaf() const
{
    return theme_.colorLeaf(myUIObject());
}

void LocalPresetUIObjectControl::renderContents(QPainter& painter, const QRectF& bounds)
{
    const auto item = localPresetItem();
    // An inspected item without presets has no buttons to draw, so the view becomes one plain area
    // and the base drawing is skipped.
    if (item && item->inspected() && item->presetArrayCount() == 0) {
        const QColor fill = _colorLeaf().value(QStringLiteral("presetFill")).value<QColor>();
        painter.fillRect(bounds, fill.isValid() ? fill : QColor(Qt::black));
        return;
    }
    PLUIObjectControl::renderContents(painter, bounds);
}

void LocalPresetUIObjectControl::drawBgSprite(PLSprite& sprite, QPainter& painter)
{
    if (!myUIObject())
        return;
    const QVariantMap leaf = _colorLeaf();
    if (leaf.isEmpty())
        return;
    const QColor off = leaf.value(QStringLiteral("offFillColor")).value<QColor>();
    const QRectF r = sprite.rect();
    const double side = r.height();
    // A height of -1 would make the step below zero and the loop endless.
    if (side <= 0)
        return;
    // The squares are 1 apart. From 121 to 300 with a height of 20 they start at 121, 142 and so
    // on up to 289; that last one reaches past the right edge.
    for (double x = r.x(); x < r.right(); x += side + 1)
        painter.fillRect(QRectF(x, r.y(), side, side), off.isValid() ? off : QColor(Qt::black));
}

void LocalPresetUIObjectControl::drawPresetSprite(PLSprite& sprite, QPainter& painter)
{
    const auto item = localPresetItem();
    if (sprite.hidden() || !item)
        return;
    const QVariantMap leaf = _colorLeaf();
    const QStringList names = item->presetNames();
    bool ok = false;
    const qint64 index = sprite.userInfo().toLongLong(&ok);
    // A sprite whose user info is not a number gets index -1 and is drawn without a label.
    ButtonLook::PresetButton preset{sprite.rect(), QString(), ok ? index : -1, QVariantMap()};
    if (ok && index >= 0 && index < names.size()) {
        preset.label = names.at(index);
        preset.labelAttribs = item->presetLabelAttribs(index);
        // The preset triggered last has its name in red.
        const auto last = item->lastTriggeredPreset();
        if (last && last == item->presetAtIndex(index)) {
            // The theme's attributes are filled in before the colour; a map holding the colour
            // alone would lack the theme's other text attributes.
            if (preset.labelAttribs.isEmpty())
                preset.labelAttribs = leaf.value(QStringLiteral("presetTextAttribs")).toMap();
            preset.labelAttribs.insert(QStringLiteral("NSColor"), QColor(Qt::red));
        }
    }
    ButtonLook::drawPresetButton(painter, preset, names.size(), leaf);
    // The veil goes over the finished button, so it has to be drawn last.
    if (PLHardwareLearn::hardwareLearnFlag() && !preventClickInspect())
        ButtonLook::drawLearnVeil(painter, sprite.rect(), PLHardwareLearn::hlmColor());
}

// ---- clicks (main thread)

void LocalPresetUIObjectControl::mousePressEvent(QMouseEvent* event)
{
    if (deleted() || !myUIObject())
        return;
    // A click used up by inspecting goes no further, so it does not also trigger a preset.
    if (handleInspectClick(event))
        return;
    inspectUnderlyingItem();
    PLUIObjectControl::mousePressEvent(event);
}

void LocalPresetUIObjectControl::actionPresetSprite(PLSprite& sprite)
{
    const auto item = localPresetItem();
    if (deleted() || !item || !item->enabled() || sprite.lastActionType() != PLSprite::ActionMouseDown)
        return;
    // The flags are read before the base class acts, so the test below uses the state at the time
    // of the click.
    const bool live = !sprite.hidden() && !sprite.locked();
    PLUIObjectControl::actionPresetSprite(sprite);
    // A preset of an inspected item clicked while learning: its inspector shows that preset's row.
    if (live && PLHardwareLearn::hardwareLearnFlag() && item->inspected())
        if (auto lp = std::dynamic_pointer_cast<LPInspector>(UIItemViewsSetUp::kindInspector(LocalPresetUIObject::kInspectorName)))
            lp->showPresetRow(sprite.userInfo().toLongLong());
}

void LocalPresetUIObjectControl::itemDidChange()
{
    // The colours are copied before the base class reacts to the change, so a redraw it asks for
    // finds the new ones.
    theme_.copy();
    PLUIObjectControl::itemDidChange();
}

bool LocalPresetUIObjectControl::event(QEvent* event)
{
    // The base class handles the event first, and its result is returned unchanged whether or not
    // the echo is sent again.
    const bool done = PLUIObjectControl::event(event);
    // Shown again: hardware that follows the echo shows the current state again.
    if (event->type() == QEvent::Show && !deleted())
        if (const auto item = localPresetItem(); item && item->ignoreReceiversIfNotVisible() && !item->skipReceivedValBecauseNotVisible())
            item->resendLastEchoMsg();
    return done;
}
