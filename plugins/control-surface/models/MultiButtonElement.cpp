#include "plugins/control-surface/models/MultiButtonElement.h"

namespace {
const QString kGroupKey = QStringLiteral("mbg");
}

std::shared_ptr<MultiButtonElement> MultiButtonElement::create(const QRectF& frame)
{
    std::shared_ptr<MultiButtonElement> e(new MultiButtonElement(frame));
    e->generalInit();
    return e;
}

MultiButtonElement::MultiButtonElement(const QRectF& frame) : ElementBox(frame) {}

MultiButtonElement::~MultiButtonElement()
{
    if (!deleted())
        MultiButtonElement::prepareToBeDeleted();
}

void MultiButtonElement::generalInit()
{
    ElementBox::generalInit();
    group_ = makeGroup();
    if (group_)
        group_->setDelegate(std::shared_ptr<MultiButtonGroupDelegate>(shared_from_this(), this));
}

QString MultiButtonElement::description() const
{
    return QStringLiteral("<MultiButtonElement %1>").arg(key());
}

void MultiButtonElement::multiButtonGroupChanged(MultiButtonGroup* group)
{
    (void)group;
    if (deleted())
        return;
    bang();
    if (const auto d = delegateAs<MultiButtonElementDelegate>())
        d->multiButtonElementChanged(this);
}

void MultiButtonElement::multiButtonGroupUsed(MultiButtonGroup* group)
{
    (void)group;
    bang();
}

void MultiButtonElement::bang()
{
    if (deleted())
        return;
    if (const auto d = delegateAs<MultiButtonElementDelegate>())
        d->multiButtonElementUsed(this);
}

void MultiButtonElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    storeDelegateIfAnswers<MultiButtonElementDelegate>(delegate);
}

void MultiButtonElement::setUIItemDescription(const QString& description)
{
    ElementBox::setUIItemDescription(description);
    if (group_)
        group_->setUIItemDescription(QStringLiteral("%1 -> Multi-Button '%2'").arg(description, key()));
}

QVariantMap MultiButtonElement::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap snap = ElementBox::createSnapshot();
    if (group_)
        snap.insert(kGroupKey, group_->createSnapshot());
    return snap;
}

void MultiButtonElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    ElementBox::loadSnapshot(snapshot);
    const QVariantMap g = snapshot.value(kGroupKey).toMap();
    if (group_ && !g.isEmpty())
        group_->loadSnapshot(g, false);
}

void MultiButtonElement::prepareToBeDeleted()
{
    if (deleted())
        return;
    ElementBox::prepareToBeDeleted();
    if (group_)
        group_->prepareToBeDeleted();
}
