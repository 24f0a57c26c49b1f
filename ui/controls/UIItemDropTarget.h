#pragma once
// What a UI-item view does with drops on it: which payloads its item takes (a data-source drag,
// judged by its own payload only, or an OSC sender's value), the flags the view's render shows
// while such a drag is over it, and where a drop lands (the preset under the pointer, else the
// item). The view decides whether it takes drops at all.
// Threads: the judging and the drops on main; the flags are read by the render thread.
#include <QPointF>

#include <functional>
#include <mutex>

class PLUIObjectProtocol;
class QMimeData;

class UIItemDropTarget {
public:
    enum class Kind { None, DataSource, OSCSend };
    // What a drag of `mime` would be over `item`: None when the item takes neither payload.
    static Kind acceptance(const PLUIObjectProtocol& item, const QMimeData& mime);
    // Hands the payload to the item: a data-source drop to the preset `presetAt` gives for it
    // (>= 0), else to the item; an OSC sender's value to the item. Invalid payloads do nothing.
    static void conclude(PLUIObjectProtocol& item, const QMimeData& mime, const std::function<qint64()>& presetAt);

    // The flags shown while a drag is over the view. Any thread.
    struct Flags {
        bool dataSource = false;
        bool oscSend = false;
    };
    Flags flags() const;
    void setFlags(Flags flags);

private:
    mutable std::mutex lock_;   // a leaf
    Flags flags_;
};
