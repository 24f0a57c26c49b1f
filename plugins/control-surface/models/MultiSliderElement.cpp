#include "plugins/control-surface/models/MultiSliderElement.h"

namespace {
const QString kGroupKey = QStringLiteral("msg");
}

std::shared_ptr<MultiSliderElement> MultiSliderElement::create(const QRectF& frame)
{
    std::shared_ptr<MultiSliderElement> e(new MultiSliderElement(frame));
    e->generalInit();
    return e;
}

MultiSliderElement::MultiSliderElement(const QRectF& frame) : ElementBox(frame) {}

MultiSliderElement::~MultiSliderElement()
{
    if (!deleted())
        MultiSliderElement::prepareToBeDeleted();
}

void MultiSliderElement::generalInit()
{
    ElementBox::generalInit();
    group_ = makeGroup();
    if (group_)
        group_->setDelegate(std::shared_ptr<MultiSliderGroupDelegate>(shared_from_this(), this));
}

QString MultiSliderElement::description() const
{
    return QStringLiteral("<MultiSliderElement %1>").arg(key());
}

void MultiSliderElement::multiSliderGroupChanged(MultiSliderGroup* group)
{
    (void)group;
    if (deleted())
        return;
    bang();
    if (const auto d = delegateAs<MultiSliderElementDelegate>())
        d->multiSliderElementChanged(this);
}

void MultiSliderElement::multiSliderGroupUsed(MultiSliderGroup* group)
{
    (void)group;
    bang();
}

void MultiSliderElement::bang()
{
    if (deleted())
        return;
    if (const auto d = delegateAs<MultiSliderElementDelegate>())
        d->multiSliderElementUsed(this);
}

void MultiSliderElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    storeDelegateIfAnswers<MultiSliderElementDelegate>(delegate);
}

void MultiSliderElement::setUIItemDescription(const QString& description)
{
    ElementBox::setUIItemDescription(description);
    if (group_)
        group_->setUIItemDescription(QStringLiteral("%1 -> Multi-Slider '%2'").arg(description, key()));
}

QVariantMap MultiSliderElement::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap snap = ElementBox::createSnapshot();
    if (group_)
        snap.insert(kGroupKey, group_->createSnapshot());
    return snap;
}

void MultiSliderElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    ElementBox::loadSnapshot(snapshot);
    const QVariantMap g = snapshot.value(kGroupKey).toMap();
    if (group_ && !g.isEmpty())
        group_->loadSnapshot(g, false);
}

void MultiSliderElement::prepareToBeDeleted()
{
    if (deleted())
        return;
    ElementBox::prepareToBeDeleted();
    if (group_)
        group_->prepareToBeDeleted();
}
