#pragma once
// The views of the remote items that the builder view does not know: the remote pop-up element
// is shown by OSCQPopUpElementView, a PLPopUpButton bound to its button's pop-up item filling the
// content view; the colour, text and position items take the views of the kinds they extend; the
// multi items show a grid of their group's sliders or buttons (OSCQGridElementView: columns and
// rows of the group, made again when the counts change). (Remote sliders and buttons are builder control items: the builder view shows
// them with its plain slider and button controls.) A click on the box inspects the button, with
// Shift it toggles that. Made through ElementViewRegistry and owned by its parent. Main thread.
#include "ui/builder/ElementBoxView.h"

#include <QList>
#include <QSize>

#include <functional>
#include <memory>

class OSCQPopUpElement;
class PLPopUpButton;
class QWidget;

class OSCQPopUpElementView : public ElementBoxView {
public:
    explicit OSCQPopUpElementView(const std::shared_ptr<OSCQPopUpElement>& element, QWidget* parent = nullptr);
    ~OSCQPopUpElementView() override;

    PLPopUpButton* popUpControl() const { return popUp_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    PLPopUpButton* popUp_ = nullptr;   // child of the content view
};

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

// Registers the views above with the element view registry (once; later calls do nothing).
void registerOSCQItemViews();
