#pragma once
// The settings of a Core Image composition mode as slider items: one per input the filter holder
// shows, ranged by the filter's slider (else plain) limits, named by its display name and setting
// that input when moved. Main thread, where the composition tab's panel shows them.
#include <QList>

#include <memory>

class CIFilterHolder;
class SliderUIObjectProtocol;

class CompositeeModeSettings {
public:
    static QList<std::shared_ptr<SliderUIObjectProtocol>> makeItems(const std::shared_ptr<CIFilterHolder>& holder);
};
