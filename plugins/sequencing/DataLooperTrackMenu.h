#pragma once
// The contextual menu of a data-looper track as a Qt menu: the strip class's menu model
// (DataLooperTrack::createContextualMenu) with each item wired to the handler of the view that
// opens it. An item whose handler is empty is disabled (the preview has no section commands, the
// editor no track-list ones). Main thread only.
#include <QPoint>

#include <functional>

class QMenu;
class QWidget;

namespace DataLooperTrackMenu {

struct Handlers {
    std::function<void()> copyThisSection;
    std::function<void()> copyEntireTrack;
    std::function<void()> pasteByInserting;
    std::function<void()> pasteByReplacingSection;
    std::function<void()> pasteByReplacingTrack;
    std::function<void()> duplicateTrack;
    std::function<void()> deleteTrack;
};

// A new menu owned by `parent`, deleted when it closes.
QMenu* create(QWidget* parent, const Handlers& handlers);
// Makes the menu and shows it at `globalPos` (not waiting for a choice).
void popUp(QWidget* parent, const QPoint& globalPos, const Handlers& handlers);

} // namespace DataLooperTrackMenu
