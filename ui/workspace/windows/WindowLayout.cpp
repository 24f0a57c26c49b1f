/*
 * Converts window frames to snapshot maps and back, and mends snapshots that come from storage.
 * Reading goes through getTLWindowFrameFromSnapDict, collapsedFlag and expandedSize, which turn
 * bad values into zeros, so comparing, loading and repairing share one reading of a snapshot.
 * repairLayout flattens a nested list and passes each entry through repairSnapshot, which rebuilds
 * it with createSnapshot. No state is kept between calls; the screens come in as an argument.
 */
#include "ui/workspace/windows/WindowLayout.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/workspace/windows/ModWinGeometry.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Keys of the stored form: changing one makes snapshots already stored unreadable under it.
const QString kTLFrm = QStringLiteral("tlFrm");
const QString kClps = QStringLiteral("clps");
const QString kExSz = QStringLiteral("exSz");
const QString kFrm = QStringLiteral("frm");

// Unreadable text becomes a 0 × 0 rect at the origin, which the 1 × 1 checks further on then turn
// away.
QRectF rectValue(const QVariant& v)
{
    return PLSnapshotValue::rect(v).value_or(QRectF());
}

// Compares exactly, field by field, since QRectF's own == allows a small tolerance.
bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// A negative extent becomes 0, and 20000 becomes 16384.
double clampExtent(double v)
{
    return std::clamp(v, 0.0, WindowLayout::kMaxWindowExtent);
}

// Log form of a stored value: strings are cut to a bound, and other types give only their type
// name, so outside input can't flood the log.
QByteArray text(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return PLLogBounded(v.toString(), 80);
    return QByteArray(v.typeName() ? v.typeName() : "nothing");
}

} // namespace

// The expanded size is written only when collapsed, so for an expanded window the argument has no
// effect and equal frames give equal maps.
QVariantMap WindowLayout::createSnapshot(const QRectF& tlFrame, bool collapsed, const QSizeF& expanded)
{
    QVariantMap snap;
    if (collapsed) {
        snap.insert(kClps, true);
        snap.insert(kExSz, ModWinGeometry::stringFromSize(expanded));
    }
    snap.insert(kTLFrm, ModWinGeometry::stringFromRect(tlFrame));
    return snap;
}

QVariantMap WindowLayout::getSnapDictForTLWindowFrame(const QRectF& tlFrame)
{
    return {{kTLFrm, ModWinGeometry::stringFromRect(tlFrame)}};
}

QVariantMap WindowLayout::getSnapDictForWindowFrame(const QRectF& frame, const WindowLayoutScreens& screens)
{
    return getSnapDictForTLWindowFrame(tlFrameForFrame(frame, screens.viableFrame));
}

// The presence of "tlFrm" decides, not its readability: an unreadable one gives a zero rect and
// does not fall back to "frm".
QRectF WindowLayout::getTLWindowFrameFromSnapDict(const QVariantMap& snap, const WindowLayoutScreens& screens,
                                                  double shiftVertically)
{
    if (snap.contains(kTLFrm))
        return rectValue(snap.value(kTLFrm));
    if (snap.contains(kFrm))
        return tlFrameForOlderFrame(rectValue(snap.value(kFrm)), screens, shiftVertically);
    return {};
}

QRectF WindowLayout::getWindowFrameFromSnapDict(const QVariantMap& snap, const WindowLayoutScreens& screens,
                                                double shiftVertically)
{
    return frameForTLFrame(getTLWindowFrameFromSnapDict(snap, screens, shiftVertically), screens.viableFrame);
}

bool WindowLayout::collapsedFlag(const QVariantMap& snap)
{
    return PLSnapshotValue::boolean(snap.value(kClps)).value_or(false);
}

QSizeF WindowLayout::expandedSize(const QVariantMap& snap)
{
    if (!collapsedFlag(snap))
        return QSizeF(0, 0);   // not QSizeF(), which is -1 × -1
    return PLSnapshotValue::size(snap.value(kExSz)).value_or(QSizeF(0, 0));
}

// Keeps the top-left corner and swaps the size: "tlFrm" (10, 20, 200, 28) with "exSz" 200 × 240
// gives (10, 20, 200, 240).
QRectF WindowLayout::effectiveFrame(const QVariantMap& snap, const WindowLayoutScreens& screens)
{
    QRectF r = getTLWindowFrameFromSnapDict(snap, screens);
    if (collapsedFlag(snap))
        r.setSize(expandedSize(snap));
    return r;
}

// Two collapsed windows must agree in both their current and their expanded size. A collapsed and
// an expanded one differ here even when their effective frames are equal.
bool WindowLayout::sameLayout(const QVariantMap& a, const QVariantMap& b, const WindowLayoutScreens& screens)
{
    const bool c = collapsedFlag(a);
    if (c != collapsedFlag(b))
        return false;
    if (c) {
        const QSizeF ea = expandedSize(a), eb = expandedSize(b);
        if (ea.width() != eb.width() || ea.height() != eb.height())
            return false;
    }
    return sameRect(getTLWindowFrameFromSnapDict(a, screens), getTLWindowFrameFromSnapDict(b, screens));
}

// Inverse of frameForTLFrame: with the viable frame starting at y 25, screen y 125 is stored as
// 100 and read back as 125.
QRectF WindowLayout::tlFrameForFrame(const QRectF& frame, const QRectF& viable)
{
    return {frame.x() - viable.x(), frame.y() - viable.y(), frame.width(), frame.height()};
}

QRectF WindowLayout::frameForTLFrame(const QRectF& tl, const QRectF& viable)
{
    return {viable.x() + tl.x(), viable.y() + tl.y(), tl.width(), tl.height()};
}

QRectF WindowLayout::tlFrameForOlderFrame(const QRectF& r, const WindowLayoutScreens& screens, double shift)
{
    // In the older form's own terms: y up, the main screen's bottom edge at 0.
    const QRectF& m = screens.mainFrame;
    const QRectF& v = screens.viableFrame;
    // Height of the viable frame's bottom edge above the main screen's: with the main screen
    // ending at 900 and the viable frame at 860, this is 40.
    const double vy = (m.y() + m.height()) - (v.y() + v.height());
    const double vh = v.height();
    const double sh = m.height();
    return {r.x() - v.x(), (vy + vh) - (sh - r.y() + shift + r.height()), r.width(), r.height()};
}

void WindowLayout::updateSnapDict(QVariantMap& snap, const WindowLayoutScreens& screens)
{
    if (snap.contains(kTLFrm) || !snap.contains(kFrm))
        return;
    // The insert reads "frm", so it has to come before the removal.
    snap.insert(kTLFrm, ModWinGeometry::stringFromRect(tlFrameForOlderFrame(rectValue(snap.value(kFrm)), screens)));
    snap.remove(kFrm);
}

QString WindowLayout::updateTLFrameString(const QVariant& older, const WindowLayoutScreens& screens)
{
    const auto s = PLSnapshotValue::string(older);
    if (!s || s->isNull())
        return {};
    return ModWinGeometry::stringFromRect(tlFrameForOlderFrame(rectValue(*s), screens));
}

// The case follows from two flags, the snapshot's and the window's own. Only Collapse puts the
// expanded size into the frame, because that frame is set while the window is still expanded;
// StayCollapsed keeps the collapsed size from "tlFrm".
WindowLayout::LoadSteps WindowLayout::loadSteps(const QVariantMap& snap, bool collapsedNow,
                                                const WindowLayoutScreens& screens)
{
    const QRectF tl = getTLWindowFrameFromSnapDict(snap, screens);
    const bool c = collapsedFlag(snap);
    LoadSteps steps;
    steps.expandedSize = expandedSize(snap);
    steps.frame = frameForTLFrame(tl, screens.viableFrame);
    if (c && collapsedNow) {
        steps.loadCase = LoadCase::StayCollapsed;
    } else if (c) {
        steps.loadCase = LoadCase::Collapse;
        steps.frame.setSize(steps.expandedSize);   // same top edge: y down
    } else if (collapsedNow) {
        steps.loadCase = LoadCase::Expand;
    } else {
        steps.loadCase = LoadCase::StayExpanded;
    }
    return steps;
}

// Works in a fixed order: expanded size, extents, position, then the screen check, which needs
// finite and bounded numbers. The result is rebuilt from the repaired values, so foreign keys and
// "frm" do not survive.
std::optional<QVariantMap> WindowLayout::repairSnapshot(const QVariant& stored, const WindowLayoutScreens& screens,
                                                        bool log)
{
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap in = stored.toMap();
    // Kept as it was stored, so the log lines show the input and not a half-repaired frame.
    const QVariant tlText = in.contains(kTLFrm) ? in.value(kTLFrm) : in.value(kFrm);

    QRectF tl = getTLWindowFrameFromSnapDict(in, screens);
    const bool c = collapsedFlag(in);
    QSizeF e = expandedSize(in);
    if (c) {
        // Nothing could be made of a collapsed window without a usable expanded size; it comes
        // back with one a window can have, which its tabs then grow to fit them.
        const auto exSz = PLSnapshotValue::size(in.value(kExSz));
        // Written as a negated "at least 1" so that a NaN extent also counts as unusable.
        if (!exSz || !(exSz->width() >= 1 && exSz->height() >= 1)) {
            // Uses the width before clamping: a stored width of 20000 takes the default 320 here,
            // not 16384.
            e = mendedExpandedSize(tl);
            if (log)
                PLLog("\t\terr: stored collapsed window has no usable expanded size (%s), restored at %g x %g: %s",
                      text(in.value(kExSz)).constData(), e.width(), e.height(), text(tlText).constData());
        }
    }

    const QRectF clamped(tl.x(), tl.y(), clampExtent(tl.width()), clampExtent(tl.height()));
    const QSizeF eClamped(clampExtent(e.width()), clampExtent(e.height()));
    // An expanded window has e at 0 × 0, which clamping leaves alone, so only its frame can cause
    // this line.
    if (!sameRect(clamped, tl) || eClamped.width() != e.width() || eClamped.height() != e.height()) {
        if (log)
            PLLog("\t\terr: stored window size out of range, clamped: %s", text(tlText).constData());
        tl = clamped;
        e = eClamped;
    }

    // A position no screen arrangement reaches loses whole pixels on the way between the stored
    // and the window's coordinates: it is brought in to one that keeps them (its direction kept),
    // and the move onto a screen below says so.
    const auto bounded = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -kMaxWindowCoordinate, kMaxWindowCoordinate); };
    // Moves without resizing: x 5e9 becomes 1e6, -5e9 becomes -1e6, and NaN becomes 0.
    tl.moveTopLeft(QPointF(bounded(tl.x()), bounded(tl.y())));

    const QRectF frame = frameForTLFrame(tl, screens.viableFrame);
    // Smaller frames keep their position, as they have no point to show on a screen; repairLayout
    // drops them afterwards.
    if (frame.width() >= 1 && frame.height() >= 1) {
        // At least a point of it on a screen: a frame that only touches a screen's edge (or
        // overlaps it by a rounding error, which the stored text loses) is off it.
        const bool onScreen = std::any_of(screens.frames.begin(), screens.frames.end(), [&](const QRectF& s) {
            const QRectF on = frame.intersected(s);
            // On a screen ending at x 1440, a frame starting at 1439.5 overlaps by half a point
            // and counts as off it. For a collapsed window this tests the collapsed size.
            return on.width() >= 1 && on.height() >= 1;
        });
        if (!onScreen) {
            if (log)
                PLLog("\t\terr: stored window off every screen, moved onto the main screen: %s", text(tlText).constData());
            // The move is made in screen coordinates, so the result is converted back to the
            // stored, viable-relative form.
            tl = tlFrameForFrame(ModWinGeometry::moveRectSoWithinRect(frame, screens.viableFrame), screens.viableFrame);
        }
    }

    return createSnapshot(tl, c, e);
}

QSizeF WindowLayout::mendedExpandedSize(const QRectF& tlFrame)
{
    // A collapsed window keeps its width; a width that is no window's takes the default's.
    const double w = tlFrame.width();
    // A width of 200 gives 200 × 240; 0.5 or 20000 gives 320 × 240.
    return QSizeF(w >= 1 && w <= kMaxWindowExtent ? w : kDefaultExpandedSize.width(), kDefaultExpandedSize.height());
}

// Returns null for a non-list and an empty list for a list without usable windows;
// loadAllWindowSnapArray treats the two differently. Windows keep the order in which a depth-first
// walk meets them.
std::optional<QList<QVariantMap>> WindowLayout::repairLayout(const QVariant& stored, const WindowLayoutScreens& screens)
{
    if (stored.typeId() != QMetaType::QVariantList) {
        // A null value means nothing was stored and passes without a log line.
        if (!stored.isNull())
            PLLog("\t\terr: stored window layout is not a list, ignored: %s", text(stored).constData());
        return std::nullopt;
    }
    QList<QVariantMap> out;
    bool cutDeep = false;
    bool cutLong = false;
    // Depth first without recursion, so that no nesting can run the stack out.
    struct Level {
        QVariantList list;
        qsizetype next = 0;
    };
    std::vector<Level> stack;
    stack.push_back({stored.toList(), 0});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next >= level.list.size()) {
            stack.pop_back();
            continue;
        }
        // Copied, and next advanced, before any push: push_back may move the stack's storage and
        // leave the level reference dangling.
        const QVariant entry = level.list.at(level.next++);
        if (entry.typeId() == QMetaType::QVariantList) {
            // The outermost list counts as depth 1, so lists down to the eighth level are read. A
            // deeper one is skipped, while the entries after it are still read.
            if (int(stack.size()) < kMaxLayoutDepth)
                stack.push_back({entry.toList(), 0});
            else
                cutDeep = true;
            continue;
        }
        // Counts windows kept, not entries seen, so dropped entries use up none of the 256.
        if (out.size() >= kMaxLayoutWindows) {
            cutLong = true;
            break;
        }
        auto snap = repairSnapshot(entry, screens);
        if (!snap) {
            PLLog("\t\terr: stored window layout entry is not a window snapshot, dropped: %s", text(entry).constData());
            continue;
        }
        // A window under 1 × 1 is never made; left in, the third level would shrink a live one.
        const QRectF tl = getTLWindowFrameFromSnapDict(*snap, screens);
        // Judged by "tlFrm" alone: a collapsed window with an empty frame is dropped even if its
        // expanded size is good.
        if (tl.width() >= 1 && tl.height() >= 1)
            out.append(*snap);
    }
    // Logged after the walk, so many cuts still give one line.
    if (cutDeep)
        PLLog("\t\terr: stored window layout nested deeper than %d, cut", kMaxLayoutDepth);
    if (cutLong)
        PLLog("\t\terr: stored window layout asks for more than %d windows, the rest dropped", kMaxLayoutWindows);
    return out;
}
