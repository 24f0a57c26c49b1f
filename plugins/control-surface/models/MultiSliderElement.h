#pragma once
// The element that shows one MultiSliderGroup (msg): a grid of sliders under the box's title. It
// is its group's delegate: a change of the sliders bangs and tells its own delegate
// multiSliderElementChanged (the builder lays out again), a use bangs (multiSliderElementUsed).
// Subclasses hold a group of their own class (makeGroup, the multiSliderClass).
// Snapshot: the box's keys and "msg" (the group's).
//
// Threads: any thread; the group guards itself. The delegate is called with no lock held.
#include "plugins/control-surface/models/MultiGroupElement.h"
#include "plugins/control-surface/models/MultiSliderGroup.h"

#include <memory>

class MultiSliderElement;

class MultiSliderElementDelegate : public ElementBoxDelegate {
public:
    virtual void multiSliderElementUsed(MultiSliderElement* element) = 0;
    virtual void multiSliderElementChanged(MultiSliderElement* element) { (void)element; }
};

class MultiSliderElement : public MultiGroupElement<MultiSliderGroup, MultiSliderGroupDelegate> {
public:
    static std::shared_ptr<MultiSliderElement> create(const QRectF& frame = QRectF());

    MultiSliderGroup::Ptr msg() const { return group_; }

    void multiSliderGroupChanged(MultiSliderGroup* group) override
    {
        (void)group;
        groupChanged();
    }
    void multiSliderGroupUsed(MultiSliderGroup* group) override
    {
        (void)group;
        bang();
    }
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;

protected:
    explicit MultiSliderElement(const QRectF& frame);
    void tellDelegateUsed() override;
    void tellDelegateChanged() override;
};
