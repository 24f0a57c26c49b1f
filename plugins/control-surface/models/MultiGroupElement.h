#pragma once
// What the multi-button and multi-slider elements share: the element that shows one group (a
// grid of buttons or sliders under the box's title) and is its group's delegate. A change of the
// group bangs and then tells the element's own delegate of the change (the builder lays out
// again); a use bangs. Subclasses hold a group of their own class (makeGroup).
// Snapshot: the box's keys and the group's under the element's group key ("mbg", "msg").
//
// Threads: any thread; the group guards itself. The delegate is called with no lock held.
#include "ui/builder/models/ElementBox.h"

#include <QString>
#include <QStringLiteral>
#include <QVariantMap>

#include <memory>

template <typename Group, typename GroupDelegate>
class MultiGroupElement : public ElementBox, public GroupDelegate {
public:
    using GroupPtr = typename Group::Ptr;

    ~MultiGroupElement() override
    {
        if (!deleted())
            MultiGroupElement::prepareToBeDeleted();
    }
    QString description() const override { return QStringLiteral("<%1 %2>").arg(QLatin1String(className_), key()); }

    // Tells the delegate the element was used (unless deleted).
    void bang()
    {
        if (!deleted())
            tellDelegateUsed();
    }

    void setUIItemDescription(const QString& description) override
    {
        ElementBox::setUIItemDescription(description);
        if (group_)
            group_->setUIItemDescription(QStringLiteral("%1 -> %2 '%3'").arg(description, QLatin1String(kindTitle_), key()));
    }
    QSizeF minGridSize() const override { return QSizeF(4, 4); }
    QSizeF initialGridSize() const override { return QSizeF(8, 8); }
    double defaultStackedHeight() const override { return 120; }

    QVariantMap createSnapshot() const override
    {
        if (deleted())
            return {};
        QVariantMap snap = ElementBox::createSnapshot();
        if (group_)
            snap.insert(QLatin1String(groupKey_), group_->createSnapshot());
        return snap;
    }
    void loadSnapshot(const QVariantMap& snapshot) override
    {
        if (deleted())
            return;
        ElementBox::loadSnapshot(snapshot);
        const QVariantMap g = snapshot.value(QLatin1String(groupKey_)).toMap();
        if (group_ && !g.isEmpty())
            group_->loadSnapshot(g, false);
    }
    void prepareToBeDeleted() override
    {
        if (deleted())
            return;
        ElementBox::prepareToBeDeleted();
        if (group_)
            group_->prepareToBeDeleted();
    }

protected:
    // className: the element's class in its description; kindTitle: the group's kind in its item
    // description ("Multi-Button"); groupKey: the group's snapshot key.
    MultiGroupElement(const QRectF& frame, const char* className, const char* kindTitle, const char* groupKey)
        : ElementBox(frame), className_(className), kindTitle_(kindTitle), groupKey_(groupKey)
    {
    }
    void generalInit() override
    {
        ElementBox::generalInit();
        group_ = makeGroup();
        if (group_)
            group_->setDelegate(std::shared_ptr<GroupDelegate>(shared_from_this(), this));
    }
    virtual GroupPtr makeGroup() const { return Group::create(); }

    // The group changed: a bang, then the element's delegate hears of the change.
    void groupChanged()
    {
        if (deleted())
            return;
        bang();
        tellDelegateChanged();
    }
    virtual void tellDelegateUsed() = 0;
    virtual void tellDelegateChanged() = 0;

    GroupPtr group_;

private:
    const char* className_;
    const char* kindTitle_;
    const char* groupKey_;
};
