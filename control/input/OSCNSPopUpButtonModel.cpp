/*
 * Builds the node menu on a click and turns the chosen entry back into a node for the delegate.
 */
#include "control/input/OSCNSPopUpButtonModel.h"

const QString OSCNSPopUpButtonModel::kTitle = QStringLiteral("Pick a Src");

OSCNSPopUpButtonModel::OSCNSPopUpButtonModel(std::shared_ptr<OSCAddressSpace> space)
    : space_(space ? std::move(space) : OSCAddressSpace::mainAddressSpace())
{
}

void OSCNSPopUpButtonModel::mouseDown()
{
    QList<OSCNodeMenuEntry> entries = OSCNodeMenuModel::makeMenuForNode(space_);
    if (!entries.isEmpty())
        menu_ = std::move(entries);
}

void OSCNSPopUpButtonModel::oscNodeChosen(const OSCNodeMenuEntry& entry)
{
    if (const auto d = delegate()) {
        // Looked up only now, and `false` creates nothing, so a node gone since the click gives
        // null.
        const OSCNode::Ptr node = entry.address.isNull() ? nullptr : space_->findNodeForAddress(entry.address, false);
        d->oscNodeChosen(node);
    }
    // Comes after the last use of `entry`, which may be a reference into this menu.
    menu_.reset();
    title_ = kTitle;
}
