#pragma once
// Which view shows which kind of element box: each element's view code registers a maker for its
// box class at set-up, and whoever shows a builder's items asks for a box's view here without
// knowing the element kinds. A box of a class with no maker gets a plain ElementBoxView; the
// maker is found by the box's exact class.
// Threads: registration and lookup from any thread (one lock around the table, released before a
// maker runs); the views themselves are made on main.
#include <QWidget>

#include <functional>
#include <memory>
#include <typeindex>

class ElementBox;
class ElementBoxView;

class ElementViewRegistry {
public:
    using Maker = std::function<ElementBoxView*(const std::shared_ptr<ElementBox>&, QWidget* parent)>;

    // A later maker for the same class replaces the earlier one; an empty maker removes it.
    static void registerElementView(std::type_index boxClass, Maker maker);
    // The view of `box` parented to `parent`: the registered maker's, or a plain ElementBoxView
    // when none is registered or the maker gives nothing. Null for a null box.
    static ElementBoxView* makeElementView(const std::shared_ptr<ElementBox>& box, QWidget* parent = nullptr);

    ElementViewRegistry() = delete;
};
