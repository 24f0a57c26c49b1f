#pragma once
// The two whole-grid operations of a builder in grid mode, on its items' grid frames:
// minimizeGrid moves the items to the grid's top-left corner, keeping their places relative to
// each other, and makes the grid exactly as large as they need; rotateGrid turns the whole layout
// a quarter turn (the old top-right corner becomes the new top-left) and advances the builder's
// rotation state, and four turns give back every frame and the grid. Elements whose inside turns
// with the grid (a position pad's axes, a button or slider group's cells) register how their
// snapshot turns; each is given the new rotation state, and a snapshot that changed is loaded
// back.
// Both ask the builder's view to show the new frames when the grid size stays as it was.
//
// Threads: the operations on main, as the builder's layout; registration from any thread (one
// lock around the table, released before a turn runs).
#include <QVariantMap>

#include <functional>
#include <typeindex>

class UIBuilder;

class UIBuilderGridOperations {
public:
    // The snapshot of an item of the class, turned with the grid to `newRotation` (0 to 3).
    using InnerTurn = std::function<QVariantMap(const QVariantMap& snapshot, int newRotation)>;
    // Found by the item's exact class; an empty turn removes the class.
    static void registerInnerTurn(std::type_index itemClass, InnerTurn turn);

    // Nothing without items or once the builder is deleted.
    static void minimizeGrid(UIBuilder& builder);
    static void rotateGrid(UIBuilder& builder);

    UIBuilderGridOperations() = delete;
};
