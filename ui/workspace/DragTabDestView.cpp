/*
 * Lays out, paints and hit-tests a row of tabs, and runs the drags that reorder them, move them to
 * another strip or open them in a new window. Layout is lazy: changes mark it stale, and
 * placeholders() rebuilds the rectangles that painting, hit tests, tooltips and drops share. A
 * press records a tab, a long enough pull passes its position to _startDrag, and the outcome goes
 * to dragEndedAt. On the receiving strip, enter and move events keep the drop position current,
 * and dropEvent moves the controller between windows.
 */
#include "ui/workspace/DragTabDestView.h"

#include "platform/foundation/PLKeyedArchive.h"
#include "ui/workspace/windows/WindowsSeams.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/DragTabWindow.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolTip>

#include <cmath>
#include <memory>

namespace {
QColor themeColor(const QString& key, const QColor& fallback)
{
    const QVariant v = ThemeColorStore::windowColorDict().value(QStringLiteral("unlocked")).toMap().value(key);
    const QColor c = v.value<QColor>();
    return c.isValid() ? c : fallback;
}

// Measuring, painting and shortening share this one font; a different one in any of them would cut
// titles that were given room.
QFont stripFont()
{
    QFont f = QGuiApplication::font();
    f.setPointSizeF(10);
    return f;
}

// Where a tab's title goes: from its inset on the full tab, kept inside the part that shows; and
// the title there, shortened at a word when the tab is narrowed.
QRectF titleRoom(const DragTabPlaceholder& t)
{
    const QRectF& r = t.spriteRect;
    const QRectF& v = t.visibleRect;
    // A title 50 wide gets a tab of 62, whose room runs from 6 inside the left edge to 3 inside
    // the right: 53, enough even after layoutTabs rounds the tab's width down. On a tab cut at the
    // left, the visible edge plus 3 takes over.
    const double left = std::max(r.x() + 6, v.x() + 3);
    const double right = std::min(r.right(), v.right()) - 3;
    return QRectF(left, r.y(), std::max(0.0, right - left), r.height());
}

double leftEdge(const QRectF& r) { return std::floor(std::min(r.x(), r.x() + r.width())); }
double rightEdge(const QRectF& r) { return std::floor(std::max(r.x(), r.x() + r.width())); }

// Extent of the full tabs, hidden parts included, which layoutTabs holds against the strip's
// width. It needs the tabs in order, because a tab counts as before or after the selected one by
// when the loop meets it.
double span(const QList<DragTabPlaceholder>& tabs)
{
    double low = 0, high = 0;
    bool seenBefore = false, seenAfter = false, pastSelected = false;
    bool anySelected = false;
    for (const auto& t : tabs)
        anySelected = anySelected || t.selected;
    for (const auto& t : tabs) {
        if (t.selected) {
            low = std::min(low, leftEdge(t.spriteRect));
            high = std::max(high, rightEdge(t.spriteRect));
            pastSelected = true;
        } else if (anySelected && !pastSelected) {
            low = seenBefore ? std::min(low, leftEdge(t.spriteRect)) : leftEdge(t.spriteRect);
            seenBefore = true;
        } else {
            high = seenAfter ? std::max(high, rightEdge(t.spriteRect)) : rightEdge(t.spriteRect);
            seenAfter = true;
        }
    }
    return high - low;
}

bool windowLock()
{
    return WindowsSeams::windowLockFlag().value_or(false);   // the shell owns the flag
}
} // namespace

// ---- the drag's data

DragTabMimeData::DragTabMimeData(DragTabDestView* source, int index)
    : source_(source), payload_(PLKeyedArchive::archivedDataWithRootObject(QVariant(qint32(index))))
{
}

QStringList DragTabMimeData::formats() const
{
    return {DragTabDestView::dragType()};
}

bool DragTabMimeData::hasFormat(const QString& type) const
{
    return type == DragTabDestView::dragType();
}

QVariant DragTabMimeData::retrieveData(const QString& type, QMetaType preferred) const
{
    (void)type;
    (void)preferred;
    return {};   // the payload never leaves the process: readers use payload()
}

// ---- the strip

const QString& DragTabDestView::dragType()
{
    static const QString t = QStringLiteral("com.palund.DragTabDestViewPasteboard");
    return t;
}

int DragTabDestView::payloadIndex(const QMimeData* data)
{
    // The cast finds only an object made in this process, so a foreign drag that announces the
    // same type name gives -1. So does one whose source strip has been destroyed, since the
    // QPointer then reads null.
    const auto* ours = dynamic_cast<const DragTabMimeData*>(data);
    if (!ours || !ours->source())
        return -1;
    bool ok = false;
    const int n = PLKeyedArchive::unarchiveObjectWithData(ours->payload()).toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

// Works from the right end leftwards, so a shortage of room shows as a negative x on the first
// tab. Title widths 50 and 30 in a strip of 200 give tabs of 62 and 42: the last sits at 200 - 42
// - 4 = 154, the first at 154 - 62 - 4 = 88. Heights stay 0 for the caller to fill in.
QList<DragTabPlaceholder> DragTabDestView::layoutTabs(const QList<double>& titleWidths, int selected, double width)
{
    QList<DragTabPlaceholder> tabs(titleWidths.size());
    double right = std::floor(width);
    bool left = false;
    for (qsizetype i = titleWidths.size() - 1; i >= 0; --i) {
        // Set from the selected tab on, that tab included, so code that reads leftOfSelected has
        // to test selected first.
        left = left || i == selected;
        const double w = std::floor(titleWidths.at(i) + 12);
        const double x = right - w - 4;
        tabs[i] = {QRectF(x, 0, w, 0), QRectF(x, 0, w, 0), i == selected, left};
        right = std::floor(x);
    }
    if (right < 0 && !tabs.isEmpty()) {
        // Gaps first: 3, 2, 1, 0.
        double cur = span(tabs);
        for (int g = 4;; --g) {
            // A g of 4 gives a gap of 3, and a g of 1 gives 0. The last tab stays put and the
            // others are packed again from it.
            const double gap = std::max(g - 1, 0);
            for (qsizetype i = tabs.size() - 2; i >= 0; --i) {
                const double w = tabs[i].spriteRect.width();
                const double x = tabs[i + 1].spriteRect.x() - gap - w;
                tabs[i].spriteRect = tabs[i].visibleRect = QRectF(x, 0, w, 0);
            }
            cur = span(tabs);
            if (g < 2 || cur <= width)
                break;
        }
        // Then the widths.
        if (cur > width) {
            double m = 0;
            for (const auto& t : tabs)
                m = std::max(m, t.visibleRect.width());
            m = std::floor(m);
            const qsizetype last = tabs.size() - 1;
            // Each pass lowers the width limit v by 1, so the widest tabs give way first: of two
            // unselected tabs 100 and 80 wide, the first alone shrinks until v reaches 79. s adds
            // up what this pass has cut so far, which is how far the next tab to the left must
            // move to stay close.
            for (double v = m - 1; m > 1 && v >= 1; --v) {
                double s = 0;
                for (qsizetype i = last; i >= 0; --i) {
                    auto& t = tabs[i];
                    auto trim = [&]() -> double {
                        if (t.visibleRect.width() <= v)
                            return 0;
                        const double d = std::floor(t.visibleRect.width() - v);
                        t.visibleRect.adjust(d, 0, 0, 0);
                        s += d;
                        return d;
                    };
                    if (t.selected) {
                        if (i != last) {
                            t.spriteRect.translate(s, 0);
                            t.visibleRect.translate(s, 0);
                        }
                    } else if (t.leftOfSelected) {
                        t.spriteRect.translate(s, 0);
                        t.visibleRect.translate(s, 0);
                        // Left of the selected tab the full rectangle follows the cut edge, so the
                        // tab keeps its left end in view while its right end slides under the next
                        // tab. Right of the selected tab the full rectangle is not shifted by its
                        // own cut, and the left end is what disappears.
                        if (const double d = trim())
                            t.spriteRect.translate(d, 0);
                    } else if (i == last) {
                        trim();
                    } else {
                        t.spriteRect.translate(s, 0);
                        t.visibleRect.translate(s, 0);
                        trim();
                    }
                }
                if (span(tabs) <= width)
                    break;
            }
        }
    }
    return tabs;
}

DragTabDestView::DragTabDestView(DragTabWindow* window) : QWidget(window), window_(window)
{
    setObjectName(QStringLiteral("tabStrip"));
    setAcceptDrops(true);
    setMouseTracking(false);
}

void DragTabDestView::_layout()
{
    needsLayout_ = false;
    placeholders_.clear();
    if (!window_)
        return;
    const auto list = window_->controllers();
    const auto sel = window_->selectedController();
    const QFontMetricsF fm(stripFont());
    QList<double> widths;
    int selected = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // One width per controller, in the window's order, keeps the index of a rectangle, a title
        // and a controller the same.
        widths.append(fm.horizontalAdvance(list.at(i)->controllerTabTitle()));
        if (list.at(i) == sel)
            selected = int(i);
    }
    placeholders_ = layoutTabs(widths, selected, width());
    for (auto& p : placeholders_) {
        p.spriteRect.setHeight(height());
        p.visibleRect.setHeight(height());
    }
}

QList<DragTabPlaceholder> DragTabDestView::placeholders()
{
    if (needsLayout_)
        _layout();
    return placeholders_;
}

int DragTabDestView::tabIndexAt(const QPointF& point)
{
    const auto tabs = placeholders();
    // The selected tab lies on top, then the ones nearer to it.
    int best = -1, bestRank = -1;
    int sel = -1;
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs.at(i).selected)
            sel = i;
    for (int i = 0; i < tabs.size(); ++i) {
        if (!tabs.at(i).visibleRect.contains(point))
            continue;
        // Where visible parts touch, the point goes to the tab painted on top. With tab 2
        // selected, tab 1 scores 99999 and tab 0 scores 99998; equal scores keep the lower index.
        // Without a selection the later tab wins.
        const int rank = sel < 0 ? i : 100000 - std::abs(i - sel);
        if (rank > bestRank) {
            best = i;
            bestRank = rank;
        }
    }
    return best;
}

void DragTabDestView::resizeEvent(QResizeEvent* event)
{
    needsLayout_ = true;
    QWidget::resizeEvent(event);
}

void DragTabDestView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto tabs = placeholders();
    const auto list = window_ ? window_->controllers() : QList<std::shared_ptr<DragTabViewController>>();
    // Back to front: far from the selected tab first.
    QList<int> order;
    int sel = -1;
    for (int i = 0; i < tabs.size(); ++i) {
        order.append(i);
        if (tabs.at(i).selected)
            sel = i;
    }
    // Has to agree with the ranks in tabIndexAt; if only one of them changed, a click could pick a
    // tab other than the one seen on top.
    std::stable_sort(order.begin(), order.end(), [sel](int a, int b) {
        return sel < 0 ? a < b : std::abs(a - sel) > std::abs(b - sel);
    });
    p.setFont(stripFont());
    for (int i : order) {
        // The rectangles can be older than the controller list, so one without a controller is
        // passed over.
        if (i >= list.size())
            continue;
        const auto& t = tabs.at(i);
        const QRectF r = t.spriteRect;
        p.save();
        p.setClipRect(t.visibleRect);
        QPainterPath path;
        path.moveTo(r.x(), r.y());
        path.lineTo(r.x() + 2, r.bottom());
        path.lineTo(r.right() - 2, r.bottom());
        path.lineTo(r.right(), r.y());
        p.fillPath(path, themeColor(t.selected ? QStringLiteral("frontTab") : QStringLiteral("backTab"),
                                    t.selected ? QColor(70, 70, 76) : QColor(40, 40, 44)));
        p.setPen(themeColor(QStringLiteral("ModWindowColorTitleBar"), QColor(90, 90, 96)));
        p.drawPath(path);
        p.setPen(themeColor(t.selected ? QStringLiteral("frontTabText") : QStringLiteral("backTabText"), QColor(220, 220, 220)));
        const QRectF room = titleRoom(t);
        p.drawText(room, Qt::AlignVCenter | Qt::AlignLeft,
                   ShownText::shortened(list.at(i)->controllerTabTitle(), QFontMetricsF(stripFont()), room.width()));
        p.restore();
    }
    if (receivingDrag_ && !tabs.isEmpty()) {
        double edge;
        // The marker uses an edge that is in view. Right of the selected tab the left ends are the
        // hidden ones, so it takes the right end of the tab before; up to the selected tab it
        // takes the left end of the tab at the position.
        if (dropIndex_ <= 0)
            edge = tabs.first().spriteRect.left();
        else if (dropIndex_ < tabs.size())
            edge = sel >= 0 && sel < dropIndex_ ? tabs.at(dropIndex_ - 1).spriteRect.right() : tabs.at(dropIndex_).spriteRect.left();
        else
            edge = tabs.last().spriteRect.right();
        p.fillRect(QRectF(edge - 4, 0, 8, height()), Qt::red);
    }
}

QList<ShownTextEntry> DragTabDestView::shownTexts() const
{
    QList<ShownTextEntry> out;
    const auto list = window_ ? window_->controllers() : QList<std::shared_ptr<DragTabViewController>>();
    const QFontMetricsF fm(stripFont());
    // placeholders() may have to lay out first, which is not const; the cast lets this query see
    // the same rectangles as painting.
    const auto tabs = const_cast<DragTabDestView*>(this)->placeholders();
    for (int i = 0; i < tabs.size() && i < list.size(); ++i) {
        const QRectF room = titleRoom(tabs.at(i));
        ShownTextEntry e;
        e.text = list.at(i)->controllerTabTitle();
        e.shown = ShownText::shortened(e.text, fm, room.width());
        e.rect = QRectF(room.x(), 0, std::min(room.width(), fm.horizontalAdvance(e.shown)), height()).toAlignedRect();
        e.fits = e.shown == e.text;
        out.append(e);
    }
    return out;
}

// Uses the same sum per tab as layoutTabs, rounding included, so the two must change together.
// Titles 50 and 30 wide need 66 + 46 = 112; laid out in 112, the first tab starts at exactly 0,
// which does not count as overflow.
double DragTabDestView::wholeTitlesWidth() const
{
    const auto list = window_ ? window_->controllers() : QList<std::shared_ptr<DragTabViewController>>();
    const QFontMetricsF fm(stripFont());
    double w = 0;
    for (const auto& c : list)
        w += std::floor(fm.horizontalAdvance(c->controllerTabTitle()) + 12) + 4;
    return w;
}

bool DragTabDestView::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    // A shortened title shows whole in the tooltip.
    const auto* help = static_cast<QHelpEvent*>(event);
    const int i = tabIndexAt(help->pos());
    const auto list = window_ ? window_->controllers() : QList<std::shared_ptr<DragTabViewController>>();
    const auto tabs = placeholders();
    if (i < 0 || i >= list.size() || i >= tabs.size()) {
        QToolTip::hideText();
        return true;
    }
    const QString title = list.at(i)->controllerTabTitle();
    if (ShownText::shortened(title, QFontMetricsF(stripFont()), titleRoom(tabs.at(i)).width()) == title)
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), title, this, tabs.at(i).visibleRect.toAlignedRect());
    return true;
}

void DragTabDestView::mousePressEvent(QMouseEvent* event)
{
    // The tab is looked up before it is selected, because selecting can change the layout under
    // the point.
    pressedIndex_ = event->button() == Qt::LeftButton ? tabIndexAt(event->position()) : -1;
    dragStarted_ = false;
    if (pressedIndex_ < 0 || !window_) {
        event->ignore();   // empty strip: the window moves
        return;
    }
    pressPoint_ = event->position().toPoint();
    if (auto c = window_->controllerAt(pressedIndex_))
        window_->selectController(c.get());
    event->accept();
}

void DragTabDestView::mouseMoveEvent(QMouseEvent* event)
{
    if (pressedIndex_ < 0 || dragStarted_ || windowLock()) {
        event->ignore();
        return;
    }
    const QPoint d = event->position().toPoint() - pressPoint_;
    // Either axis is enough: 30 across starts the drag, while 29 across and 29 down does not.
    if (std::abs(d.x()) < kDragDistance && std::abs(d.y()) < kDragDistance)
        return;
    dragStarted_ = true;
    const int index = pressedIndex_;
    // Cleared before the drag, because the drag's own loop can take the release, and
    // mouseReleaseEvent may then not run.
    pressedIndex_ = -1;
    _startDrag(index);
}

void DragTabDestView::mouseReleaseEvent(QMouseEvent* event)
{
    pressedIndex_ = -1;
    dragStarted_ = false;
    event->accept();
}

namespace {
DragTabDestView::DragRunner* gDragRunner = nullptr;
}

void DragTabDestView::setDragRunner(DragRunner* runner)
{
    gDragRunner = runner;
}

void DragTabDestView::_startDrag(int index)
{
    if (!window_ || !window_->controllerAt(index))
        return;
    const auto data = std::make_unique<DragTabMimeData>(this, index);
    // A drop may delete this strip while the drag is still running, so only the QPointer is used
    // afterwards.
    QPointer<DragTabDestView> self(this);
    // Gives dragEndedAt a usable point even when the run returns without writing one, as execDrag
    // does for bad data.
    QPoint end = QCursor::pos();
    const Qt::DropAction action = gDragRunner ? gDragRunner->runDrag(this, data.get(), &end) : execDrag(this, data.get(), &end);
    if (self)
        self->dragEndedAt(end, action, index);
}

Qt::DropAction DragTabDestView::execDrag(DragTabDestView* source, DragTabMimeData* data, QPoint* endPoint)
{
    const int index = payloadIndex(data);
    if (!source || index < 0)
        return Qt::IgnoreAction;
    auto* drag = new QDrag(source);
    drag->setMimeData(new DragTabMimeData(source, index));   // the drag owns its copy
    const auto tabs = source->placeholders();
    if (index < tabs.size()) {
        const QRect r = tabs.at(index).visibleRect.toAlignedRect();
        drag->setPixmap(source->grab(r));
    }
    const Qt::DropAction action = drag->exec(Qt::MoveAction);
    *endPoint = QCursor::pos();
    return action;
}

void DragTabDestView::dragEndedAt(const QPoint& p, Qt::DropAction action, int index)
{
    DragTabWindow* w = window_.data();
    // dropEvent reports a move even for a tab put back in its place, so letting go over its own
    // strip opens no window.
    if (action != Qt::IgnoreAction || !w || w->controllers().size() <= 1)
        return;
    const auto c = w->controllerAt(index);
    if (!c)
        return;
    QRect frame(p.x() - 60, p.y() - 10, w->width(), w->height());
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires; a window wider than the screen then starts at its left edge. A window 400 wide
        // asked for at 1840, on an area from 0 to 1919, moves to 1520.
        frame.moveLeft(std::clamp(frame.left(), a.left(), std::max(a.left(), a.right() + 1 - frame.width())));
        frame.moveTop(std::clamp(frame.top(), a.top(), std::max(a.top(), a.bottom() + 1 - frame.height())));
    }
    DragTabWindow* nw = DragTabWindow::createWithFrame(frame);
    if (!nw)
        return;
    nw->addController(c);
    nw->selectController(c.get());
    nw->setAttribute(Qt::WA_ShowWithoutActivating);
    nw->show();
}

bool DragTabDestView::_updateDropIndex(const QPointF& point, const QMimeData* data)
{
    if (payloadIndex(data) < 0)
        return false;
    receivingDrag_ = true;
    const int i = tabIndexAt(point);
    if (i < 0) {
        dropIndex_ = 0;
    } else {
        const QRectF r = placeholders().at(i).visibleRect;
        // The half under the point decides: on tab 1, visible from 100 and 60 wide, a point at 129
        // gives position 1 and one at 130 gives 2.
        dropIndex_ = i + (point.x() - r.x() >= r.width() / 2 ? 1 : 0);
    }
    update();
    return true;
}

void DragTabDestView::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends the moves and the drop only after an accepted enter event.
    if (!_updateDropIndex(event->position(), event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void DragTabDestView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!_updateDropIndex(event->position(), event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void DragTabDestView::dragLeaveEvent(QDragLeaveEvent*)
{
    receivingDrag_ = false;
    update();
}

void DragTabDestView::dropEvent(QDropEvent* event)
{
    const int n = payloadIndex(event->mimeData());
    if (n < 0 || !window_) {
        event->ignore();
        receivingDrag_ = false;
        return;
    }
    _updateDropIndex(event->position(), event->mimeData());
    // payloadIndex has already found the type right and the source alive, which the static cast
    // and the calls on source rely on.
    DragTabDestView* source = static_cast<const DragTabMimeData*>(event->mimeData())->source();
    // dropIndex_ counts with the dragged tab still in place. Tab 1 dropped at position 3 of its
    // own strip ends up at 2; dropped at 1 or 2 it comes out as 1, and nothing moves.
    int index = dropIndex_;
    if (source == this && n < index)
        --index;   // the tab's own removal shifts the later positions
    DragTabWindow* from = source->dragTabWindow();
    const auto c = from ? from->controllerAt(n) : nullptr;
    if (c && (source != this || index != n)) {
        // Taking the tab out may destroy a window, so the target is checked again; c keeps the
        // controller alive while neither window holds it.
        QPointer<DragTabWindow> to = window_;
        from->removeController(c.get());
        if (to) {
            to->insertController(c, index);
            to->selectController(c.get());
        }
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    receivingDrag_ = false;
    update();
}
