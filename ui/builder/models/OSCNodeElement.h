#pragma once
// Picks one node of the application-wide OSC address space for an input that takes a whole
// structure: on every render the host asks createOSCValDict for the values below the chosen node.
// The pop-up lists the containers, points and colours of the space (node types 1, 3, 4) by full
// address, refilled each time it is about to open (refreshNodeMenu); choosing one sets
// chosenNodeAddress. Nothing is reported: the next render picks the choice up.
// Snapshot: the box's keys and "address" (the chosen address, when there is one).
//
// Threads: any (see ElementBox). The address is swapped and read under a leaf lock, so a render
// thread reading it sees the old or the new one whole; the tree guards itself.
#include "ui/builder/models/ElementBoxWithPopUp.h"

#include <QList>

class OSCNodeElement : public ElementBoxWithPopUp {
public:
    static std::shared_ptr<OSCNodeElement> create(const QRectF& frame = QRectF());

    QString description() const override;

    // Null when none is chosen.
    QString chosenNodeAddress() const;
    // Replaces the choice (null clears). Nothing once deleted.
    void oscNodeChosen(const QString& address);
    // The node kinds the pop-up lists.
    QList<int> nodeTypeIndexes() const { return {1, 3, 4}; }
    // Lists the nodes of those kinds (and the chosen address, shown as the selection).
    void refreshNodeMenu();

    // The values below the chosen node (see OSCNode::createValDict); none without a choice or
    // while no node exists at the address.
    std::optional<QVariantMap> createOSCValDict() const;

    // The element reports to nobody.
    void bang() {}
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override { (void)delegate; }

    QVariantMap createSnapshot() const override;
    // The box's keys, then "address" (absent or not a string: no choice).
    void loadSnapshot(const QVariantMap& snapshot) override;

protected:
    using ElementBoxWithPopUp::ElementBoxWithPopUp;
    void popUpButtonUsed(const PLUISender& sender) override;

private:
    void _setAddress(const QString& address);

    mutable std::mutex addressLock_;   // a leaf
    QString chosenNodeAddress_;
};
