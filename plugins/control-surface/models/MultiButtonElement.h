#pragma once
// The element that shows one MultiButtonGroup (mbg): a grid of buttons under the box's title. It
// is its group's delegate: a change of the buttons bangs and tells its own delegate
// multiButtonElementChanged (the builder lays out again), a use bangs (multiButtonElementUsed).
// Subclasses hold a group of their own class (makeGroup, the multiButtonClass).
// Snapshot: the box's keys and "mbg" (the group's).
//
// Threads: any thread; the group guards itself. The delegate is called with no lock held.
#include "plugins/control-surface/models/MultiGroupElement.h"
#include "plugins/control-surface/models/MultiButtonGroup.h"

#include <memory>

class MultiButtonElement;

class MultiButtonElementDelegate : public ElementBoxDelegate {
public:
    virtual void multiButtonElementUsed(MultiButtonElement* element) = 0;
    virtual void multiButtonElementChanged(MultiButtonElement* element) { (void)element; }
};

class MultiButtonElement : public MultiGroupElement<MultiButtonGroup, MultiButtonGroupDelegate> {
public:
    static std::shared_ptr<MultiButtonElement> create(const QRectF& frame = QRectF());

    MultiButtonGroup::Ptr mbg() const { return group_; }

    void multiButtonGroupChanged(MultiButtonGroup* group) override
    {
        (void)group;
        groupChanged();
    }
    void multiButtonGroupUsed(MultiButtonGroup* group) override
    {
        (void)group;
        bang();
    }
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;

protected:
    explicit MultiButtonElement(const QRectF& frame);
    void tellDelegateUsed() override;
    void tellDelegateChanged() override;
};
