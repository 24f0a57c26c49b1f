/*
 * Places the slider's sprites, turns their pointer actions into model changes and paints the
 * slider from the model's state. A layout pass in updateSprites reads the model, sets the sprite
 * rectangles and stores the background, draw height and dial vertices under layoutLock_, from
 * where renderContents copies what it needs. Head, handle, background and mark actions meet in
 * _act, which builds a SliderPointerAction and carries out the outcome of performSliderAction.
 * Preset buttons take their own path, with similar checks repeated there.
 */
#include "ui/controls/SliderUIObjectControl.h"

#include "ui/controls/ButtonUIObjectControl.h"
#include "ui/controls/SliderContextMenu.h"
#include "ui/controls/SliderViewSeams.h"

#include "control/routing/PLHardwareLearn.h"
#include "platform/sprites/PLSprite.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace G = SliderViewGeometry;

namespace {
QRectF flip(const QRectF& r, double h)
{
    return G::flipped(r, h);
}
} // namespace

// ---- the view

SliderUIObjectControl::SliderUIObjectControl(QWidget* parent) : PLUIObjectControl(parent)
{
    setRenderKind(UIItemRenderPass::Slider);
    // Head, then the left handle, then the right handle, each at the top (hit first).
    const auto m = spriteManager();
    // Without a manager the three weak pointers stay empty, which updateSprites allows for by
    // locking each one before use.
    if (!m)
        return;
    // The unit rectangle is a placeholder until updateSprites places the sprite. The callback goes
    // through a member pointer to a virtual method, so a subclass's override is reached even
    // though the sprite is made in this constructor.
    const auto make = [&](void (SliderUIObjectControl::*action)(PLSprite&)) {
        auto sprite = m->makeNewSpriteAtTopForRect(QRectF(0, 0, 1, 1));
        sprite->setActionCallback([this, action](PLSprite& acting) { (this->*action)(acting); });
        return sprite;
    };
    head_ = make(&SliderUIObjectControl::actionSliderHeadSprite);
    leftEnv_ = make(&SliderUIObjectControl::actionLeftEnvSprite);
    rightEnv_ = make(&SliderUIObjectControl::actionRightEnvSprite);
}

void SliderUIObjectControl::actionSliderHeadSprite(PLSprite& sprite)
{
    _act(sprite, SliderSpriteKind::Head);
}

void SliderUIObjectControl::actionLeftEnvSprite(PLSprite& sprite)
{
    _act(sprite, SliderSpriteKind::LeftEnv);
}

void SliderUIObjectControl::actionRightEnvSprite(PLSprite& sprite)
{
    _act(sprite, SliderSpriteKind::RightEnv);
}

SliderUIObjectControl::~SliderUIObjectControl()
{
    // Runs while this class's members still exist; by the time the base destructor runs they are
    // gone.
    prepareToBeDeleted();
}

std::shared_ptr<SliderUIObjectProtocol> SliderUIObjectControl::sliderModel() const
{
    // Null both when there is no item and when the item is not a slider, so callers test the
    // result. The shared pointer they hold keeps the model alive until they return.
    return std::dynamic_pointer_cast<SliderUIObjectProtocol>(myUIObject());
}

QList<std::shared_ptr<PLSprite>> SliderUIObjectControl::markSprites() const
{
    // Marks without a sprite are left out, so a position in this list need not be the mark's index
    // in the model.
    QList<std::shared_ptr<PLSprite>> out;
    if (auto model = sliderModel())
        for (const auto& ms : model->markSpritesForView(this))
            if (ms.sprite)
                out.append(ms.sprite);
    return out;
}

void SliderUIObjectControl::drawMarkSprite(PLSprite& sprite, QPainter& painter)
{
    MarkPaint mp;
    {
        // The values are copied out so that the painting itself runs without the lock.
        // renderContents fills them in before it draws the mark sprites.
        std::lock_guard<std::mutex> lock(layoutLock_);
        mp = markPaint_;
    }
    paintSliderMark(painter, sprite.rect(), mp.bg, mp.dial, mp.locked, mp.color, mp.height);
}

void SliderUIObjectControl::actionMarkSprite(PLSprite& sprite)
{
    _act(sprite, SliderSpriteKind::Mark);
}

void SliderUIObjectControl::setRotaryPossibleFlag(bool possible)
{
    // exchange hands back the old value, so a repeated call stops here. Turning the flag off drops
    // the dial at once; turning it on leaves the choice to the next layout, which judges the
    // frame's shape.
    if (rotaryPossibleFlag_.exchange(possible) == possible)
        return;
    if (!possible)
        rotaryFlag_.store(false);
    setSpritesNeedUpdate();
    setNeedsRender(true);
}

void SliderUIObjectControl::setRotaryFlag(bool rotary)
{
    if (deleted() || !rotaryPossibleFlag_.load())
        return;
    // updateSprites calls this on each layout. Without the test for a real change, each layout
    // would ask for another one.
    if (rotaryFlag_.exchange(rotary) == rotary)
        return;
    setSpritesNeedUpdate();
    setNeedsRender(true);
}

QRectF SliderUIObjectControl::_flip(const QRectF& r) const
{
    // Takes layoutLock_, which is not recursive, so it must not be called with that lock held.
    // Code that already has the height uses the free flip instead.
    std::lock_guard<std::mutex> lock(layoutLock_);
    return flip(r, drawHeight_);
}

QRectF SliderUIObjectControl::trackBackground() const
{
    std::lock_guard<std::mutex> lock(layoutLock_);
    return upBg_;
}

QPointF SliderUIObjectControl::rotaryPointForNormVal(double v, bool innerDiameter) const
{
    if (deleted() || !bgSprite())
        return {};
    return G::rotaryPointForNormVal(trackBackground(), v, innerDiameter);
}

double SliderUIObjectControl::rotaryValForPoint(const QPointF& upPoint) const
{
    if (deleted() || !bgSprite())
        return 0.0;
    return G::rotaryValForPoint(trackBackground(), upPoint);
}

// Lays the slider out in y-up coordinates and flips each rectangle as it goes to its sprite. The
// base runs first, because the background sprite's rectangle is the starting point for the rest.
void SliderUIObjectControl::updateSprites()
{
    if (deleted())
        return;
    PLUIObjectControl::updateSprites();
    auto model = sliderModel();
    const auto bgSpr = bgSprite();
    const auto m = spriteManager();
    if (!model || !bgSpr || !m)
        return;
    const QRectF frame = localFrame();
    // The flag is read back rather than taken from frameWantsDial, because setRotaryFlag refuses a
    // dial when rotaryPossibleFlag_ is off.
    setRotaryFlag(G::frameWantsDial(frame.size()));
    const bool dial = rotaryFlag_.load();
    const double H = drawBounds().height();
    QRectF bgDraw = bgSpr->rect();
    // The narrowed rectangle is written back to the sprite, so the background sprite and the
    // stored track cover the same area.
    if (dial && bgDraw.width() != bgDraw.height()) {
        bgDraw = G::dialBackground(bgDraw);
        bgSpr->setRect(bgDraw);
    }
    const QRectF up = flip(bgDraw, H);

    // The marks make their sprites here themselves; the view only places them.
    const auto marks = model->markSpritesForView(this);
    // One position per mark, with or without a sprite, so that lay.marks[i] below belongs to
    // marks[i].
    QList<double> positions;
    for (const auto& ms : marks)
        positions.append(model->convertRangedToVal(ms.rangedValue));
    const auto lay = G::layout(up, dial, model->doubleValue(), model->minEnv(), model->maxEnv(), positions, invertValVertPos_.load());
    for (qsizetype i = 0; i < marks.size(); ++i)
        if (marks[i].sprite)
            marks[i].sprite->setRect(flip(lay.marks[i], H));
    if (auto s = head_.lock())
        s->setRect(flip(lay.head, H));
    if (auto s = leftEnv_.lock())
        s->setRect(flip(lay.leftEnv, H));
    if (auto s = rightEnv_.lock())
        s->setRect(flip(lay.rightEnv, H));
    // Built before the lock is taken, which keeps a render from waiting for the trigonometry. In
    // bar form the empty value clears the vertices of an earlier dial.
    G::DialVertices verts = dial ? G::dialVertices(up, G::kDialPointsPerQuarter) : G::DialVertices();
    std::lock_guard<std::mutex> lock(layoutLock_);
    upBg_ = up;
    drawHeight_ = H;
    dialVerts_ = std::move(verts);
}

// Gathers a snapshot of the model and the layout into SliderPaintState, then paints from it:
// slider first, overlay next, presets on top.
void SliderUIObjectControl::renderContents(QPainter& painter, const QRectF& bounds)
{
    auto model = sliderModel();
    if (deleted() || !model)
        return;
    SliderPaintState s;
    s.size = QSize(int(std::ceil(bounds.width())), int(std::ceil(bounds.height())));
    {
        // Both are copied under one lock, so the background and the vertices come from the same
        // layout.
        std::lock_guard<std::mutex> lock(layoutLock_);
        s.bg = upBg_;
        s.dialVertices = dialVerts_;
    }
    s.dial = rotaryFlag_.load();
    s.enabled = model->enabled();
    s.inspected = model->inspected();
    s.lockUI = model->lockUIFlag();
    s.marksLocked = model->marksLocked();
    s.learnMode = PLHardwareLearn::hardwareLearnFlag();
    s.preventClickInspect = preventClickInspect();
    s.value = model->doubleValue();
    s.minEnv = model->minEnv();
    s.maxEnv = model->maxEnv();
    s.fillValue = model->fillValue();
    for (const double ranged : model->markRangedValues())
        s.markPositions.append(model->convertRangedToVal(ranged));
    s.invertValVertPos = invertValVertPos_.load();
    s.colors = colorDictionary(*model);
    // The dictionary comes back shared while it did not change: read it out only when it did.
    if (!readColorsValid_ || !s.colors.isSharedWith(readColorsFrom_)) {
        // Keeping a copy of the dictionary keeps its shared data alive, so a later isSharedWith
        // cannot match a new map at a reused address. The flag covers the first render, when an
        // empty dictionary could pass for the equally empty readColorsFrom_.
        readColors_ = SliderColors::fromDictionary(s.colors);
        readColorsFrom_ = s.colors;
        readColorsValid_ = true;
    }
    // These pointers, like those to the text lines and the outline below, lead to members, so they
    // stay good throughout paintSlider.
    s.readColors = &readColors_;
    // Marks that made sprites here are drawn through them; a model without mark sprites gets the
    // plain marks at their positions.
    QList<std::shared_ptr<PLSprite>> markSprites;
    // The shared pointers hold the sprites until they are drawn, even if the model drops a mark
    // during the render.
    for (const auto& ms : model->markSpritesForView(this))
        if (ms.sprite)
            markSprites.append(ms.sprite);
    if (!markSprites.isEmpty()) {
        {
            // The lock must be released before any mark is drawn, since drawMarkSprite takes it
            // again.
            std::lock_guard<std::mutex> lock(layoutLock_);
            markPaint_.bg = flip(s.bg, bounds.height());
            markPaint_.dial = s.dial;
            markPaint_.locked = s.marksLocked;
            markPaint_.color = s.colors.value(QLatin1String(s.marksLocked ? "SliderColorIPs" : "SliderColorUnlockedIPs")).value<QColor>();
            markPaint_.height = bounds.height();
        }
        // The list is captured by value, so the painter does not depend on the local variable.
        s.markPainter = [markSprites](QPainter& p) {
            for (const auto& sprite : markSprites)
                sprite->draw(p);
        };
    }
    // The base has filled the clear colour and lays its own veil over a disabled slider.
    s.valueText = model->displayValueString();
    s.nameText = model->sliderName();
    s.valueLine = &valueLine_;
    s.nameLine = &nameLine_;
    s.outline = &outline_;
    if (model->hasAtLeastOneEnabledNumFX())
        s.badgeN = model->badgeImage('N');
    if (model->softTakeoverFlag())
        s.badgeT = model->badgeImage('T');
    if (model->sliderMayBeSmoothing())
        s.badgeS = model->badgeImage('S');
    if (s.lockUI)
        s.lockIcon = model->lockIconImage(localToBackingBoundsMultiplier() >= 1.5);
    paintSlider(painter, s);
    drawTrackOverlay(painter, flip(s.bg, bounds.height()));
    for (const auto& preset : presetSprites())
        preset->draw(painter);
}

namespace {
// The room the name and the value take side by side: both insets and a gap between them.
constexpr double kSliderTextRoom = 4 + 4 + 8;
} // namespace

QSize SliderUIObjectControl::minimumSizeHint() const
{
    const auto model = sliderModel();
    const QFontMetricsF fm(font());
    const QString value = model ? model->displayValueString() : QString();
    // A value may grow by a digit or a sign as it moves.
    const double w = fm.horizontalAdvance(model ? model->sliderName() : QString()) + fm.horizontalAdvance(value + QStringLiteral("-0"));
    // Texts measuring 61.2 together, spare characters included, come to 77.2 with the insets and
    // gap and are rounded up to 78. Short texts stop at 40.
    return QSize(int(std::ceil(std::max(40.0, w + kSliderTextRoom))), 20);
}

void SliderUIObjectControl::itemDidChange()
{
    if (const auto model = sliderModel()) {
        // Only a new name asks for another layout. A changed value does not, which is why
        // minimumSizeHint leaves room for two more characters.
        if (const QString name = model->sliderName(); name != sizedName_) {
            sizedName_ = name;
            updateGeometry();
        }
    }
    PLUIObjectControl::itemDidChange();
}

QList<ShownTextEntry> SliderUIObjectControl::shownTexts() const
{
    const auto model = sliderModel();
    if (deleted() || !model)
        return {};
    const QFontMetricsF fm(font());
    const QString name = model->sliderName();
    const QString value = model->displayValueString();
    // On a vertical slider the texts run along the height, so that is the length they have to fit.
    const double length = vertFlag() ? height() : width();
    // The sum matches the one in minimumSizeHint, without its spare characters. The answer
    // concerns the pair, so both entries carry the same one.
    const bool fits = fm.horizontalAdvance(name) + fm.horizontalAdvance(value) + kSliderTextRoom <= length;
    QList<ShownTextEntry> out;
    for (const QString& t : {name, value}) {
        ShownTextEntry e;
        e.text = t;
        e.shown = t;
        e.rect = rect();
        e.fits = fits;
        e.turned = vertFlag();
        out.append(e);
    }
    return out;
}

void SliderUIObjectControl::drawPresetSprite(PLSprite& sprite, QPainter& painter)
{
    auto model = sliderModel();
    if (deleted() || !model || !model->showPresetButtons())
        return;
    // The sprite carries its preset's index as user info, while the names are read afresh. An
    // index beyond a list that has since become shorter draws nothing.
    const QStringList names = model->presetNames();
    bool ok = false;
    const qint64 index = sprite.userInfo().toLongLong(&ok);
    if (!ok || index < 0 || index >= names.size())
        return;
    const QVariantMap dict = colorDictionary(*model);
    const QRectF r = sprite.rect();
    if (const QColor fill = dict.value(QStringLiteral("SliderColorPresetFill")).value<QColor>(); fill.isValid()) {
        // 15 is the value presetRoundFlag gives a lone preset, which is rounded at all four
        // corners.
        const int flags = G::presetRoundFlag(index, names.size());
        QPainterPath path;
        if (flags == 15)
            path.addRoundedRect(r, 5, 5);
        else
            path = ButtonLook::presetButtonPath(r, flags);
        painter.fillPath(path, fill);
    }
    QVariantMap attribs = model->presetLabelAttribs(index);
    // A preset's own text attributes win; the dictionary's serve only when it has none at all, as
    // the two are not merged.
    if (attribs.isEmpty())
        attribs = dict.value(QStringLiteral("SliderColorPresetTextAttribs")).toMap();
    const QString& label = names.at(index);
    // Centred, but never left of or above the button.
    const QSizeF ts = ButtonLook::textSize(label, attribs);
    // A label 30 wide on a button 20 wide would start 5 to the left of it; the limit keeps its
    // beginning visible and lets the end run over.
    const QPointF at(r.x() + std::max(0.0, (r.width() - ts.width()) / 2), r.y() + std::max(0.0, (r.height() - ts.height()) / 2));
    ButtonLook::drawText(painter, label, attribs, at);
}

void SliderUIObjectControl::fakeSetValWithMouse(double value, bool skipSmoothing)
{
    auto model = sliderModel();
    if (deleted() || !model)
        return;
    // The same two steps as a mouse release in performSliderAction, except that the flag is set
    // here without asking whether soft takeover mode is on.
    model->setLastReceivedMouseValue(value, skipSmoothing);
    if (model->hasEnabledReceiver())
        model->setSoftTakeoverFlag(true);
}

void SliderUIObjectControl::inspectUnderlyingItem()
{
    auto model = sliderModel();
    if (!deleted() && model && !model->inspected() && !preventClickInspect())
        model->inspectThisSlider();
}

void SliderUIObjectControl::uninspectUnderlyingItem()
{
    // preventClickInspect holds back inspecting, but not this.
    if (auto model = sliderModel(); model && model->inspected())
        model->uninspectThisSlider();
}

void SliderUIObjectControl::showEvent(QShowEvent* event)
{
    PLUIObjectControl::showEvent(event);
    // A controller learns the value of a slider that has just become visible.
    if (auto model = sliderModel(); model && model->ignoreReceiversIfNotVisible() && !model->skipReceivedValBecauseNotVisible())
        model->resendLastEchoMsg();
}

void SliderUIObjectControl::actionBgSprite(PLSprite& sprite)
{
    _act(sprite, SliderSpriteKind::Background);
}

void SliderUIObjectControl::actionPresetSprite(PLSprite& sprite)
{
    auto model = sliderModel();
    // Presets do not go through performSliderAction, so its checks are repeated here in the same
    // order: enabled, right button, then the lock. A locked slider therefore still offers its menu
    // and can be inspected from a preset.
    if (deleted() || !model || !model->enabled())
        return;
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionRightMouseUp) {
        if (sprite.lastActionInBounds() && !preventClickInspect()) {
            setMouseIsDown(false);
            openContextualMenu();
        }
        return;
    }
    if (type == PLSprite::ActionRightMouseDown) {
        inspectUnderlyingItem();
        return;
    }
    if (model->lockUIFlag() || mouseDownEventType() == MouseRightDown)
        return;
    // The base acts on the preset first; the inspector is then brought to the same row.
    PLUIObjectControl::actionPresetSprite(sprite);
    // Learning: the inspector shows the presets with this one selected.
    if (PLHardwareLearn::hardwareLearnFlag() && model->inspected()) {
        SliderViewSeams::showInspectorTab(QStringLiteral("Presets"));
        bool ok = false;
        const qint64 row = sprite.userInfo().toLongLong(&ok);
        if (ok && row >= 0 && row < model->presetNames().size())
            SliderViewSeams::selectInspectorPresetRow(row);
    }
}

QMenu* SliderUIObjectControl::lastContextualMenu() const
{
    // The guarded pointer turns null once the menu is destroyed, so a caller never gets a dangling
    // one.
    return lastContextualMenu_.data();
}

void SliderUIObjectControl::openContextualMenu()
{
    auto model = sliderModel();
    if (deleted() || !model)
        return;
    QMenu* menu = SliderContextMenu::make();
    if (!menu)
        return;
    // The menu takes the mouse from here: received values pass again.
    setMouseIsDown(false);
    lastContextualMenu_ = menu;
    // popup returns at once, so nothing after this call may count on the menu having been closed.
    menu->popup(QCursor::pos());
}

// The common path of the sprite actions other than presets. It converts the pointer to y-up, works
// out a position along the track, lets performSliderAction change the model and then does the part
// that needs the view.
void SliderUIObjectControl::_act(PLSprite& sprite, SliderSpriteKind kind)
{
    auto model = sliderModel();
    if (deleted() || !model)
        return;
    const QRectF bg = trackBackground();
    // trackBackground and _flip lock for themselves, so neither may be called inside this lambda.
    const QPointF upPoint = [&] {
        std::lock_guard<std::mutex> lock(layoutLock_);
        return QPointF(sprite.lastActionCoords().x(), drawHeight_ - sprite.lastActionCoords().y());
    }();
    const QRectF upRect = _flip(sprite.rect());
    const int type = sprite.lastActionType();
    // Kept for the whole gesture, because the sprite itself moves as the value changes. With a
    // track at x 10, 200 wide, a head pressed at x 57.5 and 5 wide stands at (57.5 + 2.5 - 10) /
    // 200 = 0.25; dragging it by 20 gives 0.35, wherever on the head the press landed.
    if (type == PLSprite::ActionMouseDown || type == PLSprite::ActionRightMouseDown)
        pressRect_ = upRect;

    SliderPointerAction a;
    a.kind = kind;
    a.type = type;
    a.secondaryGesture = mouseDownEventType() == MouseRightDown;
    a.gestureModifiers = mouseDownModifierFlags();
    a.inBounds = sprite.lastActionInBounds();
    a.viewWidth = drawBounds().width();
    if (kind == SliderSpriteKind::Mark) {
        // By its sprite: the list re-sorts while a mark is dragged past another.
        const auto marks = model->markSpritesForView(this);
        // Counts entries without a sprite too, because performSliderAction uses the index on the
        // model's full list of mark values.
        for (qsizetype i = 0; i < marks.size() && a.markIndex < 0; ++i)
            if (marks[i].sprite.get() == &sprite)
                a.markIndex = int(i);
        // The mark has left the model since its sprite was made, so there is nothing to move.
        if (a.markIndex < 0)
            return;
    }
    // Received values pass while the envelope is being set.
    if (type == PLSprite::ActionMouseDown && (kind == SliderSpriteKind::LeftEnv || kind == SliderSpriteKind::RightEnv))
        gesturePassesValues_.store(true);
    // A dial takes the pointer's angle as it is, so a press on the head may shift the value
    // slightly. Only the bar works from the press rectangle.
    if (rotaryFlag_.load()) {
        a.position = G::rotaryValForPoint(bg, upPoint);
    } else if (kind == SliderSpriteKind::Background) {
        // A pointer at x 60 on a track from 10, 200 wide, gives 0.25. Positions outside 0 to 1 are
        // left as they are, since performSliderAction clamps them.
        a.position = bg.width() > 0 ? (upPoint.x() - bg.x()) / bg.width() : 0.0;
    } else {
        // From where the sprite was at the press, so it follows the pointer and a press does not jump.
        a.position = bg.width() > 0 ? (pressRect_.x() + sprite.mouseDownDelta().x() + pressRect_.width() / 2 - bg.x()) / bg.width() : 0.0;
    }
    const auto outcome = performSliderAction(*model, a, preventClickInspect());
    switch (outcome) {
    case SliderActionOutcome::OpenContextualMenu:
        // The slider holds received values back while a view has the mouse down.
        setMouseIsDown(false);
        openContextualMenu();
        break;
    case SliderActionOutcome::BeginDataSourceDrag:
        beginDataSourceDrag();
        break;
    case SliderActionOutcome::Acted:
        setSpritesNeedUpdate();
        setNeedsRender(true);
        // Learning: the inspector shows where the slider's receivers are.
        if (PLHardwareLearn::hardwareLearnFlag() && model->inspected())
            SliderViewSeams::showInspectorTab(QStringLiteral("Receiving"));
        break;
    // Ignored and Inspected end here: the model has already been told to inspect, and no sprite
    // has to move.
    default:
        break;
    }
}

// Resets the gesture's state before the base sees the press. The order matters for
// gesturePassesValues_: _act may turn it on for a handle, and a store after the base call would
// undo that.
void SliderUIObjectControl::mousePressEvent(QMouseEvent* event)
{
    if (deleted())
        return;
    auto model = sliderModel();
    if (!model) {
        QWidget::mousePressEvent(event);
        return;
    }
    dsDragStarted_ = false;
    // Option and Command gestures set the envelope; a press on a handle adds to this in _act.
    gesturePassesValues_.store((event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) != 0);
    if (event->button() == Qt::LeftButton) {
        // A Shift press only switches inspection and never reaches the base, so the value stays as
        // it was. It is accepted even when inspection is prevented.
        if (event->modifiers() & Qt::ShiftModifier) {
            if (!preventClickInspect()) {
                if (model->inspected())
                    model->uninspectThisSlider();
                else
                    model->inspectThisSliderToo();
            }
            event->accept();
            return;
        }
        // Comes before the base call, so that a learn step in _act during this same press already
        // finds the slider inspected.
        inspectUnderlyingItem();
    }
    PLUIObjectControl::mousePressEvent(event);
}

void SliderUIObjectControl::mouseMoveEvent(QMouseEvent* event)
{
    // The toolkit passes no drags of a secondary-button gesture to the sprites: a drag of one
    // starts the data-source drag here.
    if (PLSpriteView::mouseIsDown() && mouseDownEventType() == MouseRightDown) {
        auto model = sliderModel();
        // The UI lock is not asked, in keeping with performSliderAction, where the drag is decided
        // before it. The flag is set ahead of the call, so further moves of the gesture cannot
        // begin a second drag.
        if (!dsDragStarted_ && !deleted() && model && model->enabled() && model->canActAsDSDragSource()) {
            dsDragStarted_ = true;
            beginDataSourceDrag();
        }
        return;
    }
    PLUIObjectControl::mouseMoveEvent(event);
}
