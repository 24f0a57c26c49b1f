#pragma once
// What the elements that are one pop-up share: the pop-up item (PopUpButtonUIObject) that fills
// the content area, made at generalInit with the element as its target (the action calls
// popUpButtonUsed), the description handed to it, its teardown before the box's, inspection of
// it, and its snapshot under "PUB". The view shows the item with a PLPopUpButton.
//
// Threads: as ElementBox; the pop-up item guards itself. popUpButtonUsed runs on the thread that
// chose the item, with no lock of the element held.
#include "ui/builder/models/ElementBox.h"

#include <optional>

class PopUpButtonUIObject;
struct PLUISender;

class ElementBoxWithPopUp : public ElementBox {
public:
    ~ElementBoxWithPopUp() override;

    std::shared_ptr<PopUpButtonUIObject> popUpButton() const { return popUpButton_; }

    // The pop-up's teardown, then the box's.
    void prepareToBeDeleted() override;
    // The description format (owner's description, then the key) goes to the box and the pop-up,
    // and to _describeParts. Ignored once deleted.
    void setUIItemDescription(const QString& description) override;
    // The pop-up item in its class inspector, when not inspected yet; the reverse.
    void inspectUnderlyingItem();
    void uninspectUnderlyingItem() override;

    // The old stored menu title as an element snapshot: {"PUB": the pop-up's converted form}, or
    // empty when the title gives none.
    static QVariantMap convertOldMenuTitle(const QVariant& title);

protected:
    // `descriptionFormat` takes the owner's description as %1 and the key as %2.
    ElementBoxWithPopUp(const QRectF& frame, const QString& descriptionFormat);
    void generalInit() override;

    // The pop-up's action; nothing in the base.
    virtual void popUpButtonUsed(const PLUISender& sender);
    // Parts beside the pop-up that show the element's description (receivers).
    virtual void _describeParts(const QString& description) { (void)description; }

    // Adds "PUB" to a snapshot made by the base (nothing once deleted).
    void _addPopUpSnapshot(QVariantMap& snapshot) const;
    // The "PUB" dictionary of a snapshot, when there is one.
    static std::optional<QVariantMap> _popUpSnapshot(const QVariantMap& snapshot);

private:
    const QString descriptionFormat_;
    std::shared_ptr<PopUpButtonUIObject> popUpButton_;
};
