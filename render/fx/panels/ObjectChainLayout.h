#pragma once
// The layout operations of an object chain's view: the chain's height and minimum width from its
// objects' panels, the stacking of the panels top to bottom, and re-fitting the chain view. The
// chain model sits below the widgets, so the chain and its panels meet here: a chain's view is
// found with ObjectChainView::viewForChain, an object's panel with
// ObjectChainObjectView::viewForObject. Re-fitting also makes the chain view's children follow
// the chain's membership (the model's edits do no view work of their own).
//
// Main thread only (sizes and stacking touch widgets); the chain's list is read under its lock
// through a copy, and no widget is touched while the lock is held.
#include "control/chains/ObjectChain.h"

#include <cstdint>

class ObjectChainView;

class ObjectChainLayout {
public:
    // Sum of (panel height + 1) in chain order, an object without a panel adding 1; 0 for a null
    // or deleted chain or one without a view.
    static int32_t calculateChainHeight(const ObjectChain* chain);
    // The largest panel minSize width; 0 for an empty chain.
    static int32_t calculateMinChainWidth(const ObjectChain* chain);
    // First object at the top, each panel the view's full width, a 1-point gap above each.
    // Tells the chain's delegate chainSizeChanged afterwards.
    static void recalculateObjectLocations(ObjectChain* chain);
    // Gives the chain view (its width, the chain height) when its height differs.
    static void updateChainViewSize(ObjectChain* chain);
    // Gives the chain view (its width, the chain height) unconditionally, which re-stacks.
    static void refit(ObjectChain* chain);
    // Any thread: a refit of the chain's view queued to main, once however often it is asked
    // for before it runs (for edits made away from the panels).
    static void scheduleRefit(const ObjectChain::Ptr& chain);
    // Makes the chain view's children the panels of the chain's objects.
    static void syncSubviews(ObjectChain* chain);

    ObjectChainLayout() = delete;
};
