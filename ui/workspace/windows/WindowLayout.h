#pragma once
// The layout snapshot of a modular window and its conversions. A snapshot is
//   "tlFrm"  rect text "{{x, y}, {w, h}}": the frame relative to the top-left corner of the
//            viable main-screen frame, y down; the current (collapsed, when collapsed) size
//   "clps"   YES, only when collapsed
//   "exSz"   size text "{w, h}", only when collapsed: the expanded size
//   "frm"    read only: the older frame form, converted on reading
// The effective frame is "tlFrm" with its size replaced by "exSz" when collapsed, so a collapsed
// and an expanded window of the same expanded frame compare alike.
//
// Stored layouts are outside input: repairSnapshot and repairLayout bring windows off every screen
// onto the main screen, clamp sizes and bound a layout's nesting and length, one log line each.
//
// Pure functions over a WindowLayoutScreens; any thread.
#include "ui/workspace/windows/WindowLayoutWindow.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class WindowLayout {
public:
    static constexpr double kMaxWindowExtent = 16384;   // widest and tallest stored size kept
    static constexpr double kMaxWindowCoordinate = 1e6;  // farthest stored position taken as it is
    static constexpr int kMaxLayoutDepth = 8;           // nested layout lists followed this deep
    static constexpr int kMaxLayoutWindows = 256;       // windows one stored layout may ask for
    // The expanded size a collapsed window gets when its stored one is missing or unusable.
    static constexpr QSizeF kDefaultExpandedSize{320, 240};

    // ---- making
    static QVariantMap createSnapshot(const QRectF& tlFrame, bool collapsed, const QSizeF& expandedSize);
    static QVariantMap getSnapDictForTLWindowFrame(const QRectF& tlFrame);
    static QVariantMap getSnapDictForWindowFrame(const QRectF& frame, const WindowLayoutScreens& screens);

    // ---- reading (tolerant: bad or missing values read as zero / NO)
    // "tlFrm"; else the converted "frm"; else a zero rect. The shift is used by "frm" only.
    static QRectF getTLWindowFrameFromSnapDict(const QVariantMap& snap, const WindowLayoutScreens& screens,
                                               double shiftVertically = 0);
    static QRectF getWindowFrameFromSnapDict(const QVariantMap& snap, const WindowLayoutScreens& screens,
                                             double shiftVertically = 0);
    static bool collapsedFlag(const QVariantMap& snap);
    static QSizeF expandedSize(const QVariantMap& snap);   // zero unless collapsed
    static QRectF effectiveFrame(const QVariantMap& snap, const WindowLayoutScreens& screens);
    // Same top-left frame, collapsed flag and (when collapsed) expanded size, compared exactly.
    static bool sameLayout(const QVariantMap& a, const QVariantMap& b, const WindowLayoutScreens& screens);

    // ---- conversions
    static QRectF tlFrameForFrame(const QRectF& frame, const QRectF& viableFrame);
    static QRectF frameForTLFrame(const QRectF& tlFrame, const QRectF& viableFrame);
    // The older form: a bottom-left frame, y up from the main screen's bottom edge.
    static QRectF tlFrameForOlderFrame(const QRectF& older, const WindowLayoutScreens& screens, double shift = 0);
    // Replaces "frm" by "tlFrm" unless "tlFrm" is there or "frm" is not.
    static void updateSnapDict(QVariantMap& snap, const WindowLayoutScreens& screens);
    // The top-left frame text of an older frame text; null for null or a non-string.
    static QString updateTLFrameString(const QVariant& older, const WindowLayoutScreens& screens);

    // ---- applying: what a window does with a snapshot, given whether it is collapsed now
    enum class LoadCase {
        StayCollapsed,   // set the expanded size, then the frame
        Collapse,        // set the frame (tlFrm's position, the expanded size), then collapse
        Expand,          // expand, then set the frame
        StayExpanded,    // set the frame
    };
    struct LoadSteps {
        LoadCase loadCase = LoadCase::StayExpanded;
        QRectF frame;          // screen frame to set
        QSizeF expandedSize;   // for StayCollapsed and Collapse
    };
    static LoadSteps loadSteps(const QVariantMap& snap, bool collapsedNow, const WindowLayoutScreens& screens);

    // ---- repair of stored layouts
    // The snapshot with only its own keys, "frm" converted, sizes clamped, a collapsed window's
    // missing, unreadable or empty expanded size replaced by mendedExpandedSize, and a window off
    // every screen moved onto the viable main-screen frame; null for a value that is not a
    // dictionary.
    static std::optional<QVariantMap> repairSnapshot(const QVariant& stored, const WindowLayoutScreens& screens,
                                                     bool log = true);
    // The collapsed window's own width (the default's when that is unusable), the default height.
    static QSizeF mendedExpandedSize(const QRectF& tlFrame);
    // The window snapshots of a stored layout: a list of snapshots, nested lists followed to
    // kMaxLayoutDepth, at most kMaxLayoutWindows; anything else dropped, and so are windows under
    // 1 × 1 (silently: no window is ever made for them). Null for a non-list.
    static std::optional<QList<QVariantMap>> repairLayout(const QVariant& stored, const WindowLayoutScreens& screens);

    WindowLayout() = delete;
};
