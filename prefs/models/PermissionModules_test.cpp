/*
 * Checks the permission modules and their manager against surroundings the tests build themselves.
 * Temporary folders play the home directory and the device folder, a loopback socket receives the
 * multicast probe, and the D-Bus addresses lead nowhere. Modules that probe on a queue are started
 * first and then watched with PLWaitFor, because their results and button texts arrive later.
 */
#include "prefs/models/DevicePermissionModules.h"
#include "prefs/models/NetworkPermissionModules.h"
#include "prefs/models/PermissionModulesManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// No bus to ask in this program: every D-Bus probe must come back "unknown", never hang.
const bool kNoBus = [] {
    // Set during static initialisation, before a test body can open a bus. Qt keeps its shared bus
    // connections once made, so setting the addresses later could come too late.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/mirx-test-bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mirx-test-bus");
    return true;
}();

// A module whose status is a plain field. It answers at once and keeps the base class's refresh,
// so a test can change the status and count the resulting posts.
class FakeModule : public PermissionModule {
public:
    qint64 status = 0;
    QString className() const override { return QStringLiteral("FakeModule"); }
    QString permissionUID() const override { return QStringLiteral("fake"); }
    QString permissionName() const override { return QStringLiteral("Fake"); }
    qint64 currentStatus() const override { return status; }
};

// Records the status carried by each change notification for as long as it lives. The observer
// captures this, so an instance has to stay where it was built and must not be copied.
struct Posts {
    QList<qint64> statuses;
    NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(PermissionModuleStatusDidChangeNotification), nullptr, [this](const PLNotification& n) {
            statuses.append(n.userInfo.value(QString::fromLatin1(PermissionModuleStatusDidChangeStatusKey)).toLongLong());
        });
    ~Posts() { NotificationCenter::defaultCenter().removeObserver(token); }
};

TEST(PermissionModule, StatusColoursAndDefaultTexts)
{
    // The reference colours come from the function under test, so this case pins which statuses
    // share a colour and that green and yellow differ from red, not the exact RGB values.
    const QColor green = PermissionModule::statusIndicatorColor(1);
    const QColor red = PermissionModule::statusIndicatorColor(2);
    const QColor yellow = PermissionModule::statusIndicatorColor(0);
    EXPECT_NE(green, red);
    EXPECT_NE(red, yellow);
    const struct {
        qint64 status;
        QColor colour;
        const char* text;   // empty: none
    } cases[] = {
        {0, yellow, "Fake permission has not been determined yet."},
        {1, green, ""},
        {2, red, "Fake permission has been denied. Open system settings to allow access."},
        {3, red, "Fake is restricted by a system policy (e.g. parental controls or MDM)."},
        {4, yellow, "Fake has limited access. Some features may not work as expected."},
        {5, red, "Fake is currently unavailable."},
        {6, yellow, "Fake status is being checked."},
        {7, yellow, ""},
        {-1, yellow, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(PermissionModule::statusIndicatorColor(c.status), c.colour);
        // The empty text matches a null QString as well, since QString's == treats null and empty
        // as equal.
        EXPECT_EQ(PermissionModule::defaultErrorString(c.status, QStringLiteral("Fake")), QString::fromUtf8(c.text));
    }
}

TEST(PermissionModule, FirstUpdatePostsThenOnlyChangesDo)
{
    Posts posts;
    auto m = std::make_shared<FakeModule>();
    PermissionModulesManager manager;
    int rows = 0;
    manager.onModuleAdded = [&](const auto&) { ++rows; };
    // The same pointer twice in one call must give one row, and the repeat below must add none.
    manager.addModules({m, m});
    EXPECT_EQ(rows, 1);
    manager.addModules({m});
    // One 0 from the first addModules: the initial status is posted even though it equals the
    // starting value of lastNotifiedStatus_. The repeated add returns before updateStatus.
    EXPECT_EQ(posts.statuses, QList<qint64>{0});
    m->updateStatus();
    EXPECT_EQ(posts.statuses, QList<qint64>{0});
    // Changing the field announces nothing by itself; the post comes from the refresh on the next
    // line.
    m->status = 2;
    manager.updateAllStatuses();
    EXPECT_EQ(posts.statuses, (QList<qint64>{0, 2}));
    EXPECT_EQ(manager.getModuleByUID("fake"), m);
    EXPECT_EQ(manager.getModuleByUID("multicast-send"), nullptr);
    EXPECT_EQ(manager.getModuleByName("Fake"), m);
}

TEST(PermissionModulesManager, WhichStatusesAskForTheWindow)
{
    for (qint64 s = -1; s <= 8; ++s) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(PermissionModulesManager::statusAsksForWindow(s, 0));
        // Mask 3 holds both flags, so statuses 0 to 6 ask, except 1. The values -1, 7 and 8 lie
        // outside the enum and must never ask.
        EXPECT_EQ(PermissionModulesManager::statusAsksForWindow(s, 3), s >= 0 && s <= 6 && s != 1);
        EXPECT_EQ(PermissionModulesManager::statusAsksForWindow(s, PermissionWindowShowIfDenied), s == 2 || s == 3 || s == 5);
    }
}

TEST(DiskAccessPermissionModule, MissingFoldersAreNotCounted)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
    ASSERT_TRUE(QDir(home.path()).mkpath("Music"));
    auto m = DiskAccessPermissionModule::create();
    // "Movies" is listed but never created, which separates a missing folder from an unreadable
    // one.
    m->setDirectories({home.filePath("Documents"), home.filePath("Music"), home.filePath("Movies")});
    // A refresh before the first request must leave the folders unchecked; the request below is
    // what runs the check.
    m->updateStatus();
    EXPECT_EQ(m->currentStatusString(), "Not Checked");
    EXPECT_EQ(m->buttonTitle(), "Check Availability");
    m->requestPermissionOrOpenSettings();
    EXPECT_EQ(m->currentStatus(), PermissionStatusAuthorized);   // no "Movies" folder: not partial
    EXPECT_EQ(m->currentErrorString(), QString());
}

TEST(DiskAccessPermissionModule, AnUnreadableFolderMakesItPartial)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
    ASSERT_TRUE(QDir(home.path()).mkpath("Music"));
    auto m = DiskAccessPermissionModule::create();
    m->setDirectories({home.filePath("Documents"), home.filePath("Music")});
    // The first check sees both folders readable. After the rights are taken away, a plain
    // updateStatus has to notice the change and report 1 of 2.
    m->requestPermissionOrOpenSettings();
    QFile::setPermissions(home.filePath("Music"), QFileDevice::Permissions());
    m->updateStatus();
    EXPECT_EQ(m->currentStatusString(), "Partial Access");
    EXPECT_TRUE(m->currentErrorString().startsWith("Only 1 of 2 checked user directories are accessible."));
    EXPECT_TRUE(m->remedyText().contains(home.filePath("Music")));
    // Gives the rights back before home goes out of scope and deletes its tree.
    QFile::setPermissions(home.filePath("Music"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(CapturePermissionModules, DeviceNodesDecideTheValue)
{
    QTemporaryDir dev;
    auto video = VideoCapturePermissionModule::create();
    video->devicesFolder = dev.path();
    EXPECT_EQ(video->currentStatusString(), "Unknown");   // before the first probe answers
    // Starts a probe and waits for its label. The probe answers from another thread, so reading
    // the label straight after updateStatus could still show the previous result.
    auto settle = [&](const char* label) {
        video->updateStatus();
        return PLWaitFor([&] { return video->currentStatusString() == QLatin1String(label); });
    };
    ASSERT_TRUE(settle("Unavailable"));
    EXPECT_EQ(video->currentStatus(), PermissionStatusUnavailable);
    // Opening for writing creates an ordinary file, which is enough to play a device node here;
    // the temporary QFile closes it again at once.
    ASSERT_TRUE(QFile(dev.filePath("video0")).open(QIODevice::WriteOnly));
    ASSERT_TRUE(settle("Authorized"));
    // The title needs its own wait: it is stored by the refresh on the main thread, which can come
    // after the label has already changed.
    ASSERT_TRUE(PLWaitFor([&] { return video->buttonTitle() == "Change Permissions"; }));
}

TEST(CapturePermissionModules, ANodeTheUserMayNotOpenIsDenied)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens every node";
    QTemporaryDir dev;
    auto video = VideoCapturePermissionModule::create();
    video->devicesFolder = dev.path();
    auto settle = [&](const char* label) {
        video->updateStatus();
        return PLWaitFor([&] { return video->currentStatusString() == QLatin1String(label); });
    };
    ASSERT_TRUE(QFile(dev.filePath("video0")).open(QIODevice::WriteOnly));
    // With no permission bits the node exists but can't be opened. That must read Denied, where an
    // empty folder reads Unavailable.
    QFile::setPermissions(dev.filePath("video0"), QFileDevice::Permissions());
    ASSERT_TRUE(settle("Denied"));
    ASSERT_TRUE(PLWaitFor([&] { return video->buttonTitle() == "Allow Video Capture"; }));
    EXPECT_TRUE(video->currentErrorString().contains("\"video\" group"));
}

TEST(FullDiskAccessPermissionModule, ProbesOffTheMainThreadAndDropsMissingPaths)
{
    QTemporaryDir dir;
    auto m = FullDiskAccessPermissionModule::create();
    m->setProbesVolumes(false);
    m->setProtectedPaths({dir.path(), dir.filePath("absent")});
    m->requestPermissionOrOpenSettings();
    // hasProbed alone is not enough, as the button may still say "Checking..." until the
    // main-thread refresh has run.
    ASSERT_TRUE(PLWaitFor([&] { return m->hasProbed() && m->buttonTitle() != "Checking..."; }));
    // Two paths went in and one exists. The absent one is dropped from the count, so it can't
    // lower the result from Authorized.
    EXPECT_EQ(m->totalChecked(), 1u);
    EXPECT_EQ(m->currentStatus(), PermissionStatusAuthorized);
}

TEST(MulticastSendPermissionModule, TheProbeIsOneMulticastDnsQuery)
{
    // The length is given explicitly because the datagram contains zero bytes; without it
    // QByteArray would stop at the first one and be empty.
    const QByteArray expected("\0\0\0\0\0\1\0\0\0\0\0\0"
                              "\x09_services\x07_dns-sd\x04_udp\x05local\0"
                              "\0\x0c\0\1",
                              46);
    EXPECT_EQ(MulticastSendPermissionModule::probeDatagram(), expected);

    // The same bytes reach a peer on loopback.
    const int peer = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(peer, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    // Port 0 lets the kernel choose a free port, and getsockname then reads back which one, so
    // parallel runs don't collide.
    ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::getsockname(peer, reinterpret_cast<sockaddr*>(&at), &len), 0);
    // sendProbe takes host order: INADDR_LOOPBACK already is, while the port from the socket
    // address needs ntohs.
    ASSERT_TRUE(MulticastSendPermissionModule::sendProbe(INADDR_LOOPBACK, ntohs(at.sin_port)));
    char buf[128];
    // The buffer is larger than the 46 expected bytes, so an overlong datagram would fail the
    // comparison instead of being cut to fit.
    const ssize_t got = ::recv(peer, buf, sizeof buf, 0);
    ::close(peer);
    EXPECT_EQ(QByteArray(buf, int(got)), expected);

    // Loopback-only runs send nothing to the group and say why at once.
    EXPECT_FALSE(MulticastSendPermissionModule::canSendMulticast());
    auto m = MulticastSendPermissionModule::create();
    m->requestPermissionOrOpenSettings();
    // Checked without waiting: when the network switch forbids multicast, the request must settle
    // on Denied before it returns and start no polling.
    EXPECT_EQ(m->currentStatus(), PermissionStatusDenied);
    EXPECT_FALSE(m->isPolling());
    EXPECT_TRUE(m->remedyText().contains("MIRX_NETWORK"));
}

TEST(PermissionModules, WithoutABusTheBusRowsSayUnknown)
{
    auto bluetooth = BluetoothPermissionModule::create();
    auto notes = NotificationPermissionModule::create();
    auto firewall = IncomingNetworkDataPermissionModule::create();
    auto bonjour = BonjourPermissionModule::create();
    bonjour->requestPermissionOrOpenSettings();
    bluetooth->updateStatus();
    notes->updateStatus();
    // Waits on the raw probe values, -1 for Bluetooth and notifications and 3 for Bonjour, since
    // the visible texts follow from them.
    ASSERT_TRUE(PLWaitFor([&] {
        return bluetooth->systemValue() == -1 && notes->cachedAuthorizationStatus() == -1 && firewall->cachedStatus() == 0
               && bonjour->cachedStatus() == 3;
    }));
    // The predicate is never true, so this spends the full 50 ms. Cached values can be set before
    // the refresh that stores the button title has run.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));   // the queued refreshes
    EXPECT_EQ(bluetooth->currentStatusString(), "Unknown");
    // The raw -1 must not leak out as a status; it maps to NotDetermined, which counts as
    // undecided in the window mask.
    EXPECT_EQ(bluetooth->currentStatus(), PermissionStatusNotDetermined);
    EXPECT_EQ(notes->currentStatusString(), "Unknown");
    EXPECT_EQ(firewall->currentStatusString(), "Unknown");
    EXPECT_EQ(firewall->buttonTitle(), "Check Again");
    EXPECT_EQ(bonjour->currentStatusString(), "Inconclusive");
    EXPECT_TRUE(bonjour->remedyText().contains("MIRX_NETWORK"));

    // With no service types there is nothing to browse for, so the result must be there as soon as
    // the request returns.
    auto empty = BonjourPermissionModule::create();
    empty->setServiceTypes({});
    empty->requestPermissionOrOpenSettings();
    EXPECT_EQ(empty->currentStatus(), PermissionStatusLimited);
}

} // namespace
