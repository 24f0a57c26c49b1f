#pragma once
// The element that shows one MultiButtonGroup (mbg): a grid of buttons under the box's title. It
// is its group's delegate: a change of the buttons bangs and tells its own delegate
// multiButtonElementChanged (the builder lays out again), a use bangs (multiButtonElementUsed).
// Subclasses hold a group of their own class (makeGroup, the multiButtonClass).
// Snapshot: the box's keys and "mbg" (the group's).
//
// Threads: any thread; the group guards itself. The delegate is called with no lock held.
#include "plugins/control-surface/models/MultiButtonGroup.h"
#include "ui/builder/models/ElementBox.h"

#include <memory>

class MultiButtonElement;

class MultiButtonElementDelegate : public ElementBoxDelegate {
public:
    virtual void multiButtonElementUsed(MultiButtonElement* element) = 0;
    virtual void multiButtonElementChanged(MultiButtonElement* element) { (void)element; }
};

class MultiButtonElement : public ElementBox, public MultiButtonGroupDelegate {
public:
    static std::shared_ptr<MultiButtonElement> create(const QRectF& frame = QRectF());
    ~MultiButtonElement() override;
    QString description() const override;

    MultiButtonGroup::Ptr mbg() const { return group_; }

    void multiButtonGroupChanged(MultiButtonGroup* group) override;
    void multiButtonGroupUsed(MultiButtonGroup* group) override;
    // Tells the delegate multiButtonElementUsed (unless deleted).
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
    explicit MultiButtonElement(const QRectF& frame);
    void generalInit() override;
    virtual MultiButtonGroup::Ptr makeGroup() const { return MultiButtonGroup::create(); }

private:
    MultiButtonGroup::Ptr group_;
};
