#pragma once
// The panel of a RectangleElement: its title and one slider control per component (x, y, width,
// height), each bound to the element's slider item. Made by whoever shows the element and owned
// by its parent; the element knows nothing of it.
// Main thread only.
#include <memory>

class QWidget;
class RectangleElement;

class RectangleElementView {
public:
    // A new panel parented to `parent`; null for a null element.
    static QWidget* create(const std::shared_ptr<RectangleElement>& element, QWidget* parent = nullptr);

    RectangleElementView() = delete;
};
