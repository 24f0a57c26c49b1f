#pragma once
// Pairs a wanted window layout with the windows that are open, in three levels:
//   1. equal effective frames (a live window may take several wanted snapshots of its frame);
//   2. nothing;
//   3. the rest by overlap and size: score (area(A ∩ B) − area(A ∪ B)) × w, with w 0.1 for equal
//      sizes, else |area(A) − area(B)| / area(A) × 0.9 + 0.1; best first, each used once.
// Each pair loads the wanted snapshot into the live window and leaves both lists. A whole restore
// (loadAllWindowSnapArray) then empties and closes the drag-tab windows nobody wants and creates
// the wanted ones missing, so that tab controllers find their windows by their "wind" snapshot.
//
// Threads: main only (it moves, closes and makes windows).
#include "ui/workspace/windows/WindowLayout.h"
#include "ui/workspace/windows/WindowLayoutWindow.h"

#include <QList>
#include <QVariant>
#include <QVariantMap>

// A live window's snapshot and the window it came from (non-owning).
struct WindowLayoutNow {
    QVariantMap snapshot;
    WindowLayoutWindow* window = nullptr;
};

// A tab a stored layout places: the controller's key and its snapshot ("RestWin", "wind", …).
struct WindowLayoutTab {
    QString controllerKey;
    QVariantMap controllerSnapshot;
};

class WindowLayoutMatching {
public:
    // The snapshots of the live drag-tab windows, in registry order.
    static QList<WindowLayoutNow> createAllWindowSnapArray(const WindowLayoutHost& host);
    static QVariantList snapshotList(const QList<WindowLayoutNow>& now);
    // Restores a stored layout (a list of window snapshots; repaired first). Nothing happens for a
    // value that is not a list; an empty list empties and closes every drag-tab window.
    static void loadAllWindowSnapArray(WindowLayoutHost& host, const QVariant& stored);

    // The first live window whose collapsed flag, expanded size (when collapsed) and top-left
    // frame equal the snapshot's; failing that, the same for the snapshot as repaired. Null if none.
    static WindowLayoutWindow* findViewMatchingSnapshot(const WindowLayoutHost& host, const QVariantMap& snap);
    // Loads `snap` into the window unless it already has that layout.
    static void applySnapshot(const QVariantMap& snap, WindowLayoutWindow* window, const WindowLayoutScreens& screens);

    static void findFirstLevelMatches(QList<WindowLayoutNow>& now, QList<QVariantMap>& later,
                                      const WindowLayoutScreens& screens);
    static void findSecondLevelMatches(QList<WindowLayoutNow>& now, QList<QVariantMap>& later);
    static void findThirdLevelMatches(QList<WindowLayoutNow>& now, QList<QVariantMap>& later,
                                      const WindowLayoutScreens& screens);
    // The third level's score of an existing frame A and a wanted frame B: 0 at best, else below.
    static float thirdLevelScore(const QRectF& existing, const QRectF& wanted);

    // The window snapshots the tabs ask for: the "wind" of each tab whose snapshot restores its
    // window ("RestWin"), each once. A tab whose controller no longer exists is dropped.
    static QList<QVariantMap> windowsWantedByTabs(const WindowLayoutHost& host, const QList<WindowLayoutTab>& tabs);

    WindowLayoutMatching() = delete;
};
