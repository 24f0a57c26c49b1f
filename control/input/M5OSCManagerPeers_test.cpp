// The manager against real OSC peers on loopback: liblo's oscsend into an input port, an output
// port into liblo's oscdump.
#include "control/input/M5OSCManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/tests/OSCTestSupport.h"
#include "platform/testing/PLChildProcess.h"
#include "platform/testing/PLWaitFor.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A missing program only records a non-fatal failure here and yields an empty path. A helper that
// returns a value cannot use ASSERT, so the callers assert on the path themselves before they
// start anything.
QString tool(const char* name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    EXPECT_FALSE(path.isEmpty()) << name << " is missing: install liblo-tools";
    return path;
}

class M5OSCManagerPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath("Defaults.plist"));
        manager = M5OSCManager::create(space, defaults.get());
    }
    void TearDown() override { manager->prepareToBeDeleted(); }

    QTemporaryDir dir;
    // Declared before the manager and so destroyed after it: the manager keeps only a plain
    // pointer to this store.
    std::unique_ptr<UserDefaults> defaults;
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
    M5OSCManager::Ptr manager;
};

TEST_F(M5OSCManagerPeers, OscsendReachesItsNodeUnderOSC)
{
    const QString oscsend = tool("oscsend");
    ASSERT_FALSE(oscsend.isEmpty());
    // Port 0 lets the system choose a free port; the number it chose is read back through port()
    // for the sender's arguments.
    const OSCInPort::Ptr in = manager->createNewInputForPort(0);
    ASSERT_NE(in, nullptr);
    const QStringList args{"127.0.0.1", QString::number(in->port()), "/some/addr", "f", "0.5"};
    ASSERT_EQ(PLChildProcess::execute(oscsend, args), 0);
    OSCNode::Ptr node;
    // The message comes in on the input's own thread, so the test polls. The node can exist a
    // moment before its value arrives, hence both are awaited.
    ASSERT_TRUE(PLWaitFor([&] { return (node = space->findNodeForAddress("/OSC/some/addr")) && node->lastReceivedValue(); }));
    EXPECT_EQ(node->lastReceivedValue()->type(), OSCValFloat);
    EXPECT_FLOAT_EQ(node->lastReceivedValue()->floatValue(), 0.5f);
    EXPECT_EQ(node->lastReceivedMessage()->txAddress(), 0x7f000001u) << "the sender is known, for echoes";
}

TEST_F(M5OSCManagerPeers, OutputReachesOscdump)
{
    const QString oscdump = tool("oscdump");
    ASSERT_FALSE(oscdump.isEmpty());
    const std::uint16_t port = freeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    PLChildProcess dump;
    ASSERT_TRUE(dump.start(oscdump, {"-L", QString::number(port)}));
    const OSCOutPort::Ptr out = manager->createNewOutputToAddress("127.0.0.1", port, "dump");
    ASSERT_NE(out, nullptr);

    auto msg = OSCMessage::createWithAddress("/mirx/out");
    msg->addInt(42);
    msg->addFloat(0.25f);
    msg->addString("hi there");
    // oscdump says nothing when it is ready: send until a line comes back.
    QString text;
    // UDP drops what is sent before oscdump has bound its port, so each round sends again and
    // reads for up to 50 ms. The text is accumulated, because a read may end in the middle of a
    // line.
    const bool arrived = PLWaitFor(
        [&] {
            out->sendThisMessage(msg);
            dump.waitForReadyRead(50);
            text += QString::fromUtf8(dump.readAllStandardOutput());
            return text.contains('\n');
        },
        std::chrono::seconds(20));
    dump.kill();
    dump.waitForFinished();
    ASSERT_TRUE(arrived) << qPrintable(QString::fromUtf8(dump.readAllStandardError()));

    // "<time tag> /mirx/out ifs 42 0.250000 "hi there""
    const QString line = text.section('\n', 0, 0);
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    // Five words reach up to the float. The quoted string is split at its space into two more,
    // which is why it is checked on the whole line below.
    ASSERT_GE(words.size(), 5) << qPrintable(line);
    EXPECT_EQ(words[1], "/mirx/out");
    EXPECT_EQ(words[2], "ifs");
    EXPECT_EQ(words[3], "42");
    EXPECT_DOUBLE_EQ(words[4].toDouble(), 0.25);
    EXPECT_TRUE(line.endsWith("\"hi there\"")) << qPrintable(line);
}

} // namespace
