/*
 * Brings the live windows in line with a stored layout while reusing as many of them as it can.
 * loadAllWindowSnapArray repairs the stored list and snapshots the live windows, then the matching
 * passes take pairs out of both lists: equal effective frames first, then the best
 * thirdLevelScore. Live windows left over are closed and wanted snapshots left over become new
 * windows. The passes change both lists in place, so their order decides who gets which window.
 */
#include "ui/workspace/windows/WindowLayoutMatching.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// Negative sides count as 0; otherwise two of them would multiply to a positive area.
double area(const QRectF& r)
{
    return std::max(0.0, r.width()) * std::max(0.0, r.height());
}

QByteArray frameText(const QVariantMap& snap)
{
    return PLLogBounded(snap.value(QStringLiteral("tlFrm")).toString(), 80);
}

} // namespace

// Windows left out here, because they are not drag-tab windows or have an empty snapshot, are
// neither matched nor closed by loadAllWindowSnapArray.
QList<WindowLayoutNow> WindowLayoutMatching::createAllWindowSnapArray(const WindowLayoutHost& host)
{
    QList<WindowLayoutNow> now;
    for (WindowLayoutWindow* window : host.liveWindows()) {
        if (!window || !window->isADragTabWindow())
            continue;
        const QVariantMap snap = window->layoutSnapshot();
        if (!snap.isEmpty())
            now.append({snap, window});
    }
    return now;
}

QVariantList WindowLayoutMatching::snapshotList(const QList<WindowLayoutNow>& now)
{
    QVariantList out;
    for (const WindowLayoutNow& n : now)
        out.append(n.snapshot);
    return out;
}

// Returns the first match in the host's window order, or null. The snapshot is tried as given
// before its repaired form.
WindowLayoutWindow* WindowLayoutMatching::findViewMatchingSnapshot(const WindowLayoutHost& host, const QVariantMap& snap)
{
    if (snap.isEmpty())
        return nullptr;
    const WindowLayoutScreens screens = host.screens();
    const QList<WindowLayoutWindow*> windows = host.liveWindows();
    auto find = [&](const QVariantMap& s) -> WindowLayoutWindow* {
        for (WindowLayoutWindow* window : windows) {
            if (window && WindowLayout::sameLayout(window->layoutSnapshot(), s, screens))
                return window;
        }
        return nullptr;
    };
    if (WindowLayoutWindow* window = find(snap))
        return window;
    // A stored snapshot the restore repaired names the window made from its repaired form.
    const auto repaired = WindowLayout::repairSnapshot(snap, screens, false);
    // Searches again only if the repair changed the layout. An off-screen stored frame, for
    // example, is found at the place on the main screen it was moved to.
    if (repaired && !WindowLayout::sameLayout(*repaired, snap, screens))
        return find(*repaired);
    return nullptr;
}

void WindowLayoutMatching::applySnapshot(const QVariantMap& snap, WindowLayoutWindow* window,
                                         const WindowLayoutScreens& screens)
{
    if (!window || snap.isEmpty())
        return;
    // A window that already has this layout is not loaded again.
    if (WindowLayout::sameLayout(window->layoutSnapshot(), snap, screens))
        return;
    window->loadLayoutSnapshot(snap);
}

// Compares effective frames, so a collapsed window whose expanded size is 300 × 240 pairs with an
// expanded one of that size at the same corner. applySnapshot then carries over the collapsed
// state.
void WindowLayoutMatching::findFirstLevelMatches(QList<WindowLayoutNow>& now, QList<QVariantMap>& later,
                                                 const WindowLayoutScreens& screens)
{
    struct Pair {
        qsizetype now;
        qsizetype later;
    };
    std::vector<Pair> pairs;
    for (qsizetype l = 0; l < later.size(); ++l) {
        const QRectF wanted = WindowLayout::effectiveFrame(later.at(l), screens);
        for (qsizetype n = 0; n < now.size(); ++n) {
            if (sameRect(WindowLayout::effectiveFrame(now.at(n).snapshot, screens), wanted)) {
                pairs.push_back({n, l});
                break;
            }
        }
    }
    if (pairs.empty())
        return;
    // Every live snapshot equal to a paired one leaves too, so a second window of the same layout
    // is neither closed nor given another snapshot.
    QList<WindowLayoutNow> applied;
    // Copies are taken because the pairs hold list positions, which the removals below would
    // shift.
    QList<QVariantMap> wanted;
    for (const Pair& p : pairs) {
        applied.append(now.at(p.now));
        wanted.append(later.at(p.later));
    }
    QList<QVariantMap> pairedNow;
    for (const WindowLayoutNow& n : applied)
        pairedNow.append(n.snapshot);
    // Removal goes by the whole snapshot, not the effective frame: a live window with the same
    // frame but another collapsed state stays for the later pass.
    now.removeIf([&](const WindowLayoutNow& n) { return pairedNow.contains(n.snapshot); });
    later.removeIf([&](const QVariantMap& l) { return wanted.contains(l); });
    for (qsizetype i = 0; i < applied.size(); ++i)
        applySnapshot(wanted.at(i), applied.at(i).window, screens);
}

void WindowLayoutMatching::findSecondLevelMatches(QList<WindowLayoutNow>&, QList<QVariantMap>&)
{
}

// Higher is better: 0 for equal rects, below 0 otherwise. Two 100 × 100 rects shifted by 50
// overlap by 5000 inside a 150 × 100 bounding rect: (5000 - 15000) * 0.1 = -1000.
float WindowLayoutMatching::thirdLevelScore(const QRectF& a, const QRectF& b)
{
    const QRectF i = a.intersected(b);
    const QRectF u = a.united(b);
    double w = 0.1;
    if (a.width() != b.width() || a.height() != b.height()) {
        // A zero-area live window would divide by zero; it weighs as the least alike.
        const double aa = area(a);
        // Measured against the live window's area, so swapping a and b can change the score. A 100
        // × 100 window against 100 × 50 at the same corner weighs 0.5 * 0.9 + 0.1 = 0.55, giving
        // (5000 - 10000) * 0.55 = -2750.
        w = aa > 0 ? std::fabs(aa - area(b)) / aa * 0.9 + 0.1 : 1.0;
    }
    const double score = (area(i) - area(u)) * w;
    // A NaN would break the ordering the sort relies on, so it and infinities rank last.
    return std::isfinite(score) ? float(score) : -std::numeric_limits<float>::max();
}

// Scores every live window against every wanted one and takes pairs greedily from the best down.
// As each combination has a record, the shorter list is used up: 3 live and 2 wanted give 6
// records, 2 pairs and 1 live window left to close.
void WindowLayoutMatching::findThirdLevelMatches(QList<WindowLayoutNow>& now, QList<QVariantMap>& later,
                                                 const WindowLayoutScreens& screens)
{
    struct Record {
        float sizeVal;
        qsizetype existing;
        qsizetype wanted;
    };
    std::vector<Record> records;
    records.reserve(size_t(now.size()) * size_t(later.size()));
    for (qsizetype n = 0; n < now.size(); ++n) {
        const QRectF a = WindowLayout::effectiveFrame(now.at(n).snapshot, screens);
        for (qsizetype l = 0; l < later.size(); ++l)
            records.push_back({thirdLevelScore(a, WindowLayout::effectiveFrame(later.at(l), screens)), n, l});
    }
    // Ties keep the order they were made in: each live window in turn, each wanted one within it.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& x, const Record& y) { return x.sizeVal > y.sizeVal; });
    std::vector<bool> nowUsed(size_t(now.size()), false);
    std::vector<bool> laterUsed(size_t(later.size()), false);
    struct Pair {
        qsizetype now;
        qsizetype later;
    };
    std::vector<Pair> pairs;
    for (const Record& r : records) {
        // Either side already taken by a better pair rules this record out.
        if (nowUsed[size_t(r.existing)] || laterUsed[size_t(r.wanted)])
            continue;
        nowUsed[size_t(r.existing)] = true;
        laterUsed[size_t(r.wanted)] = true;
        pairs.push_back({r.existing, r.wanted});
    }
    // Applied while the lists are still whole, because the pairs index into them.
    for (const Pair& p : pairs)
        applySnapshot(later.at(p.later), now.at(p.now).window, screens);
    QList<WindowLayoutNow> keptNow;
    for (qsizetype n = 0; n < now.size(); ++n) {
        if (!nowUsed[size_t(n)])
            keptNow.append(now.at(n));
    }
    QList<QVariantMap> keptLater;
    for (qsizetype l = 0; l < later.size(); ++l) {
        if (!laterUsed[size_t(l)])
            keptLater.append(later.at(l));
    }
    now = keptNow;
    later = keptLater;
}

// A value that is not a list changes nothing, but an empty list is a valid layout that wants no
// windows, so the windows in now are all closed.
void WindowLayoutMatching::loadAllWindowSnapArray(WindowLayoutHost& host, const QVariant& stored)
{
    const WindowLayoutScreens screens = host.screens();
    const auto wanted = WindowLayout::repairLayout(stored, screens);
    if (!wanted)
        return;
    QList<QVariantMap> later = *wanted;
    QList<WindowLayoutNow> now = createAllWindowSnapArray(host);

    if (!now.isEmpty() && !later.isEmpty())
        findFirstLevelMatches(now, later, screens);
    if (!now.isEmpty() && !later.isEmpty())
        findSecondLevelMatches(now, later);
    if (!now.isEmpty() && !later.isEmpty())
        findThirdLevelMatches(now, later, screens);

    // Windows nobody wants: emptied and closed (each window once, even when two share a layout).
    const QList<WindowLayoutWindow*> live = host.liveWindows();
    // The host's list is read again after the matching, and pointers are looked up in it before
    // use, since loading snapshots may have changed which windows exist.
    for (const WindowLayoutNow& n : now) {
        if (!n.window || !live.contains(n.window)) {
            PLLog("\t\terr: couldn't find matching window! %s %s", "loadAllWindowSnapArray", frameText(n.snapshot).constData());
            continue;
        }
        n.window->removeAllControllersAndClose();
    }
    // Wanted windows that do not exist.
    for (const QVariantMap& l : later) {
        const QRectF frame = WindowLayout::getWindowFrameFromSnapDict(l, screens);
        if (frame.width() >= 1 && frame.height() >= 1)
            host.createWindowWithSnapshot(l);
    }
}

// Collects each distinct window snapshot once, in tab order: three tabs of which two carry equal
// snapshots give two entries. The snapshots are returned as stored, without repair.
QList<QVariantMap> WindowLayoutMatching::windowsWantedByTabs(const WindowLayoutHost& host,
                                                             const QList<WindowLayoutTab>& tabs)
{
    QList<QVariantMap> out;
    for (const WindowLayoutTab& tab : tabs) {
        if (!host.controllerExists(tab.controllerKey)) {
            PLLog("\t\terr: stored tab names a controller that no longer exists, dropped: %s",
                  PLLogBounded(tab.controllerKey, 80).constData());
            continue;
        }
        // A missing or unreadable flag counts as no, and such tabs are passed over without a log
        // line.
        if (!PLSnapshotValue::boolean(tab.controllerSnapshot.value(QStringLiteral("RestWin"))).value_or(false))
            continue;
        const QVariant wind = tab.controllerSnapshot.value(QStringLiteral("wind"));
        if (wind.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap snap = wind.toMap();
        if (!out.contains(snap))
            out.append(snap);
    }
    return out;
}
