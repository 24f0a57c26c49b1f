#pragma once
// What the multi-button and multi-slider items share (Element: the builder's grid element, Group:
// the item's own group class, Delegate: the element's delegate the item answers): the per-cell
// nodes below the send node, the key moving or dropping them, the OSCQuery intake handed to the
// group, the item's pane and the grid's own following the group's inspection, and the teardown.
// The kind says how its cells are made and offered (_rebuildCells, _refreshOffers) and what its
// OSCQuery node looks like (updateOSCQNode).
//
// Threads: as ControlSurfaceItem; the cell nodes have their own lock.
#include "plugins/control-surface/models/CSElement.h"
#include "plugins/control-surface/models/CSGridNodes.h"
#include "platform/osc/OSCMessage.h"
#include "ui/builder/models/ElementBox.h"
#include "ui/workspace/models/InspSeams.h"

#include <QRectF>
#include <QString>

#include <memory>

template <class Element, class Group, class Delegate>
class CSGridElement : public CSElement<Element>, public Delegate {
public:
    using GridGroup = typename Element::GroupPtr::element_type;

    std::shared_ptr<Group> csGroup() const { return std::static_pointer_cast<Group>(this->group_); }

    void setKey(const QString& key) override
    {
        if (this->deleted() && !key.isEmpty())
            return;
        const bool held = this->sendNode() != nullptr;
        if (key.isEmpty()) {
            cells_.clear(this->nodes_);
            this->nodes_.setSendNode(nullptr);
        }
        Element::setKey(key);
        if (!key.isEmpty() && this->sendEnabled()) {
            this->nodes_.updateSendNode(key, true);
            // A moved send node takes its cells along; a new one needs them made.
            if (held)
                _refreshOffers();
            else
                _rebuildCells();
        } else {
            _refreshOffers();
        }
        updateOSCQNode();
    }
    virtual void updateOSCQNode() = 0;

    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message) override
    {
        this->nodes_.setLastPublishedOSCQMsg(message);
        if (const auto g = this->group_)
            g->setLastPublishedOSCQMsg(message);
    }
    void uninspectUnderlyingItem() override
    {
        if (const auto g = this->group_)
            g->setInspected(false);
    }
    void prepareToBeDeleted() override
    {
        if (this->deleted())
            return;
        uninspectUnderlyingItem();
        this->_itemTeardown();
        cells_.clear(this->nodes_);
        Element::prepareToBeDeleted();
    }

protected:
    CSGridElement(int sendNodeType, const QRectF& frame)
        : CSElement<Element>(sendNodeType, frame)
    {
    }
    // The rest of create(), once the item is held: initialised, its own delegate, the intake.
    void _finishCreate()
    {
        this->generalInit();
        const auto self = std::static_pointer_cast<CSGridElement>(this->shared_from_this());
        this->setDelegate(std::shared_ptr<ElementBoxDelegate>(self, static_cast<Delegate*>(this)));
        const std::weak_ptr<CSGridElement> weak = self;
        this->nodes_.setOSCQIntake([weak](const OSCMessage::Ptr& msg) {
            if (const auto item = weak.lock())
                item->_takeOSCQValues(msg);
        });
    }
    // A client's write to the OSCQuery node, in the form the kind publishes there.
    virtual void _takeOSCQValues(const OSCMessage::Ptr& msg) = 0;
    virtual void _rebuildCells() = 0;
    // The drag offers of the grid's elements, after the send node moved or went.
    virtual void _refreshOffers() {}

    void _sendOn() override { _rebuildCells(); }
    void _sendOff() override { cells_.clear(this->nodes_); }

    // The group's counts or elements changed: cells and OSCQuery node follow; false when the
    // change is to be ignored.
    bool _regrid(GridGroup* group)
    {
        if (this->deleted() || !group)
            return false;
        _rebuildCells();
        updateOSCQNode();
        return true;
    }
    // The item's pane and the grid's own (its receivers) both follow the group's inspection.
    void _panesFollow(GridGroup* group, const char* paneName, const char* gridPaneName)
    {
        if (this->deleted() || !group)
            return;
        const auto pane = InspectionSeams::inspectorNamed(QString::fromLatin1(paneName)).value_or(nullptr);
        const auto gridPane = InspectionSeams::inspectorNamed(QString::fromLatin1(gridPaneName)).value_or(nullptr);
        const auto self = this->shared_from_this();
        const auto grid = this->group_;
        if (group->inspected()) {
            if (pane)
                pane->inspectThisObject(self);
            if (gridPane && grid)
                gridPane->inspectThisObject(grid);
        } else {
            if (pane)
                pane->uninspectThisObject(self);
            if (gridPane && grid)
                gridPane->uninspectThisObject(grid);
        }
        InspectionSeams::recalculateChainViews();
    }

    CSGridNodes cells_;
};
