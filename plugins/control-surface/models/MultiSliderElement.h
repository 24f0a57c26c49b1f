#pragma once
// The element that shows one MultiSliderGroup (msg): a grid of sliders under the box's title. It
// is its group's delegate: a change of the sliders bangs and tells its own delegate
// multiSliderElementChanged (the builder lays out again), a use bangs (multiSliderElementUsed).
// Subclasses hold a group of their own class (makeGroup, the multiSliderClass).
// Snapshot: the box's keys and "msg" (the group's).
//
// Threads: any thread; the group guards itself. The delegate is called with no lock held.
#include "plugins/control-surface/models/MultiSliderGroup.h"
#include "ui/builder/models/ElementBox.h"

#include <memory>

class MultiSliderElement;

class MultiSliderElementDelegate : public ElementBoxDelegate {
public:
    virtual void multiSliderElementUsed(MultiSliderElement* element) = 0;
    virtual void multiSliderElementChanged(MultiSliderElement* element) { (void)element; }
};

class MultiSliderElement : public ElementBox, public MultiSliderGroupDelegate {
public:
    static std::shared_ptr<MultiSliderElement> create(const QRectF& frame = QRectF());
    ~MultiSliderElement() override;
    QString description() const override;

    MultiSliderGroup::Ptr msg() const { return group_; }

    void multiSliderGroupChanged(MultiSliderGroup* group) override;
    void multiSliderGroupUsed(MultiSliderGroup* group) override;
    // Tells the delegate multiSliderElementUsed (unless deleted).
    void bang();

    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;
    void setUIItemDescription(const QString& description) override;
    QSizeF minGridSize() const override { return QSizeF(4, 4); }
    QSizeF initialGridSize() const override { return QSizeF(8, 8); }
    double defaultStackedHeight() const override { return 120; }

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

protected:
    explicit MultiSliderElement(const QRectF& frame);
    void generalInit() override;
    virtual MultiSliderGroup::Ptr makeGroup() const { return MultiSliderGroup::create(); }

private:
    MultiSliderGroup::Ptr group_;
};
