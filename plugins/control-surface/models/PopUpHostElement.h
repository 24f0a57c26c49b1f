#pragma once
// What the control-surface and remote pop-up elements share: an element box whose content is one
// pop-up button (Button) it makes at generalInit and names itself the parent of. The button's pick
// reports the element to the owner (bang); label changes refresh the button's pane; the button is
// torn down before the box. Subclasses forward their item interface (Item) to the button.
// Snapshot: the box's ("grdFrm", "label") plus "PUB", the button's snapshot (absent: the button
// is left as it is).
//
// Self: the element class, which the button takes as its parent and which tells its owner of a
// use (tellOwnerUsed). Threads: as ElementBox and Button; the element adds no lock.
#include "ui/builder/models/ElementBox.h"

#include <QSizeF>
#include <QString>
#include <QStringLiteral>
#include <QVariantMap>

#include <memory>

template <typename Self, typename Button, typename Item>
class PopUpHostElement : public ElementBox, public Item {
public:
    ~PopUpHostElement() override
    {
        if (!deleted())
            PopUpHostElement::prepareToBeDeleted();
    }

    std::shared_ptr<Button> popUpButton() const { return popUpButton_; }

    // The button's pick: with an owner (not deleted) and unless deleted, the owner hears of it.
    void popUpButtonUsed()
    {
        if (!deleted())
            bang();
    }
    void bang()
    {
        if (deleted())
            return;
        if (const auto owner = popUpButton_->cs(); owner && !owner->ownerDeleted())
            Self::tellOwnerUsed(*owner, std::static_pointer_cast<ElementBox>(shared_from_this()));
    }

    // "%@ -> '%@'" (the description, then the key) for the box and the button.
    void setUIItemDescription(const QString& description) override
    {
        if (deleted())
            return;
        const QString text = QStringLiteral("%1 -> '%2'").arg(description, key());
        ElementBox::setUIItemDescription(text);
        describeButton(text);
    }
    void setUseLabel(bool useLabel) override
    {
        if (deleted())
            return;
        ElementBox::setUseLabel(useLabel);
        refreshButtonPane();
    }
    void setLabel(const QString& label) override
    {
        if (deleted())
            return;
        ElementBox::setLabel(label);
        refreshButtonPane();
    }

    QVariantMap createSnapshot() const override
    {
        if (deleted())
            return {};
        QVariantMap snap = ElementBox::createSnapshot();
        if (const QVariantMap button = popUpButton_->createSnapshot(); !button.isEmpty())
            snap.insert(QStringLiteral("PUB"), button);
        return snap;
    }
    void loadSnapshot(const QVariantMap& snapshot) override
    {
        if (deleted() || snapshot.isEmpty())
            return;
        ElementBox::loadSnapshot(snapshot);
        if (const QVariant button = snapshot.value(QStringLiteral("PUB")); button.typeId() == QMetaType::QVariantMap)
            popUpButton_->loadSnapshot(button.toMap());
    }
    // The button's parent is cleared and the button torn down, then the box.
    void prepareToBeDeleted() override
    {
        if (deleted())
            return;
        if (popUpButton_) {
            popUpButton_->setParentElement({});
            popUpButton_->prepareToBeDeleted();
        }
        ElementBox::prepareToBeDeleted();
    }

protected:
    explicit PopUpHostElement(const QRectF& frame) : ElementBox(frame) {}
    void generalInit() override
    {
        ElementBox::generalInit();
        popUpButton_ = Button::create();
        popUpButton_->setParentElement(std::static_pointer_cast<Self>(shared_from_this()));
    }
    // The item description goes to the part of the button that shows it.
    virtual void describeButton(const QString& text) = 0;

    // The button's send flag; once deleted false and `what` logged (the setter does nothing).
    bool buttonSendEnabled(const char* what) const
    {
        if (deletedLogging(what))
            return false;
        return popUpButton_->sendEnabled();
    }
    void setButtonSendEnabled(bool enabled, const char* what)
    {
        if (deletedLogging(what))
            return;
        popUpButton_->setSendEnabled(enabled);
    }

    std::shared_ptr<Button> popUpButton_;

private:
    void refreshButtonPane()
    {
        if (popUpButton_->inspected())
            if (const auto pane = popUpButton_->inspectorInstance())
                pane->setNeedsRefresh(true);
    }
};
