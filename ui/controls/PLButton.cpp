/*
 * Makes a button item through ControlsSeams, registers this view on it and keeps a reference to
 * it. Values, titles and type are read and written through myObject(), the item currently bound,
 * whereas resetting and teardown work on buttonUIObject_. An interface description is first
 * filtered by type and then loaded key by key. Teardown runs from prepareToBeDeleted or, at the
 * latest, from the destructor.
 */
#include "ui/controls/PLButton.h"

#include "ui/controls/models/ControlsSeams.h"

#include <QFontMetrics>

#include <algorithm>

PLButton::PLButton(QWidget* parent) : ButtonUIObjectControl(parent)
{
    _generalInit();
}

PLButton::PLButton(const QVariantMap& archive, QWidget* parent) : ButtonUIObjectControl(parent)
{
    _generalInit();
    // Has to follow _generalInit: loadCoderDict gives up when no item is bound.
    loadCoderDict(coderDictFromArchive(archive));
}

QVariantMap PLButton::coderDictFromArchive(const QVariantMap& archive)
{
    QVariantMap out;
    for (const char* key : {"title", "title2", "key"}) {
        // A value of the wrong type is dropped, not converted: a number under "title" leaves the
        // item's title alone.
        const QVariant v = archive.value(QLatin1String(key));
        if (v.metaType().id() == QMetaType::QString)
            out.insert(QLatin1String(key), v);
    }
    // Booleans count as integers here, so a "buttonType" of true is stored as 1; a double such as
    // 1.0 is refused.
    const auto integral = [](const QVariant& v) {
        const int t = v.metaType().id();
        return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong
            || t == QMetaType::Bool;
    };
    const QVariant type = archive.value(QStringLiteral("buttonType"));
    if (integral(type))
        out.insert(QStringLiteral("buttonType"), type.toLongLong());
    const QVariant onMain = archive.value(QStringLiteral("triggerOnMain"));
    // Doubles are accepted for this key only, and a value other than zero means true, so 0.5 gives
    // true.
    if (integral(onMain) || onMain.metaType().id() == QMetaType::Double)
        out.insert(QStringLiteral("triggerOnMain"), onMain.toBool());
    return out;
}

void PLButton::loadCoderDict(const QVariantMap& coderDict)
{
    auto b = myObject();
    if (coderDict.isEmpty() || !b)
        return;
    // Each key is tested with contains, so a missing one keeps the item's present value instead of
    // clearing it.
    if (coderDict.contains(QStringLiteral("title")))
        b->setTitle(coderDict.value(QStringLiteral("title")).toString());
    if (coderDict.contains(QStringLiteral("title2")))
        b->setTitle2(coderDict.value(QStringLiteral("title2")).toString());
    if (coderDict.contains(QStringLiteral("buttonType")))
        b->setButtonType(coderDict.value(QStringLiteral("buttonType")).toLongLong());
    if (coderDict.contains(QStringLiteral("triggerOnMain")))
        b->setTriggerOnMain(coderDict.value(QStringLiteral("triggerOnMain")).toBool());
    if (coderDict.contains(QStringLiteral("key")))
        b->setKey(coderDict.value(QStringLiteral("key")).toString());
}

void PLButton::_generalInit()
{
    // Without a made item the button stays unbound and the forwarding methods answer with their
    // defaults.
    if (auto made = ControlsSeams::makeButtonUIObject())
        buttonUIObject_ = *made;
    if (buttonUIObject_) {
        buttonUIObject_->addView(this);
        buttonUIObject_->setObjToPassWithTarget(this);
    }
}

PLButton::~PLButton()
{
    // The qualified name calls this class's version without virtual dispatch, as a destructor
    // must.
    PLButton::prepareToBeDeleted();
}

std::shared_ptr<ButtonUIObjectProtocol> PLButton::myObject() const
{
    // Null when nothing is bound or the bound item is not a button item; the callers test for both
    // at once. The returned pointer also keeps the item alive for the length of a call.
    return std::dynamic_pointer_cast<ButtonUIObjectProtocol>(myUIObject());
}

void PLButton::deleteLocalButtonUIObject()
{
    if (deleted() || !buttonUIObject_)
        return;
    // Moving the pointer out first means code reached from the teardown finds buttonUIObject_
    // null, while `own` keeps the item alive until both steps are done. Afterwards resetToDefault
    // does nothing.
    auto own = std::move(buttonUIObject_);
    own->removeView(this);
    own->prepareToBeDeleted();
}

void PLButton::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The own item stays referenced (unbound) until destruction so buttonUIObject still answers.
    PLUIObjectControl::prepareToBeDeleted();
    if (buttonUIObject_) {
        // The view is taken off the item before the item is torn down, the same order as in
        // deleteLocalButtonUIObject.
        buttonUIObject_->removeView(this);
        buttonUIObject_->prepareToBeDeleted();
    }
}

bool PLButton::boolValue() const
{
    auto b = myObject();
    return b && b->boolValue();
}

int PLButton::intValue() const
{
    auto b = myObject();
    return b ? b->intValue() : 0;
}

double PLButton::doubleValue() const
{
    auto b = myObject();
    return b ? b->doubleValue() : 0.0;
}

void PLButton::setBoolValue(bool value, bool andOutput)
{
    if (auto b = myObject())
        b->setBoolValue(value, andOutput);
}

void PLButton::setIntValue(int value, bool andOutput)
{
    if (auto b = myObject())
        b->setIntValue(value, andOutput);
}

void PLButton::setFloatValue(double value, bool andOutput)
{
    if (auto b = myObject())
        b->setFloatValue(value, andOutput);
}

void PLButton::toggle()
{
    if (auto b = myObject())
        b->toggle();
}

qint64 PLButton::buttonType() const
{
    auto b = myObject();
    return b ? b->buttonType() : 0;
}

void PLButton::setButtonType(qint64 type)
{
    if (auto b = myObject())
        b->setButtonType(type);
}

QString PLButton::title() const
{
    auto b = myObject();
    return b ? b->title() : QString();
}

void PLButton::setTitle(const QString& title)
{
    if (auto b = myObject())
        b->setTitle(title);
}

QString PLButton::title2() const
{
    auto b = myObject();
    return b ? b->title2() : QString();
}

void PLButton::setTitle2(const QString& title)
{
    if (auto b = myObject())
        b->setTitle2(title);
}

void PLButton::resetToDefault(bool andOutput)
{
    if (deleted() || !buttonUIObject_)
        return;
    buttonUIObject_->resetToDefault(andOutput);
}


