#pragma once
// The movie items alive in the process, for the stop at quit: every item is listed before its
// decode thread starts, and once the program quits the list is closed, so that no decode thread
// still runs while the program's statics go. Any thread; the list is never destroyed (items may
// outlive the statics).
#include <QList>

#include <functional>
#include <memory>

class PLAVFPlayerItem;

class PLAVFLiveItems {
public:
    // Lists the item and calls `startThread` while it is listed, so that a stop at quit either
    // finds the thread or comes before it; false (nothing called) once the list is closed.
    static bool add(const std::shared_ptr<PLAVFPlayerItem>& item, const std::function<void()>& startThread);
    // Quit (main thread): closes the list, then stops (and joins) every item on it, outside the lock.
    static void stopAllForExit();
    static bool closedForExit();
    static void reopenForTesting();
    // framesHandedOut() of every live item, oldest first.
    static QList<int> framesHandedOut();
};
