#include "plugins/control-surface/models/CSItemNodes.h"

#include "control/input/DIZAZQueryServer.h"
#include "plugins/control-surface/models/ControlSurfaceView.h"
#include "platform/foundation/PLLog.h"
#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "platform/oscquery/OSCNodeAdditions.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCStringAdditions.h"
#include "ui/builder/models/UIBuilderItem.h"
#include "ui/controls/additions/StringAdditions.h"

#include <cmath>
#include <optional>

CSItemNodes::CSItemNodes(int sendNodeType, std::shared_ptr<OSCAddressSpace> mainSpace)
    : space_(mainSpace ? std::move(mainSpace) : OSCAddressSpace::mainAddressSpace())
    , sendNodeType_(sendNodeType)
{
}

QString CSItemNodes::sendAddressFor(const QString& pluginName, const QString& key)
{
    return stringBySanitizingForOSCPath(QStringLiteral("/%1/%2").arg(pluginName, stringByDeletingFirstAndLastSlashes(key)));
}

QString CSItemNodes::oscqAddressFor(const QString& pluginName, const QString& key)
{
    return stringBySanitizingForOSCPath(QStringLiteral("/OSCQUERY/%1/%2").arg(pluginName, key));
}

std::shared_ptr<OSCAddressSpace> CSItemNodes::oscqSpace()
{
    return ControlSurfaceView::oscQuerySpace();
}

// ---- owner

void CSItemNodes::setCs(const std::shared_ptr<ControlSurfaceItemOwner>& cs)
{
    std::lock_guard g(csLock_);
    cs_ = cs;
}

std::shared_ptr<ControlSurfaceItemOwner> CSItemNodes::cs() const
{
    std::lock_guard g(csLock_);
    return cs_.lock();
}

QString CSItemNodes::pluginName() const
{
    const auto owner = cs();
    return owner ? owner->pluginName() : QString();
}

void CSItemNodes::reportUsed(const std::shared_ptr<UIBuilderItem>& item) const
{
    const auto owner = cs();
    if (owner && item && !owner->ownerDeleted())
        owner->csItemUsed(item);
}

// ---- send node

OSCNode::Ptr CSItemNodes::sendNode() const
{
    std::lock_guard g(nodeLock_);
    return sendNode_.lock();
}

void CSItemNodes::setSendNode(const OSCNode::Ptr& node)
{
    OSCNode::Ptr old;
    {
        std::lock_guard g(nodeLock_);
        old = sendNode_.lock();
        if (old == node)
            return;
        sendNode_ = node;
    }
    if (!node)
        removeNode(old);
}

OSCNode::Ptr CSItemNodes::findOrCreateNode(const QString& address, int type) const
{
    const auto node = space_->findNodeForAddress(stringBySanitizingForOSCPath(address), true);
    if (node)
        node->setNodeType(type);
    return node;
}

void CSItemNodes::removeNode(const OSCNode::Ptr& node) const
{
    if (!node)
        return;
    const auto space = node->addressSpace();
    const QString address = node->fullName();
    if (space && !address.isEmpty())
        space->setNode(nullptr, address);
}

OSCNode::Ptr CSItemNodes::ensureSendNode(const QString& key, bool rename)
{
    if (key.isEmpty())
        return nullptr;
    const QString address = sendAddressFor(pluginName(), key);
    auto node = sendNode();
    if (!node) {
        node = findOrCreateNode(address, sendNodeType_);
        setSendNode(node);
        return node;
    }
    const QString current = node->fullName();
    if (rename && !current.isEmpty() && current != address)
        space_->renameAddress(current, address);
    return node;
}

// ---- OSCQuery node

OSCNode::Ptr CSItemNodes::oscqNode() const
{
    std::lock_guard g(nodeLock_);
    return oscqNode_.lock();
}

void CSItemNodes::setOSCQNode(const OSCNode::Ptr& node, const std::weak_ptr<OSCNodeDelegateProtocol>& delegate)
{
    OSCNode::Ptr old;
    {
        std::lock_guard g(nodeLock_);
        old = oscqNode_.lock();
        oscqNode_ = node;
    }
    if (old == node)
        return;
    if (old)
        old->removeDelegate(delegate);
    if (node)
        node->addDelegate(delegate);
}

namespace {
std::optional<PLOrderedJSONObject> describedWithoutValue(const OSCNode& node)
{
    auto json = OSCNodeAdditions::createJSONObjectForOSCQuery(node);
    if (json) {
        json->remove(kPLOSCQ_OptAttr_Value);
        json->remove(kPLOSCQ_ReqAttr_Path);
    }
    return json;
}
} // namespace

void CSItemNodes::updateOSCQNode(const QString& key, const std::function<void(OSCNode&)>& describe,
                                 const std::weak_ptr<OSCNodeDelegateProtocol>& delegate)
{
    const QString wanted = !key.isEmpty() && oscqEnabled() ? oscqAddressFor(pluginName(), key) : QString();
    const auto space = oscqSpace();
    auto node = oscqNode();
    std::optional<PLOrderedJSONObject> before;
    QString oldAddress;
    bool added = false, removed = false, moved = false;
    if (node) {
        oldAddress = node->fullName();
        if (!wanted.isEmpty()) {
            before = describedWithoutValue(*node);
            if (!oldAddress.isEmpty() && oldAddress != wanted && space->renameAddress(oldAddress, wanted))
                moved = true;
        } else {
            if (!oldAddress.isEmpty())
                space->setNode(nullptr, oldAddress);
            setOSCQNode(nullptr, delegate);
            node.reset();
            removed = true;
        }
    } else if (!wanted.isEmpty()) {
        node = space->findNodeForAddress(wanted, true);
        if (node) {
            setOSCQNode(node, delegate);
            added = true;
        }
    }
    bool changed = false;
    if (node) {
        if (describe)
            describe(*node);
        const auto after = describedWithoutValue(*node);
        changed = before && after && *before != *after;
    }
    if (!sendOSCQChanges())
        return;
    DIZAZQueryServer& server = ControlSurfaceView::oscQueryServer();
    if (added)
        server.sendPathAddedToClients(wanted);
    else if (removed) {
        if (!oldAddress.isEmpty())
            server.sendPathRemovedToClients(oldAddress);
    } else {
        if (moved)
            server.sendPathRenamedToClients(oldAddress, wanted);
        if (changed)
            server.sendPathChangedToClients(wanted);
    }
}

// ---- sending and guarding

void CSItemNodes::dispatchOn(const OSCNode::Ptr& node, const QList<OSCValue::Ptr>& values)
{
    if (!node)
        return;
    const QString address = node->fullName();
    if (address.isEmpty())
        return;
    const auto msg = OSCMessage::createWithAddress(address);
    for (const auto& v : values)
        msg->addValue(v);
    node->dispatchMessage(msg);
}

std::shared_ptr<OSCMessage> CSItemNodes::oscqMessage(const QList<OSCValue::Ptr>& values) const
{
    const auto node = oscqNode();
    const QString address = node ? node->fullName() : QString();
    if (address.isEmpty())
        return nullptr;
    auto msg = OSCMessage::createWithAddress(address);
    for (const auto& v : values)
        msg->addValue(v);
    return msg;
}

std::optional<double> CSItemNodes::finiteNumber(const OSCValue::Ptr& value)
{
    if (!value || value->type() == OSCValInfinity)
        return std::nullopt;
    const double v = value->type() == OSCValFloat ? double(value->floatValue())
                     : value->type() == OSCValDouble ? value->doubleValue()
                                                     : value->calculateDoubleValue();
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

bool CSItemNodes::isEqualToOrBelow(const QString& path, const OSCNode::Ptr& node)
{
    if (!node)
        return false;
    const QString address = node->fullName();
    return !address.isEmpty() && isEqualToOrBelowOSCAddress(path, address);
}

bool CSItemNodes::isPathSafe(const QString& path, bool itemDeleted, const char* opName) const
{
    if (path.isEmpty() || itemDeleted)
        return false;
    const auto node = sendNode();
    if (!node)
        return true;
    if (isEqualToOrBelow(path, node)) {
        PLLog("\t\terr: detected feedback loop, preventing receiver sync in %s", opName);
        return false;
    }
    return true;
}
