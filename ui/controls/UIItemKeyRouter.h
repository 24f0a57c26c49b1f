#pragma once
// Turns the keys of any window into boolean OSC messages under "/Key" in the main address space,
// so a receiver can learn and follow the computer keyboard like any controller.
// Main thread only.
#include <Qt>

class QKeyEvent;
class QString;

class UIItemKeyRouter {
public:
    // A key down or up: true on key down, false on key up (the key's node is made when missing),
    // then "PLKeyDetectNotification" with the node. Escape also ends fullscreen output
    // (UIItemViewSeams). Auto-repeats are passed over.
    static void keyPressed(QKeyEvent* event);
    // The address for a key; empty when the key has no address (a modifier alone).
    static QString keyAddress(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);
};
