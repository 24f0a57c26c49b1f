#pragma once
#include <QVariant>

// What the composition tab's panel hears besides LayerTabPanelDelegate. Main thread.
class CompositeePanelDelegate {
public:
    virtual ~CompositeePanelDelegate() = default;
    // 0 size and position, else the quad.
    virtual void selectSizeQuadTab(int index) = 0;
    // Null maps: the tab view's default (the outer one on "Size/Pos", the inner on size and position).
    virtual void loadTabViewSnapshots(const QVariant& outer, const QVariant& inner) = 0;
    // The settings items of the Core Image mode changed (none: no settings panel).
    virtual void settingsItemsChanged() = 0;
    // A blend recipe was chosen: the mode pop-up drops its custom arrow.
    virtual void compModeArrowCleared() = 0;
};
