/*
 * Ties a pop-up of tap names to a tap reader, which the element owns and creates in generalInit,
 * so the reader cannot be used before that has run. Saving adds the reader's state to the box's
 * own; loading prefers that entry and otherwise falls back to the pop-up's choice.
 */
#include "ui/builder/models/TapElement.h"

#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/PLLog.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

namespace {
const QString kReceiverKey = QStringLiteral("rTap");
const QString kOldMenuKey = QStringLiteral("menuController");
} // namespace

std::shared_ptr<TapElement> TapElement::create(const QRectF& frame)
{
    std::shared_ptr<TapElement> element(new TapElement(frame, QStringLiteral("%1 -> Video Input '%2'")));
    element->generalInit();
    return element;
}

QString TapElement::description() const
{
    return QStringLiteral("<TapElement %1>").arg(key());
}

void TapElement::generalInit()
{
    ElementBoxWithPopUp::generalInit();
    receiver_ = PLTapReceive::create(QString());
    configureReceiver();
    // The reader takes the pop-up's target and action over.
    receiver_->setPopUpButton(popUpButton());
}

void TapElement::chooseFirstTap(qint64 mask, const QString& preferred)
{
    const QStringList names = PLTapSend::tapNamesMatchingType(mask);
    if (names.isEmpty())
        return;
    // With taps A and B, a preferred name of B gives B, while C gives A.
    receiver_->setName(names.contains(preferred) ? preferred : names.first());
}

TapElement::~TapElement()
{
    // An explicit teardown may have run already. The qualified call states that no override of a
    // derived class runs from here.
    if (!deleted())
        TapElement::prepareToBeDeleted();
}

void TapElement::prepareToBeDeleted()
{
    if (const auto popUp = popUpButton())
        popUp->prepareToBeDeleted();
    if (receiver_)
        receiver_->prepareToBeDeleted();
    ElementBoxWithPopUp::prepareToBeDeleted();
}

QVariantMap TapElement::createSnapshot() const
{
    QVariantMap snap = ElementBoxWithPopUp::createSnapshot();
    if (!deleted() && receiver_)
        snap.insert(kReceiverKey, receiver_->createSnapshot());
    return snap;
}

void TapElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    ElementBoxWithPopUp::loadSnapshot(snapshot);
    const auto it = snapshot.constFind(kReceiverKey);
    if (it != snapshot.constEnd()) {
        if (it->typeId() == QMetaType::QVariantMap)
            receiver_->loadSnapshot(it->toMap());
        else
            PLLog("\t\terr: %s - ignoring a tap snapshot that is not a dictionary", Q_FUNC_INFO);
        // A reader entry ends the load even when it is malformed, so the pop-up fallback is not
        // tried.
        return;
    }
    if (const auto pub = _popUpSnapshot(snapshot))
        popUpButton()->loadSnapshot(*pub, true);
}

bool TapElement::_isB7SnapDict(const QVariantMap& snapshot)
{
    return snapshot.contains(kOldMenuKey);
}

std::optional<QVariantMap> TapElement::_convertB7SnapDict(const QVariantMap& snapshot)
{
    if (!_isB7SnapDict(snapshot))
        return std::nullopt;
    // A menu entry that is not a dictionary becomes an empty map, so an invalid title is
    // converted, and the result still has a value.
    return convertOldMenuTitle(snapshot.value(kOldMenuKey).toMap().value(QStringLiteral("lastSelectedName")));
}
