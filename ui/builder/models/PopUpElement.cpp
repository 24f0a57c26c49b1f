/*
 * Passes a choice in the pop-up item on to the delegate, from popUpButtonUsed through bang, and
 * reads index and title straight from that item, so no second copy can fall out of step. Once the
 * element is deleted, the getters answer with nothing and bang does nothing. Snapshots add the
 * pop-up's state to the box's keys.
 */
#include "ui/builder/models/PopUpElement.h"

#include "ui/items/popup/PopUpButtonUIObject.h"

namespace {
const QString kOldTitleKey = QStringLiteral("titleOfSelectedItem");
} // namespace

std::shared_ptr<PopUpElement> PopUpElement::create(const QRectF& frame)
{
    // The pattern joins item description and key, as in "ISF 'Blur' -> 'mode'".
    std::shared_ptr<PopUpElement> element(new PopUpElement(frame, QStringLiteral("%1 -> '%2'")));
    element->generalInit();
    return element;
}

QString PopUpElement::description() const
{
    return QStringLiteral("<PopUpElement %1>").arg(key());
}

std::optional<qint64> PopUpElement::indexNumber() const
{
    if (deleted())
        return std::nullopt;
    return popUpButton()->indexOfSelectedItem();
}

QString PopUpElement::indexString() const
{
    if (deleted())
        return QString();
    return popUpButton()->titleOfSelectedItem();
}

void PopUpElement::popUpButtonUsed(const PLUISender& sender)
{
    // A call that names neither a control nor an item is not taken as a choice.
    if (!sender.control && !sender.item)
        return;
    bang();
}

void PopUpElement::bang()
{
    if (deleted())
        return;
    if (const auto d = delegateAs<PopUpElementDelegate>())
        d->popUpElementUsed(this);
}

void PopUpElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    if (deleted())
        return;
    storeDelegateIfAnswers<PopUpElementDelegate>(delegate);
}

QVariantMap PopUpElement::createSnapshot() const
{
    QVariantMap snap = ElementBoxWithPopUp::createSnapshot();
    _addPopUpSnapshot(snap);
    return snap;
}

void PopUpElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    ElementBoxWithPopUp::loadSnapshot(snapshot);
    if (const auto pub = _popUpSnapshot(snapshot))
        popUpButton()->loadSnapshot(*pub, true);
}

bool PopUpElement::_isB7SnapDict(const QVariantMap& snapshot)
{
    // The key's presence decides, whatever its value.
    return snapshot.contains(kOldTitleKey);
}

std::optional<QVariantMap> PopUpElement::_convertB7SnapDict(const QVariantMap& snapshot)
{
    if (!_isB7SnapDict(snapshot))
        return std::nullopt;
    return convertOldMenuTitle(snapshot.value(kOldTitleKey));
}
