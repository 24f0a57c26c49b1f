#pragma once
// What the text-source and image-source elements share (TXTSrcElement, IMGSrcElement): a pop-up of
// the source compositions at the top of a host's interface, kept filled by the asset library's
// controller. The host makes the element itself, becomes its delegate and reads the chosen item's
// asset when told. A chosen Quartz Composer asset (type 2) shows the caution arrow while the
// Core Image / Quartz Composer warning level is 1.
// Snapshot: the box's keys and "PUB".
//
// Threads: any (see ElementBox). Hosts select sources and update the arrow from their loading
// threads; the arrow flag is atomic and the view is told on main.
#include "ui/builder/models/ElementBoxWithPopUp.h"

class SrcCompositionElement : public ElementBoxWithPopUp {
public:
    // The key of the pop-up item, not the box's; setting it sets both.
    QString key() const override;
    void setKey(const QString& key) override;
    std::shared_ptr<MirxObject> controller() const { return controller_; }

    // Selects index 0 without output when nothing is selected, updates the arrow and tells the
    // delegate. Nothing once deleted.
    void bang();
    // Selects the item of that title (with output the delegate is told when the choice changed)
    // and updates the arrow.
    void pubSelectSourceNamed(const QString& name, bool andOutput);
    // The hosts choose their default source themselves.
    void selectDefaultSource() {}
    void _updateCIQCWarningVisibility();
    // Whether the view draws the caution image in place of the pop-up's arrow.
    bool showsCautionArrow() const { return cautionArrow_.load(); }

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override { loadSnapshot(snapshot, true); }
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput);

protected:
    // `creationIndex`: the item selected (without output) once the menu is filled.
    SrcCompositionElement(const QRectF& frame, const QString& descriptionFormat, bool images, qint64 creationIndex);
    void generalInit() override;
    void popUpButtonUsed(const PLUISender& sender) override;
    // Sends the kind's delegate operation.
    virtual void _tellDelegate() = 0;

private:
    const bool images_;
    const qint64 creationIndex_;
    std::shared_ptr<MirxObject> controller_;
    std::atomic<bool> cautionArrow_{false};
};
