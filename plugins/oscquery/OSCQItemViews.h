#pragma once
// The widgets of the remote element kinds in a client view: the colour, text and position items
// take the views of the kinds they extend; the pop-up element shows its remote pop-up button; the
// multi items show a grid of their group's sliders or buttons (columns and rows of the group,
// made again when the counts change). Each control is a view of its model, so a change from
// either side shows on the other.
// Main thread only: made by the builder's view, owned by it.
#include "ui/builder/ElementBoxView.h"

#include <QList>
#include <QSize>

#include <functional>
#include <memory>

class PLUIObject;
class QWidget;

// A grid of controls, one per model of a group, filling the content view.
class OSCQGridElementView : public ElementBoxView {
public:
    using Models = std::function<QList<std::shared_ptr<PLUIObject>>()>;
    using Counts = std::function<QSize()>;
    using MakeControl = std::function<QWidget*(const std::shared_ptr<PLUIObject>& model, QWidget* parent)>;

    OSCQGridElementView(const std::shared_ptr<ElementBox>& box, Models models, Counts counts, MakeControl make,
                        QWidget* parent = nullptr);
    ~OSCQGridElementView() override;

    int controlCount() const { return int(controls_.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _rebuildIfNeeded();
    void _layoutControls();
    void _clear();

    Models models_;
    Counts counts_;
    MakeControl make_;
    QSize builtCounts_;
    QList<std::pair<std::weak_ptr<PLUIObject>, QWidget*>> controls_;
};

// Registers the views of every remote element kind; idempotent.
void registerOSCQItemViews();
