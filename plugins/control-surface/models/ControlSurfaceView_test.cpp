#include "plugins/control-surface/models/CSItemFactory.h"
#include "plugins/control-surface/models/CSWholeWords.h"
#include "plugins/control-surface/models/ControlSurfaceView.h"

#include "control/input/DIZAZQueryServer.h"
#include "platform/foundation/PLSeam.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// Notices and listener pushes as the OSCQuery clients would get them.
class RecordingServer : public DIZAZQueryServer {
public:
    RecordingServer() : DIZAZQueryServer(QStringLiteral("test")) {}
    void sendPathAddedToClients(const QString& path) override { notices << "added " + path; }
    void sendPathChangedToClients(const QString& path) override { notices << "changed " + path; }
    void sendPathRenamedToClients(const QString& from, const QString& to) override { notices << "renamed " + from + " " + to; }
    void sendPathRemovedToClients(const QString& path) override { notices << "removed " + path; }
    bool isAnyClientListeningToOSCAddress(const QString& address) const override { return listening.contains(address); }
    void sendOSCPacketDataToClientsListeningToOSCAddress(const QByteArray& packet, const QString& address) override
    {
        (void)packet;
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

// A control-surface item with one number: its OSCQuery node follows its key, and it announces its
// node only while armed.
class FakeItem : public ElementBox, public ControlSurfaceItem {
public:
    static std::shared_ptr<FakeItem> create()
    {
        std::shared_ptr<FakeItem> item(new FakeItem);
        item->generalInit();
        return item;
    }
    void setCs(const std::shared_ptr<ControlSurfaceItemOwner>& cs) override { cs_ = cs; }
    std::shared_ptr<ControlSurfaceItemOwner> cs() const override { return cs_.lock(); }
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
        if (!node_)
            return nullptr;
        auto m = OSCMessage::createWithAddress(node_->fullName());
        m->addFloat(float(value));
        return m;
    }
    void uninspectKind() override {}

    void setKey(const QString& key) override
    {
        ElementBox::setKey(key);
        const auto space = ControlSurfaceView::oscQuerySpace();
        if (node_) {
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
        value = s.value(QStringLiteral("val"), value).toDouble();
    }

    double value = 0;
    QString kindTag;
    std::shared_ptr<OSCMessage> last;

private:
    FakeItem() : ElementBox(QRectF(0, 0, 80, 30)) {}
    std::weak_ptr<ControlSurfaceItemOwner> cs_;
    bool oscqEnabled_ = false;
    bool send_ = false;
    OSCNode::Ptr node_;
};

class ControlSurfaceViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ControlSurfaceView::setOSCQueryServer(&server);
        ControlSurfaceView::setOSCQuerySpace(space);
        for (const char* tag : {"Slider", "Button", "StringElement"})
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
                    return fake && fake->kindTag == QLatin1String(tag);
                });
        owner->oscq = true;
        view = ControlSurfaceView::create();
        view->setControlSurface(owner);
        // Expressions as plain texts by key.
        CSExpressionHooks hooks;
        hooks.keys = [this] { return exprs.keys(); };
        hooks.applyVariableRename = [this](const QString& from, const QString& to) {
            for (auto it = exprs.begin(); it != exprs.end(); ++it)
                it.value() = csReplacingWholeWord(it.value(), from, to);
        };
        view->setExpressionHooks(hooks);
        UIBuilderSeams::undoManager.set([this] { return &undo; });
        PLPasteboard::_resetClassForTesting();
    }
    void TearDown() override
    {
        view->prepareToBeDeleted();
        UIBuilderSeams::undoManager.reset();
        ControlSurfaceView::setOSCQueryServer(nullptr);
        ControlSurfaceView::setOSCQuerySpace(nullptr);
        for (const QString& tag : CSItemFactory::registeredTags())
            CSItemFactory::unregisterKind(tag);
    }
    std::shared_ptr<FakeItem> item(const QString& key) const { return std::dynamic_pointer_cast<FakeItem>(view->elementForKey(key)); }

    RecordingServer server;
    std::shared_ptr<OSCAddressSpace> space = OSCAddressSpace::createWithName();
    std::shared_ptr<FakeOwner> owner = std::make_shared<FakeOwner>();
    ControlSurfaceView::Ptr view;
    QMap<QString, QString> exprs;
    PLUndoManager undo;
};

} // namespace

TEST_F(ControlSurfaceViewTest, LayoutLoadTakesOnlyWhatMakesSense)
{
    struct Case {
        const char* json;
        QStringList keys;   // the items made, in order
        QStringList tags;
    };
    const Case cases[] = {
        // "Knob" is no tag; the third tag has no key.
        {R"({"classArray":["Slider","Knob","Button"],"keyArray":["a","b"]})", {"a"}, {"Slider"}},
        // The same key twice makes one item; a non-string entry makes nothing.
        {R"({"classArray":["Slider","Button",7],"keyArray":["a","a","c"]})", {"a"}, {"Slider"}},
        // Not arrays: an empty panel.
        {R"({"classArray":"Slider","keyArray":["a"]})", {}, {}},
        {R"({"keyArray":["a"]})", {}, {}},
        // The builder's own snapshot keys are never item keys.
        {R"({"classArray":["Slider","Button"],"keyArray":["PLGridMode","PLGridSize"]})", {"PLGridMode_2", "PLGridSize_2"},
         {"Slider", "Button"}},
    };
    for (const Case& c : cases) {
        view->createSliderForKey(QStringLiteral("old"));
        view->loadLocalPresetSnapshot(QJsonDocument::fromJson(c.json).toVariant().toMap());
        EXPECT_EQ(view->itemKeyArray(), c.keys) << c.json;
        const QVariantMap saved = view->createLocalPresetSnapshot();
        EXPECT_EQ(saved.value("classArray").toStringList(), c.tags) << c.json;
        EXPECT_TRUE(saved.contains("exprSnapArray") && saved.contains("exprKeyArray"));
    }
}

TEST_F(ControlSurfaceViewTest, LayoutRoundTripsValuesAndAnnouncesOnlyTheRoot)
{
    auto a = std::dynamic_pointer_cast<FakeItem>(view->createSliderForKey("a"));
    ASSERT_TRUE(a);
    a->value = 0.25;
    ASSERT_TRUE(view->createButtonForKey("b"));
    const QVariantMap layout = view->createLocalPresetSnapshot();
    // A JSON file carries it as well.
    const QVariantMap viaJson = QJsonDocument::fromVariant(layout).toVariant().toMap();
    server.notices.clear();
    view->loadLocalPresetSnapshot(viaJson);
    EXPECT_EQ(view->itemKeyArray(), (QStringList{"a", "b"}));
    EXPECT_DOUBLE_EQ(item("a")->value, 0.25);
    EXPECT_EQ(item("b")->kindTag, "Button");
    // Disarmed before the teardown, armed only after the load: one notice for the root.
    EXPECT_EQ(server.notices, QStringList{"changed /OSCQUERY/CS"});
    EXPECT_TRUE(item("a")->sendOSCQChanges());
    EXPECT_EQ(space->findNodeForAddress("/OSCQUERY/CS/a")->fullName(), "/OSCQUERY/CS/a");
}

TEST_F(ControlSurfaceViewTest, LayoutLoadCapsTheEntries)
{
    QVariantList tags, keys;
    for (int i = 0; i < 1100; ++i) {
        tags << "Slider";
        keys << QStringLiteral("k%1").arg(i);
    }
    view->loadLocalPresetSnapshot({{"classArray", tags}, {"keyArray", keys}});
    EXPECT_EQ(view->itemCount(), 1024);
}

TEST_F(ControlSurfaceViewTest, KeysAreUniqueAcrossItemsAndExpressions)
{
    view->createSliderForKey("fader");
    view->createSliderForKey("fader_2");
    exprs.insert("out", "fader*2");
    EXPECT_EQ(view->uniqueKeyForBaseString("fader"), "fader_3");
    EXPECT_EQ(view->uniqueKeyForBaseString("fader_2"), "fader_2_2");
    EXPECT_EQ(view->uniqueKeyForBaseString("out"), "out_2");
    EXPECT_EQ(view->uniqueKeyForBaseString("free"), "free");
    EXPECT_FALSE(view->createSliderForKey("out"));
    EXPECT_FALSE(view->createItemWithClassTag("Knob", "k"));
    EXPECT_FALSE(view->createItemWithClassTag({}, "k"));
    view->prepareToBeDeleted();
    EXPECT_TRUE(view->isKeyUnique("fader"));
    EXPECT_TRUE(view->uniqueKeyForBaseString("fader").isNull());
    EXPECT_FALSE(view->createSliderForKey("new"));
}

TEST(CSWholeWords, RenamesOnlyWholeNames)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"fader*2 + fader2 + my_fader", "level*2 + fader2 + my_fader"},
        {"fader", "level"},
        {"(fader)+ffader+fader_x+fader", "(level)+ffader+fader_x+level"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csReplacingWholeWord(c.text, "fader", "level"), QString::fromLatin1(c.expected)) << c.text;
}

TEST_F(ControlSurfaceViewTest, RenameCarriesIntoExpressionsAndUndoes)
{
    view->createSliderForKey("fader");
    exprs.insert("out", "fader*2 + fader2 + my_fader");
    EXPECT_FALSE(view->renameItemWithKey("fader", "out"));   // an expression has it
    EXPECT_FALSE(view->renameItemWithKey("none", "x"));
    ASSERT_TRUE(view->renameItemWithKey("fader", "level"));
    view->registerUndoForRenamedItemKey("fader", "level");
    EXPECT_EQ(exprs.value("out"), "level*2 + fader2 + my_fader");
    EXPECT_EQ(item("level")->title(), "level");
    EXPECT_EQ(view->itemKeyArray(), QStringList{"level"});
    EXPECT_TRUE(space->findNodeForAddress("/OSCQUERY/CS/level"));
    EXPECT_FALSE(space->findNodeForAddress("/OSCQUERY/CS/fader"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(view->itemKeyArray(), QStringList{"fader"});
    EXPECT_EQ(exprs.value("out"), "fader*2 + fader2 + my_fader");
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(view->itemKeyArray(), QStringList{"level"});
}

TEST_F(ControlSurfaceViewTest, DuplicateMakesANewKeyAndOneUndoRemovesIt)
{
    auto a = std::dynamic_pointer_cast<FakeItem>(view->createSliderForKey("a"));
    a->value = 0.75;
    view->setSelectedGridItem(a);
    server.notices.clear();
    view->_ctxMenuDupBox();
    ASSERT_EQ(view->itemKeyArray(), (QStringList{"a", "a_2"}));
    EXPECT_DOUBLE_EQ(item("a_2")->value, 0.75);
    EXPECT_EQ(view->_keysOfSelectedItems(), QStringList{"a_2"});
    EXPECT_EQ(undo.undoActionName(), "Add UI Item");
    // Pasted items are armed: their node is announced.
    EXPECT_EQ(server.notices, QStringList{"added /OSCQUERY/CS/a_2"});
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(view->itemKeyArray(), QStringList{"a"});
    // Redo brings it back with its tag and value.
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(item("a_2")->kindTag, "Slider");
    EXPECT_DOUBLE_EQ(item("a_2")->value, 0.75);
}

TEST_F(ControlSurfaceViewTest, PasteIgnoresAForeignEntry)
{
    PLPasteboard::storeObject(QVariantMap{{"classArray", QVariantList{"Slider"}}}, "ControlSurfaceView", "copypasta");
    view->_ctxMenuPaste();
    PLPasteboard::storeObject(QStringLiteral("junk"), "ControlSurfaceView", "copypasta");
    view->_ctxMenuPaste();
    EXPECT_EQ(view->itemCount(), 0);
    EXPECT_TRUE(undo.undoActionName().isEmpty());
}

TEST_F(ControlSurfaceViewTest, ValueChangeQueuesAndGoesToOSCQuery)
{
    auto s = std::dynamic_pointer_cast<FakeItem>(view->createSliderForKey("s"));
    s->value = 0.5;
    server.listening << "/OSCQUERY/CS/s";
    view->csItemUsed(s);
    EXPECT_TRUE(view->triggeredItems().contains("s"));
    EXPECT_EQ(server.pushed, QStringList{"/OSCQUERY/CS/s"});
    ASSERT_TRUE(s->last);
    EXPECT_EQ(s->last->address(), "/OSCQUERY/CS/s");
    // The node got that very message.
    EXPECT_EQ(space->findNodeForAddress("/OSCQUERY/CS/s")->lastReceivedMessage(), s->last);

    // OSCQuery off: still queued for the pass, nothing sent.
    owner->oscq = false;
    view->takeTriggeredItems();
    server.pushed.clear();
    s->last.reset();
    view->csItemUsed(s);
    EXPECT_TRUE(view->triggeredItems().contains("s"));
    EXPECT_TRUE(server.pushed.isEmpty());
    EXPECT_FALSE(s->last);
}
