/*
 * Runs ControlInputLaunch on test managers with set-ups written to the defaults, and checks the
 * ports, servers and sockets that come of it. A test writes its keys, builds a launch, calls
 * loadPreferences, looks at the managers and shuts them down, stopDMX ahead of closeForExit where
 * it calls both. The standard store and the OSCQuery switch are shared by the whole process, so
 * the fixture and the case loops put them back to a known state.
 */
#include "shell/ControlInputLaunch.h"

#include "shell/tests/ShellTestSupport.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

UserDefaults& standard() { return UserDefaults::standardUserDefaults(); }

// What clear() removes. A test that writes another key to the standard store has to add it here,
// or the value stays behind for the tests that follow.
const QStringList kKeys = {QStringLiteral("OSCInPortSnapshotArray2"), QStringLiteral("OSCInPortSnapshotArray"),
                           QStringLiteral("OSCOutPortArray"), QStringLiteral("oscqEnabled"),
                           QStringLiteral("dmxManager"), QStringLiteral("preferredArtNetInterface")};

class ControlInputLaunchTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override
    {
        // The switch is static, so it outlives a test's managers; turned off here, it is not
        // carried into the next test.
        M5OSCManager::setOSCQueryServerEnabled(false);
        clear();
    }
    static void clear()
    {
        for (const QString& k : kKeys)
            standard().removeObjectForKey(k);
    }
    static QStringList labels(M5OSCManager& osc)
    {
        QStringList out;
        for (const auto& p : osc.inPortArray().lockCreateArrayCopy())
            out << p->portLabel();
        return out;
    }
};

} // namespace

TEST_F(ControlInputLaunchTest, OSCInputsComeFromEachDefaultsForm)
{
    const QString host = QSysInfo::machineHostName();
    const QVariantMap main{{QStringLiteral("portLabel"), QStringLiteral("Main")}, {QStringLiteral("port"), 0}};
    struct Case {
        const char* name;
        QVariant current;   // "OSCInPortSnapshotArray2"
        QVariant older;     // "OSCInPortSnapshotArray"
        int inputs;
        QStringList someLabels;   // labels that must be among the inputs'
    };
    // An invalid QVariant leaves its key unset, while QVariantList{} is stored as an empty list.
    // In the second case the map and the bare number 0 each give an input, hence 2; of "0", true
    // and the map only the map counts, hence 1.
    const Case cases[] = {
        {"nothing stored: one default input", {}, {}, 1, {}},
        {"the current form: a snapshot and a port number", QVariantList{main, 0}, {}, 2, {QStringLiteral("Main")}},
        {"the current form wins over the older", QVariantList{main}, QVariantList{main, main}, 1, {QStringLiteral("Main")}},
        {"the older form: labels get the computer's name", {}, QVariantList{main}, 1, {host + QStringLiteral(" Main")}},
        {"entries of other kinds are skipped", QVariantList{QStringLiteral("0"), true, main}, {}, 1, {QStringLiteral("Main")}},
        {"an empty list still leaves one input", QVariantList{}, {}, 1, {}},
        {"not a list: as if nothing were stored", QStringLiteral("0"), {}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp ran once for the whole table, so a key set by the case before would still be
        // there.
        clear();
        if (c.current.isValid())
            standard().setObject(c.current, QStringLiteral("OSCInPortSnapshotArray2"));
        if (c.older.isValid())
            standard().setObject(c.older, QStringLiteral("OSCInPortSnapshotArray"));
        ControlInputLaunch launch(shelltest::testManagers());
        launch.loadPreferences();
        M5OSCManager& osc = *launch.managers().osc;
        EXPECT_EQ(osc.inPortArray().lockCount(), c.inputs) << qPrintable(labels(osc).join(", "));
        for (const QString& l : c.someLabels)
            EXPECT_TRUE(labels(osc).contains(l)) << qPrintable(l) << " in " << qPrintable(labels(osc).join(", "));
        for (const auto& p : osc.inPortArray().lockCreateArrayCopy())
            EXPECT_TRUE(p->isRunning()) << "every loaded input listens";
        launch.closeForExit();
        EXPECT_EQ(osc.inPortArray().lockCount(), 0) << "the ports close with the process";
    }
}

TEST_F(ControlInputLaunchTest, TheOSCQueryServerFollowsItsSetting)
{
    // Of these values only a stored false turns the server off: with none, or with the string
    // "no", which is not a boolean, it runs.
    const struct {
        QVariant stored;
        bool running;
    } cases[] = {{QVariant(), true}, {QVariant(true), true}, {QVariant(false), false}, {QVariant(QStringLiteral("no")), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.stored.toString()));
        // Starts from the opposite of what is expected, so the check passes only if
        // loadPreferences really set the switch.
        M5OSCManager::setOSCQueryServerEnabled(!c.running);
        if (c.stored.isValid())
            standard().setObject(c.stored, QStringLiteral("oscqEnabled"));
        else
            standard().removeObjectForKey(QStringLiteral("oscqEnabled"));
        ControlInputLaunch launch(shelltest::testManagers());
        launch.loadPreferences();
        EXPECT_EQ(M5OSCManager::oscQueryServerEnabled(), c.running);
        ASSERT_TRUE(M5OSCManager::oscQueryInPort());
        EXPECT_GE(M5OSCManager::oscQueryInPort()->port(), M5OSCManager::kOSCQueryInPortFirst);
        // Closed as at quit: no manager of this case runs on into the next.
        launch.stopDMX();
        launch.closeForExit();
    }
}

TEST_F(ControlInputLaunchTest, DMXPortsComeFromTheDefaultsOrAFirstLaunchSetUp)
{
    {
        SCOPED_TRACE("first launch: the default inputs, stored");
        // A store of its own: every save keeps a registered copy in the standard one, which no
        // removal clears, so after another launch of the program it never looks unset again.
        QTemporaryDir dir;
        // Declared ahead of launch, which holds a plain pointer to it: locals go in reverse order,
        // so the launch is destroyed before its store, and the store before its folder.
        UserDefaults firstLaunch(dir.filePath(QStringLiteral("Defaults.plist")));
        ControlInputManagers managers = shelltest::testManagers();
        managers.defaults = &firstLaunch;
        ControlInputLaunch launch(managers);
        launch.loadPreferences();
        const auto& dmx = launch.managers().dmx;
        EXPECT_EQ(dmx->dedicatedInputs().lockCount(), ControlInputLaunch::kFirstLaunchDMXInputs);
        EXPECT_EQ(dmx->dedicatedOutputs().lockCount(), ControlInputLaunch::kFirstLaunchDMXOutputs);
        EXPECT_EQ(dmx->status(), PLLightingManager::StatusRunning) << "Art-Net runs on \"Automatic\" when unset";
        // Read from the standard store although the launch saves to firstLaunch: this is the
        // registered copy a save leaves there.
        const QVariantMap stored = standard().objectForKey(QStringLiteral("dmxManager")).toMap();
        EXPECT_EQ(stored.value(QStringLiteral("dedicatedInputs")).toList().size(), ControlInputLaunch::kFirstLaunchDMXInputs);
        launch.stopDMX();
        EXPECT_EQ(dmx->dedicatedInputs().lockCount(), 0);
        EXPECT_EQ(dmx->ports().lockCount(), 0);
        EXPECT_EQ(dmx->status(), PLLightingManager::StatusStopped);
    }
    {
        SCOPED_TRACE("a stored set-up, loaded on its own thread");
        // One map serves for two inputs and an output; equal entries are not merged, so two inputs
        // are expected.
        const QVariantMap in{{QStringLiteral("subNet"), 0}, {QStringLiteral("universe"), 7}};
        standard().setObject(QVariantMap{{QStringLiteral("dedicatedInputs"), QVariantList{in, in}},
                                         {QStringLiteral("dedicatedOutputs"), QVariantList{in}}},
                             QStringLiteral("dmxManager"));
        standard().setObject(QStringLiteral("Disabled"), QStringLiteral("preferredArtNetInterface"));
        ControlInputLaunch launch(shelltest::testManagers());
        launch.loadPreferences();
        const auto& dmx = launch.managers().dmx;
        // The load thread may be anywhere in its work when loadPreferences returns, so the wait is
        // for both lists to reach their full size.
        EXPECT_TRUE(PLWaitFor([&] { return dmx->dedicatedInputs().lockCount() == 2 && dmx->dedicatedOutputs().lockCount() == 1; }));
        EXPECT_EQ(dmx->dedicatedInputs().lockCreateArrayCopy().last()->portIndex(), 2);
        EXPECT_NE(dmx->status(), PLLightingManager::StatusRunning) << "\"Disabled\" keeps Art-Net off";
        launch.stopDMX();
        EXPECT_EQ(dmx->ports().lockCount(), 0);
    }
}

namespace {

// The local addresses of this process's own IPv4 and IPv6 sockets, from /proc.
QStringList ownSocketAddresses()
{
    // Inode numbers tie the two halves together: the descriptors tell which sockets are this
    // process's, and the tables below, which list those of the whole network namespace, tell where
    // each is bound.
    QSet<QString> inodes;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed: Qt counts a link whose target does not exist, as with a socket, as a
    // system entry and would leave it out.
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        // A socket's link names no file, so it is read as it is.
        char buf[64] = {};
        const QByteArray path = fds.filePath(fd).toLocal8Bit();
        // readlink adds no terminator and returns the length, or -1 when the descriptor has been
        // closed since the listing; the text is then empty and is skipped.
        const ssize_t n = ::readlink(path.constData(), buf, sizeof buf - 1);
        const QString text = n > 0 ? QString::fromLatin1(buf, int(n)) : QString();
        // "socket:[12345]" has 14 characters: mid(8, 14 - 9) drops the 8 in front and the closing
        // bracket and leaves "12345".
        if (text.startsWith(QLatin1String("socket:[")))
            inodes.insert(text.mid(8, text.size() - 9));
    }
    QStringList out;
    for (const char* table : {"/proc/self/net/udp", "/proc/self/net/tcp", "/proc/self/net/udp6", "/proc/self/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.readLine();   // the header
        while (!f.atEnd()) {
            // The columns are padded with runs of spaces, so empty parts are dropped; part 1 is
            // then the local address and part 9 the inode. An entry comes out as "tcp
            // 0100007F:1F90".
            const QStringList cols = QString::fromLatin1(f.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (cols.size() > 9 && inodes.contains(cols[9]))
                out << QString::fromLatin1(table).section(QLatin1Char('/'), -1) + QLatin1Char(' ') + cols[1];
        }
    }
    return out;
}

} // namespace

TEST_F(ControlInputLaunchTest, WithLoopbackOnlyEverySocketOfTheLaunchBindsLoopback)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "the tests run with MIRX_NETWORK=loopback";
    ControlInputLaunch launch(shelltest::testManagers());
    launch.loadPreferences();
    // Art-Net has to be up when the sockets are listed, or its own would be missing from the
    // check.
    ASSERT_EQ(launch.managers().dmx->status(), PLLightingManager::StatusRunning);
    const QStringList sockets = ownSocketAddresses();
    EXPECT_GE(sockets.size(), 3) << "OSCQuery input, OSC input, Art-Net: " << qPrintable(sockets.join(", "));
    for (const QString& s : sockets) {
        // 127.0.0.1 as /proc writes it (host byte order on a little-endian machine), or ::1.
        const QString address = s.section(QLatin1Char(' '), 1).section(QLatin1Char(':'), 0, 0);
        EXPECT_TRUE(address == QLatin1String("0100007F") || address == QLatin1String("00000000000000000000000001000000"))
            << qPrintable(s);
    }
    launch.stopDMX();
    launch.closeForExit();
}
