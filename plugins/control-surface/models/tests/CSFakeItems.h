/*
 * Replaces real items, owners and notice delivery, so that a test can drive factory, panel and
 * OSCQuery code and read the outcome from plain lists and fields. A kind registered here makes
 * FakeItem objects; each one asks its owner for the plugin name and puts its node into the space
 * that ControlSurfaceView hands out. Notices go to the server that ControlSurfaceView returns, so
 * they land in the recorded lists when that server is a RecordingServer. Items hold their owner
 * weakly, so the test has to keep the owner alive. The owner and the OSCQuery flag must be set
 * before the key, because setKey is where the node is made.
 */
#pragma once
// Stand-ins for control-surface tests: an OSCQuery server that records its notices and listener
// pushes, a plugin owner, and one item kind whose OSCQuery node follows its key (announced only
// while armed), registered in the factory under any tag by registerCSFakeKinds.
#include "plugins/control-surface/models/CSItemFactory.h"
#include "plugins/control-surface/models/ControlSurfaceView.h"

#include "control/input/DIZAZQueryServer.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/builder/models/ElementBox.h"

#include <initializer_list>

// Notices and listener pushes as the OSCQuery clients would get them.
class RecordingServer : public DIZAZQueryServer {
public:
    RecordingServer() : DIZAZQueryServer(QStringLiteral("test")) {}
    void sendPathAddedToClients(const QString& path) override { notices << "added " + path; }
    void sendPathChangedToClients(const QString& path) override { notices << "changed " + path; }
    void sendPathRenamedToClients(const QString& from, const QString& to) override { notices << "renamed " + from + " " + to; }
    void sendPathRemovedToClients(const QString& path) override { notices << "removed " + path; }
    // A test fills `listening` to say who listens; the match is on the whole address, so an entry
    // "/CS" does not cover "/CS/a".
    bool isAnyClientListeningToOSCAddress(const QString& address) const override { return listening.contains(address); }
    void sendOSCPacketDataToClientsListeningToOSCAddress(const QByteArray& packet, const QString& address) override
    {
        (void)packet;
        // The packet's bytes are dropped: a test can check which addresses were pushed and how
        // often, but not the values sent.
        pushed << address;
    }
    QStringList notices;
    QStringList listening;
    QStringList pushed;
};

class FakeOwner : public ControlSurfaceItemOwner {
public:
    QString pluginName() const override { return name; }
    bool oscQueryEnableState() const override { return oscq; }
    bool ownerDeleted() const override { return false; }
    void csItemUsed(const std::shared_ptr<UIBuilderItem>& item) override { (void)item; }
    void addTriggeredItem(const std::shared_ptr<UIBuilderItem>& item) override { (void)item; }
    void uninspectCSItems() override {}
    QString name = QStringLiteral("CS");
    bool oscq = true;
};

// The plugin as the panel and its items see it: a name, OSCQuery on, uses handed to the panel.
struct CSPanelOwner : ControlSurfaceItemOwner {
    QString name;
    // Weak, so the owner does not keep the panel alive; once the panel is gone, lock() gives null
    // and the two calls below do nothing.
    std::weak_ptr<ControlSurfaceView> view;
    QString pluginName() const override { return name; }
    bool oscQueryEnableState() const override { return true; }
    bool ownerDeleted() const override { return false; }
    void csItemUsed(const std::shared_ptr<UIBuilderItem>& item) override
    {
        if (const auto v = view.lock())
            v->csItemUsed(item);
    }
    void addTriggeredItem(const std::shared_ptr<UIBuilderItem>& item) override
    {
        if (const auto v = view.lock())
            v->addTriggeredItem(item);
    }
    void uninspectCSItems() override {}
};

// A control-surface item with one number: its OSCQuery node follows its key, and it announces its
// node only while armed.
class FakeItem : public ElementBox, public ControlSurfaceItem {
public:
    static std::shared_ptr<FakeItem> create()
    {
        // The constructor is private, so std::make_shared could not call it; generalInit runs once
        // the shared pointer owns the item.
        std::shared_ptr<FakeItem> item(new FakeItem);
        item->generalInit();
        return item;
    }
    void setCs(const std::shared_ptr<ControlSurfaceItemOwner>& cs) override { cs_ = cs; }
    std::shared_ptr<ControlSurfaceItemOwner> cs() const override { return cs_.lock(); }
    // Sets the flag alone. A node that exists already stays as it is until the next setKey.
    void setOSCQEnabled(bool enabled) override { oscqEnabled_ = enabled; }
    void setSendOSCQChanges(bool send) override { send_ = send; }
    bool sendOSCQChanges() const override { return send_; }
    OSCNode::Ptr oscqNode() const override { return node_; }
    QStringList expressionVariableNames() const override { return {key()}; }
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message) override { last = message; }
    void addValueToVariableDict(CSVariableDict& dict) const override { dict.insert(key(), value); }
    void publishValAndOutputToVariableDict(CSVariableDict& dict) override { addValueToVariableDict(dict); }
    QString itemTypeString() const override { return QStringLiteral("Fake"); }
    bool useLabel() const override { return false; }
    void setTitle(const QString& title) override { ElementBox::setTitle(title); }
    std::shared_ptr<OSCMessage> createOSCQValueMessage() const override
    {
        // Without a key, an owner or the OSCQuery flag there is no node, and so no address to send
        // the value to.
        if (!node_)
            return nullptr;
        auto m = OSCMessage::createWithAddress(node_->fullName());
        m->addFloat(float(value));
        return m;
    }
    void uninspectKind() override {}

    // Moves the item to a new address: the old node leaves the space, then a new one is made from
    // the owner's plugin name and the key. With plugin "CS" and key "a" the path ends in "/a"
    // under the root path for "CS". Only the added notice is sent from here; a re-key sends none
    // for the old path.
    void setKey(const QString& key) override
    {
        ElementBox::setKey(key);
        const auto space = ControlSurfaceView::oscQuerySpace();
        if (node_) {
            // Done before the checks below, so a key set to null also takes the old node out of
            // the space.
            space->setNode(nullptr, node_->fullName());
            node_.reset();
        }
        const auto owner = cs_.lock();
        if (key.isNull() || !owner || !oscqEnabled_)
            return;
        node_ = space->findNodeForAddress(ControlSurfaceView::oscQueryRootPath(owner->pluginName()) + "/" + key, true);
        if (send_)
            ControlSurfaceView::oscQueryServer().sendPathAddedToClients(node_->fullName());
    }
    void prepareToBeDeleted() override
    {
        // The notice goes out while the node can still give its full name. The reset below makes a
        // second call find no node, so it neither announces nor removes again.
        if (node_ && send_)
            ControlSurfaceView::oscQueryServer().sendPathRemovedToClients(node_->fullName());
        if (node_)
            ControlSurfaceView::oscQuerySpace()->setNode(nullptr, node_->fullName());
        node_.reset();
        ElementBox::prepareToBeDeleted();
    }
    QVariantMap createSnapshot() const override
    {
        QVariantMap s = ElementBox::createSnapshot();
        s.insert(QStringLiteral("val"), value);
        return s;
    }
    void loadSnapshot(const QVariantMap& s) override
    {
        ElementBox::loadSnapshot(s);
        // The present value is the fallback, so a snapshot without "val" leaves the number as it
        // was.
        value = s.value(QStringLiteral("val"), value).toDouble();
    }

    double value = 0;
    // Set by the factory's maker and read by its matcher; an item made directly with create() has
    // none.
    QString kindTag;
    std::shared_ptr<OSCMessage> last;

private:
    FakeItem() : ElementBox(QRectF(0, 0, 80, 30)) {}
    std::weak_ptr<ControlSurfaceItemOwner> cs_;
    bool oscqEnabled_ = false;
    bool send_ = false;
    OSCNode::Ptr node_;
};

// The lambdas keep the pointer to each tag, not a copy of its text, so the strings must live as
// long as the registration. String literals do.
inline void registerCSFakeKinds(std::initializer_list<const char*> tags)
{
    for (const char* tag : tags)
        CSItemFactory::registerKind(
            QString::fromLatin1(tag), 17,
            [tag] {
                auto made = FakeItem::create();
                made->kindTag = QString::fromLatin1(tag);
                return std::shared_ptr<UIBuilderItem>(made);
            },
            [tag](const UIBuilderItem& item) {
                // One fake class for every kind: the item carries its tag.
                const auto* fake = dynamic_cast<const FakeItem*>(&item);
                // An item of another class makes the cast give null and so does not match. Two
                // fakes made under "A" and "B" share a class and differ here by tag alone.
                return fake && fake->kindTag == QLatin1String(tag);
            });
}

// Goes through all the tags the factory lists, not just those of registerCSFakeKinds, so any other
// registered kind is removed too.
inline void unregisterCSFakeKinds()
{
    for (const QString& tag : CSItemFactory::registeredTags())
        CSItemFactory::unregisterKind(tag);
}
