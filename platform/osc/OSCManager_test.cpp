/*
 * Tests the manager with real port objects: how it announces list changes, names ports, restores
 * them from snapshots, routes messages and tears down. Managers are held by shared_ptr, as the
 * weak delegate link from their inputs requires. The notification centre and the main address
 * space are shared by the whole process, so the test that adds a node there removes it again. The
 * host address check relies on the run being set to a loopback-only network.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCManager.h"
#include "platform/osc/OSCPacket.h"
#include "tests/OSCTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Posts arrive on the thread that changes the list, so the handler takes a lock before recording.
class NotificationLog {
public:
    NotificationLog()
    {
        for (const char* n : {"OSCOutPortsAboutToChangeNotification", "OSCOutPortsChangedNotification"})
            tokens.emplace_back(NotificationCenter::defaultCenter().addObserver(n, nullptr, [this](const PLNotification& p) {
                std::lock_guard g(lock);
                names.append(p.name);
                objects.append(p.object);
            }));
    }
    // Empties names, so each check sees the posts since the last take alone; objects is kept and
    // still begins with the very first sender.
    QStringList take()
    {
        std::lock_guard g(lock);
        QStringList out;
        out.swap(names);
        return out;
    }
    std::vector<PLObserverToken> tokens;
    std::mutex lock;
    QStringList names;
    QList<const void*> objects;
};

// Compared as a whole list: a missing, doubled or swapped post fails the check.
const QStringList kAround = {"OSCOutPortsAboutToChangeNotification", "OSCOutPortsChangedNotification"};

TEST(OSCManager, OutputChangesAreAnnouncedAroundTheChange)
{
    auto manager = std::make_shared<OSCManager>();
    NotificationLog log;
    const OSCOutPort::Ptr a = manager->createNewOutputToAddress("127.0.0.1", 5000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(log.take(), kAround);
    EXPECT_EQ(log.objects.first(), manager.get());
    const OSCOutPort::Ptr b = manager->createNewOutput();
    EXPECT_EQ(log.take(), kAround);
    EXPECT_EQ(manager->outPortLabelArray(), QStringList({"OSC Output", "OSC Output 2"}));

    EXPECT_EQ(manager->findOutputWithLabel("OSC Output 2"), b);
    EXPECT_EQ(manager->findOutputWithAddress("localhost", 5000), a);
    EXPECT_EQ(manager->findOutputWithAddress("127.0.0.1", 5001), nullptr);
    EXPECT_EQ(manager->findOutputWithRawAddress(0x7f000001, OSCManager::kDefaultPort), b);
    EXPECT_EQ(manager->findOutputWithRawAddress(0x7f000001), a);

    manager->removeOutput(a);
    EXPECT_EQ(log.take(), kAround);
    EXPECT_TRUE(a->deleted());
    manager->deleteAllOutputs();
    EXPECT_EQ(log.take(), kAround);
    EXPECT_EQ(manager->outPortArray().lockCount(), 0);
}

TEST(OSCManager, LabelsAreUniqueAcrossInputsAndOutputs)
{
    auto manager = std::make_shared<OSCManager>();
    manager->setInPortLabelBase("Mirx6");
    EXPECT_EQ(manager->getUniqueInputLabel(), "Mirx6");
    ASSERT_NE(manager->createNewInputForPort(0), nullptr);
    EXPECT_EQ(manager->getUniqueInputLabel(), "Mirx6 2");
    // The explicit label takes the name the next input would have had, so the search must move on
    // to 3.
    manager->createNewOutputToAddress("127.0.0.1", 5000, "Mirx6 2");
    EXPECT_EQ(manager->getUniqueInputLabel(), "Mirx6 3") << "an output's label is taken too";
}

TEST(OSCManager, SnapshotsRecreatePortsAndBadEntriesAreSkipped)
{
    auto manager = std::make_shared<OSCManager>();
    const OSCInPort::Ptr in = manager->createNewInputForPort(0, "stage");
    ASSERT_NE(in, nullptr);
    const OSCOutPort::Ptr out = manager->createNewOutputToAddress("127.0.0.1", 6000, "desk");
    const QVariantMap inSnap = in->createSnapshot();
    const QVariantMap outSnap = out->createSnapshot();
    // The snapshots are taken first, and the old input is torn down before its copy is made, since
    // the copy opens the same port number.
    manager->deleteAllInputs();
    manager->deleteAllOutputs();
    EXPECT_TRUE(in->deleted());

    const OSCInPort::Ptr in2 = manager->createNewInputFromSnapshot(inSnap);
    ASSERT_NE(in2, nullptr);
    EXPECT_EQ(in2->portLabel(), "stage");
    EXPECT_EQ(in2->port(), inSnap.value("port").toInt());
    const OSCOutPort::Ptr out2 = manager->createNewOutputFromSnapshot(outSnap);
    ASSERT_NE(out2, nullptr);
    EXPECT_EQ(out2->createSnapshot(), outSnap);

    // Each entry is refused by portFrom for another reason: no value, no conversion, above 65535,
    // below 0, and 1.5 differing from its whole part 1.
    const QVariantMap bad[] = {
        {},
        {{"port", "not a number"}},
        {{"port", 70000}},
        {{"port", -1}},
        {{"port", 1.5}},
    };
    for (const QVariantMap& s : bad) {
        EXPECT_EQ(manager->createNewInputFromSnapshot(s), nullptr);
        EXPECT_EQ(manager->createNewOutputFromSnapshot(s), nullptr);
    }
    // The port is valid here, so the refusal comes from the address being a number rather than a
    // string.
    EXPECT_EQ(manager->createNewOutputFromSnapshot({{"port", 5}, {"addressString", 12}}), nullptr);
    EXPECT_EQ(manager->inPortArray().lockCount(), 1);
    EXPECT_EQ(manager->outPortArray().lockCount(), 1);
}

TEST(OSCManager, InputsFeedTheManagerWhichFeedsTheMainAddressSpace)
{
    auto manager = std::make_shared<OSCManager>();
    const OSCInPort::Ptr in = manager->createNewInput();
    ASSERT_NE(in, nullptr);
    // Another program may hold 1234, so only the lower bound is certain.
    EXPECT_GE(in->port(), OSCManager::kDefaultPort);
    EXPECT_TRUE(in->isRunning());
    EXPECT_EQ(in->delegate(), manager);

    auto d = std::make_shared<RecordingDelegate>();
    // The delegate is in place before the send, as the message is dispatched on the input's thread
    // and would otherwise find no listener.
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/manager/test", true)->addDelegate(d);
    const OSCOutPort::Ptr out = manager->createNewOutputToAddress("127.0.0.1", in->port());
    const OSCMessage::Ptr m = OSCMessage::createWithAddress("/manager/test");
    m->addDouble(0.5);
    ASSERT_TRUE(out->sendThisMessage(m));
    ASSERT_TRUE(d->waitFor('m', 1));
    EXPECT_DOUBLE_EQ(d->events().first().msg->calculateDoubleValue(), 0.5);
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/manager");
}

// A subclass picks its own port kinds.
class TaggedInPort : public OSCInPort {
public:
    using OSCInPort::OSCInPort;
};
class TaggedManager : public OSCManager {
public:
    InPortFactory inPortClass() const override
    {
        return [](std::uint16_t port, const QString& label) { return OSCInPort::createPortOfClass<TaggedInPort>(port, label); };
    }
};

TEST(OSCManager, SubclassesChooseThePortKinds)
{
    auto manager = std::make_shared<TaggedManager>();
    const OSCInPort::Ptr in = manager->createNewInputForPort(0);
    ASSERT_NE(in, nullptr);
    // The cast yields nullptr for a plain OSCInPort, so this proves that the overridden factory
    // was used.
    EXPECT_NE(dynamic_cast<TaggedInPort*>(in.get()), nullptr);
}

TEST(OSCManager, LoopbackOnlyHostAndNoZeroConf)
{
    PLLogCapture log;
    auto manager = std::make_shared<OSCManager>();
    EXPECT_EQ(OSCManager::hostIPv4Addresses(), QStringList({"127.0.0.1"}));
    ASSERT_NE(manager->zeroConfManager(), nullptr);
    EXPECT_EQ(manager->zeroConfManager()->serviceType(), "_osc._udp");
    EXPECT_EQ(manager->zeroConfManager()->oscManager(), manager.get());
    EXPECT_FALSE(manager->zeroConfManager()->isBrowsing());
    // A running input is not advertised and a new zero-conf manager browses nothing; said once per
    // run (this may not be the run's first zero-conf use).
    const OSCInPort::Ptr in = manager->createNewInputForPort(0);
    ASSERT_NE(in, nullptr);
    in->start();
    // Installing a manager calls startBrowsing, which must leave it idle on this network.
    manager->setZeroConfManager(std::make_unique<OSCZeroConfManager>(manager.get(), kOSCZeroConfServiceType));
    EXPECT_FALSE(manager->zeroConfManager()->isBrowsing());
    const int said = log.count("zero-conf: off on a loopback-only network; OSC outputs are made by hand");
    EXPECT_LE(said, 1);
    auto second = std::make_shared<OSCManager>();
    second->setZeroConfManager(std::make_unique<OSCZeroConfManager>(second.get(), kOSCZeroConfServiceType));
    // Compared with said, not with 1: an earlier test may already have used up the one message,
    // leaving 0 here.
    EXPECT_EQ(log.count("zero-conf"), said);
    second->prepareToBeDeleted();

    manager->prepareToBeDeleted();
    // The deleted_ flag is checked before a factory is called, so no port opens after teardown.
    EXPECT_EQ(manager->createNewInput(), nullptr);
    EXPECT_EQ(manager->createNewOutput(), nullptr);
}

} // namespace
