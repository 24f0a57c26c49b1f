#pragma once
// The colour wheel of a remote colour item: takes the colour a remote server sends for the
// item's value (its value index and last published message are the wheel's own) and hands it to
// its delegate, the colour item, without output.
//
// Threads: as ColorWheel; remote messages on the mirror's delivery thread.
#include "ui/items/colour/ColorWheel.h"

class OSCQColorWheel : public ColorWheel {
public:
    static std::shared_ptr<OSCQColorWheel> create();
    OSCQColorWheel() : ColorWheel(Key{}) {}

    // Skipped for no message, the last published one or a negative index. The value at the flat
    // index (the first for index 0) is used only when it is a colour: four components as red,
    // green, blue, alpha, three with alpha 1; other counts are ignored. Never with output.
    void nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg) override;
};
