/*
 * Checks the camera-to-microphone matcher against hand-built snapshots and against a small sysfs
 * tree written to a temporary folder. The first three tests feed tables of cases to the matcher's
 * static functions: ID parsing, the order of the rules, terminal types. The fourth lets the
 * matcher read a snapshot from a tree and gives that snapshot back to the matching, so both halves
 * are checked as one path. The last puts the camera registry on top, with scripted audio and
 * capture backends, and checks pairing, notification and logging. In a tree, parents have to be
 * added before children, because a child's path is looked up from its parent's.
 */
#include "io/video-in/CaptureDeviceAudioMatcher.h"

#include "audio/PLAudioHardwareDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/tests/PLAudioScriptedBackend.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "platform/capture/PLTestCaptureBackend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Camera = CaptureDeviceAudioMatcherCamera;
using Input = CaptureDeviceAudioMatcherInput;
using Snapshot = CaptureDeviceAudioMatcherSnapshot;
using Matcher = CaptureDeviceAudioMatcher;

// The fourth character is a space. The transport strings given to devices further down carry it
// too, so that they end up as this same code.
constexpr uint32_t kUSB = PLFourCC('u', 's', 'b', ' ');
constexpr uint32_t kBuiltIn = PLFourCC('b', 'l', 't', 'n');
// Cameras with this transport fall to the muxed and continuity rules, as neither the USB nor the
// built-in rule takes them.
constexpr uint32_t kVirtual = PLFourCC('v', 'i', 'r', 't');

// A small sysfs: USB devices under one host controller, their interfaces, sound cards and V4L2
// nodes, linked from bus/ and class/ the way the kernel links them.
class FakeSysfs {
public:
    static constexpr const char* kHost = "devices/pci0000:00/0000:00:14.0";
    FakeSysfs()
    {
        // The root hub goes in first: "1-2" and its like take their folder from paths_["usb1"].
        // The tree test expects it to get no location entry of its own.
        usbDevice(QStringLiteral("usb1"), 1, QStringLiteral("0"), 0x1d6b, 0x0002);
    }
    QString root() const { return dir_.path(); }
    // Its path below the root, "devices/.../usb1/1-2" for port path "2".
    QString usbDevice(const QString& name, int bus, const QString& devpath, uint16_t vendor, uint16_t product,
                      const QString& serial = {}, const QByteArray& descriptors = {})
    {
        // Root hubs sit right below the host controller, other devices below their parent, so
        // "1-3.1" lands in usb1/1-3/1-3.1. If the parent isn't registered its path is empty and
        // the device lands at the top of the tree, which the odd tree in the sysfs test relies on.
        const QString rel = name.startsWith(QLatin1String("usb")) ? QStringLiteral("%1/%2").arg(kHost, name)
                                                                   : parentOf(name) + QLatin1Char('/') + name;
        write(rel + "/busnum", QByteArray::number(bus));
        write(rel + "/devpath", devpath.toUtf8());
        // Four hexadecimal digits with leading zeros: 0x46d is written as 046d.
        write(rel + "/idVendor", QByteArray::number(vendor, 16).rightJustified(4, '0'));
        write(rel + "/idProduct", QByteArray::number(product, 16).rightJustified(4, '0'));
        // Without a serial there is no file at all, rather than an empty one; the same goes for
        // the descriptors.
        if (!serial.isEmpty())
            write(rel + "/serial", serial.toUtf8() + "\n");
        if (!descriptors.isEmpty())
            write(rel + "/descriptors", descriptors);
        // The flat bus folder links to the nested device folder. Removing this link later hides
        // the device from the bus listing while its folder stays readable, which the registry test
        // uses.
        link("bus/usb/devices/" + name, rel);
        paths_[name] = rel;
        return rel;
    }
    // A sound card on an interface ("1-2:1.2") or any device path below the root; its sysfs path
    // as the audio system gives it ("/devices/.../sound/card1").
    QString soundCard(const QString& card, const QString& devicePath)
    {
        const QString rel = devicePath + "/sound/" + card;
        QDir(root()).mkpath(rel);
        // Two links tie the card in: one from the card back to the device that carries it, one
        // from the flat class folder to the card.
        link(rel + "/device", devicePath);
        link("class/sound/" + card, rel);
        return QLatin1Char('/') + rel;
    }
    // The device has to be added before, since its folder comes from paths_. The result is what
    // soundCard and videoNode expect as their device path.
    QString interface(const QString& usbName, const QString& iface)
    {
        const QString rel = paths_.value(usbName) + QLatin1Char('/') + iface;
        QDir(root()).mkpath(rel);
        return rel;
    }
    void videoNode(const QString& node, const QString& devicePath)
    {
        const QString rel = devicePath + "/video4linux/" + node;
        QDir(root()).mkpath(rel);
        link(rel + "/device", devicePath);
        link("class/video4linux/" + node, rel);
    }

private:
    QString parentOf(const QString& name) const
    {
        // "1-2.3" hangs below "1-2", "1-2" below the root hub "usb1".
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        // In "1-3.1" the last dot is at index 3, so the parent is "1-3". "1-2" has no dot, and the
        // bus number before the dash leads to "usb1". An unknown parent gives a null string.
        if (dot > 0)
            return paths_.value(name.left(dot));
        return paths_.value(QStringLiteral("usb") + name.section(QLatin1Char('-'), 0, 0));
    }
    // Has to return void, because a failing ASSERT leaves its function with a plain return. It
    // ends just this helper; the test that called it goes on with the failure recorded.
    void write(const QString& rel, const QByteArray& bytes)
    {
        const QString path = root() + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void link(const QString& rel, const QString& targetRel)
    {
        const QString path = root() + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).path());
        // The target is relative to the link's own folder: bus/usb/devices/1-2 points to
        // ../../../devices/... and so stays inside the temporary root wherever that is.
        const QString target = QDir(QFileInfo(path).path()).relativeFilePath(root() + QLatin1Char('/') + targetRel);
        // Linking doesn't replace an existing entry, so a device, card or node name can be used
        // once per tree.
        ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
    }
    // Removes the tree when the fixture goes, so paths below root() are good for as long as the
    // FakeSysfs lives.
    QTemporaryDir dir_;
    QMap<QString, QString> paths_;
};

// Raw configuration descriptors: one audio-control interface with these input terminals.
QByteArray audioDescriptors(std::initializer_list<uint16_t> terminals)
{
    QByteArray d;
    d.append(QByteArray::fromHex("12010002ef020140"));   // device descriptor, cut short on purpose
    d.append(char(0x0a));                                // ... its remaining 10 bytes
    // 8 bytes from the hex string, 1 and these 9 make the 18 (0x12) that the first byte announces.
    // A reader that steps by length then lands exactly on the interface descriptor.
    d.append(QByteArray(9, '\0'));
    d.append(QByteArray::fromHex("090400000001010000"));   // interface 0: audio, control
    uint8_t id = 1;
    for (uint16_t t : terminals) {
        // The terminal type goes in low byte first, so 0x0602 becomes 02 06. The leading 12 is the
        // entry's length and has to equal the size of this array; IDs count up from 1.
        const char it[] = {12, 0x24, 0x02, char(id++), char(t & 0xFF), char(t >> 8), 0, 2, 3, 0, 0, 0};
        d.append(it, sizeof it);
    }
    d.append(QByteArray::fromHex("090401000001020000"));   // interface 1: audio, streaming
    return d;
}

// Vendor and product become the end of the model UID, four digits each: 0x046d and 0x0825 give
// "MIC:046D:0825", as toUpper works on the name too. The default terminal 0x201 is the one these
// tests use for a microphone.
Input usbInput(const QString& uid, uint16_t vendor, uint16_t product, QList<uint32_t> terminals = {0x201})
{
    return {uid, QStringLiteral("Mic:%1:%2").arg(vendor, 4, 16, QLatin1Char('0')).arg(product, 4, 16, QLatin1Char('0')).toUpper(),
            kUSB, terminals};
}

} // namespace

TEST(CaptureDeviceAudioMatcher, ReadsUSBLocationsVendorsAndProductsFromUniqueIDs)
{
    // The digits form one number that is split from the right: 0x14100000046d0825 gives product
    // 0825, vendor 046d and location 14100000. Nine digits leave one for the location, so
    // 0x100000002 gives location 1, vendor 0 and product 2. Eight leave none, and seventeen don't
    // fit into 64 bits.
    struct Case {
        const char* id;
        bool ok;
        uint32_t location;
        uint16_t vendor, product;
    } cases[] = {
        {"0x14100000046d0825", true, 0x14100000, 0x046d, 0x0825},
        {"0x1A2B3C4D5E6F7081", true, 0x1a2b3c4d, 0x5e6f, 0x7081},
        {"0x100000002", true, 0x1, 0x0000, 0x0002},      // 9 digits
        {"0x10000000", false, 0, 0, 0},                  // 8
        {"0x114100000046d0825", false, 0, 0, 0},         // 17
        {"0x1410000g046d0825", false, 0, 0, 0},
        {"0x14100000 46d0825", false, 0, 0, 0},
        {"14100000046d0825", false, 0, 0, 0},
        {"0X14100000046d0825", false, 0, 0, 0},
        {"v4l2:usb-0000:00:14.0-2", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t location = 0;
        uint16_t vendor = 0, product = 0;
        EXPECT_EQ(Matcher::parseUSBUniqueID(QString::fromLatin1(c.id), &location, &vendor, &product), c.ok) << c.id;
        // The outputs are compared on success alone; what a refused ID leaves in them isn't pinned
        // down.
        if (c.ok) {
            EXPECT_EQ(location, c.location) << c.id;
            EXPECT_EQ(vendor, c.vendor) << c.id;
            EXPECT_EQ(product, c.product) << c.id;
        }
    }
    // A caller that just wants to know whether an ID has this form may pass null for the outputs.
    EXPECT_TRUE(Matcher::parseUSBUniqueID(QStringLiteral("0x14100000046d0825"), nullptr, nullptr, nullptr));
}

TEST(CaptureDeviceAudioMatcher, RulesApplyInTheirOrder)
{
    // Cameras: a webcam at 0x14100000 with an engine below it; a capture card at 0x14200000
    // whose engine is no input; a camera at 0x14300000 whose input shows only by vendor and
    // product (and its serial); one at 0x14400000 sharing its serial with another location.
    Snapshot s;
    s.inputs = {usbInput("engine-cam", 0x046d, 0x0825), usbInput("card-spdif", 0x1edb, 0xbe55, {0x602, 0x605}),
                usbInput("USBAudioEngine:Maker:Cam:SER123:2", 0x05ac, 0x1111), usbInput("other:SER123:1", 0x05ac, 0x1111),
                usbInput("dup:SHARED:1", 0x0bda, 0x2222), {"builtin-mic", {}, kBuiltIn, {0x201}}, {"linked-mic", {}, 0, {}},
                {"A1B2C3D4-0000-1111-2222-AABBCCDDEEFF", {}, 0, {}}};
    // An empty list and an absent entry mean different things: 0x14300000 is a device with no
    // sound below it ("no audio engine below it"), 0x19900000 isn't listed at all ("no device at
    // its location"). At 0x14100000 the first UID is no input and has to be passed over.
    s.usbAudioEngineUIDsByLocation = {{0x14100000, {"not-an-input", "engine-cam"}},
                                      {0x14200000, {"engine-unknown"}},
                                      {0x14300000, {}},
                                      {0x14400000, {}},
                                      {0x14500000, {"card-spdif"}},
                                      {0x14600000, {}},
                                      {0x14700000, {}}};
    // The letter case differs on purpose: ser123 has to meet SER123 in an input's UID, and SHARED
    // at 0x14400000 counts as the same serial as shared at 0x14600000, which makes it useless for
    // telling the two apart.
    s.usbSerialNumbersByLocation = {{0x14300000, "ser123"}, {0x14400000, "SHARED"}, {0x14600000, "shared"}, {0x14700000, "ABC"}};
    // Rows 9, 12 and 13 are used again by index after the loop, so a new row belongs at the end.
    // In the first row the link wins although an engine sits below the camera's location too; in
    // the "held by another location" row an input of the right vendor and product is passed over
    // because it is listed under 0x14500000.
    struct Case {
        const char* what;
        Camera camera;
        QString uid;
        qint64 rule;
        const char* description;
        bool linkNotFound;
        bool nonCamera;
    } cases[] = {
        {"link", {"0x14100000046d0825", false, kUSB, "linked-mic"}, "linked-mic", 1, "CoreMediaIO link", false, false},
        {"link to no input falls through", {"0x14100000046d0825", false, kUSB, "gone-mic"}, "engine-cam", 3, "usb", false, false},
        {"muxed", {"muxed-1", true, kVirtual, {}}, "muxed-1", 2, "muxed", false, false},
        {"usb engine", {"0x14100000046d0825", false, kUSB, {}}, "engine-cam", 3, "usb", false, false},
        {"usb engine of a capture card", {"0x145000001edbbe55", false, kUSB, {}}, "card-spdif", 3, "usb", false, true},
        {"usb id from sysfs", {"v4l2:usb-x", false, kUSB, {}, "0x14100000046d0825"}, "engine-cam", 3, "usb", false, false},
        {"usb without a location", {"v4l2:usb-x", false, kUSB, {}}, {}, 0, "usb: its ID isn't a USB location", false, false},
        {"usb, nothing there", {"0x19900000046d0825", false, kUSB, {}}, {}, 0, "usb: no device at its location", false, false},
        {"engine is no input, no candidate", {"0x142000001234abcd", false, kUSB, {}}, {}, 0, "usb: no audio engine below it", false, false},
        {"serial", {"0x1430000005ac1111", false, kUSB, {}}, {}, 0,
         "usb: no audio engine below it and no input with its serial, but an input of its vendor and product exists", true, false},
        {"serial shared by two locations", {"0x144000000bda2222", false, kUSB, {}}, {}, 0,
         "usb: no audio engine below it and no input with its serial, but an input of its vendor and product exists", true, false},
        {"held by another location", {"0x147000001edbbe55", false, kUSB, {}}, {}, 0, "usb: no audio engine below it", false, false},
        {"built-in", {"built-in-camera", false, kBuiltIn, {}}, "builtin-mic", 5, "built-in", false, false},
        {"continuity", {"A1B2C3D4-0000-1111-2222-000000000001", false, kVirtual, {}}, "A1B2C3D4-0000-1111-2222-AABBCCDDEEFF", 6,
         "continuity", false, false},
        {"no UUID", {"test-camera-1", false, kVirtual, {}}, {}, 0, "none", false, false},
        {"UUID nobody shares", {"FFFFFFFF-0000-1111-2222-000000000001", false, kVirtual, {}}, {}, 0, "none", false, false},
    };
    for (const auto& c : cases) {
        const auto m = Matcher::matchForCamera(&c.camera, &s);
        EXPECT_EQ(m.audioUID, c.uid) << c.what;
        EXPECT_EQ(m.rule, c.rule) << c.what;
        EXPECT_EQ(m.ruleDescription, QString::fromLatin1(c.description)) << c.what;
        EXPECT_EQ(m.linkNotFound, c.linkNotFound) << c.what;
        EXPECT_EQ(m.nonCameraDevice, c.nonCamera) << c.what;
    }
    // One candidate carrying the serial pairs; two don't; a 3-character serial never does.
    Snapshot bySerial = s;
    // Leaves one input with the serial, so rule 4 can decide. linkNotFound stays true even though
    // a UID is found: it tells that the device tree gave no engine, not that the camera has no
    // sound.
    bySerial.inputs.removeIf([](const Input& in) { return in.uid == "other:SER123:1"; });
    const auto paired = Matcher::matchForCamera(&cases[9].camera, &bySerial);
    EXPECT_EQ(paired.audioUID, "USBAudioEngine:Maker:Cam:SER123:2");
    EXPECT_EQ(paired.rule, 4);
    EXPECT_TRUE(paired.linkNotFound);
    EXPECT_EQ(paired.ruleDescription, "usb serial (no audio engine below it)");
    EXPECT_EQ(paired.description(), "<CaptureDeviceAudioMatch USBAudioEngine:Maker:Cam:SER123:2 (usb serial (no audio engine below it))>");
    bySerial.usbSerialNumbersByLocation[0x14300000] = "SER";
    // Vendor and product fit and the UID carries the serial, so it is the serial's length that
    // keeps this input from being paired.
    bySerial.inputs.append(usbInput("x:SER:1", 0x05ac, 0x1111));
    EXPECT_EQ(Matcher::matchForCamera(&cases[9].camera, &bySerial).rule, 0);

    // Two built-in inputs, two sharing a phone's ID.
    Snapshot two = s;
    // A second input of each kind makes the choice ambiguous. The matcher then pairs nothing
    // instead of taking the first, and its text gives the count.
    two.inputs.append({"builtin-2", {}, kBuiltIn, {}});
    two.inputs.append({"A1B2C3D4-0000-1111-2222-112233445566", {}, 0, {}});
    const auto builtIn = Matcher::matchForCamera(&cases[12].camera, &two);
    EXPECT_EQ(builtIn.rule, 0);
    EXPECT_EQ(builtIn.ruleDescription, "built-in: 2 built-in inputs");
    EXPECT_EQ(builtIn.description(), "<CaptureDeviceAudioMatch nothing (built-in: 2 built-in inputs)>");
    EXPECT_EQ(Matcher::matchForCamera(&cases[13].camera, &two).ruleDescription, "continuity: 2 inputs share its ID");

    // Two rounds: no camera with a snapshot, then a camera with no snapshot. Both give the same
    // answer.
    for (const Camera* cam : {static_cast<const Camera*>(nullptr), static_cast<const Camera*>(&cases[0].camera)}) {
        const auto none = Matcher::matchForCamera(cam, cam ? nullptr : &s);
        EXPECT_EQ(none.ruleDescription, "no camera");
        // Asked for by itself, because QString's == takes a null and an empty string as equal.
        EXPECT_TRUE(none.audioUID.isNull());
    }
    // A camera with a null ID is treated like no camera, before its transport or links count.
    const Camera noID;
    EXPECT_EQ(Matcher::matchForCamera(&noID, &s).ruleDescription, "no camera");
}

TEST(CaptureDeviceAudioMatcher, CaptureCardsDigitalAudioIsNoCameraMicrophone)
{
    struct Case {
        const char* what;
        Input input;
        bool nonCamera;
    } cases[] = {
        {"digital", {"a", {}, kUSB, {0x602}}, true},
        {"digital and S/PDIF", {"a", {}, kUSB, {0x602, 0x605}}, true},
        {"and a microphone", {"a", {}, kUSB, {0x602, 0x201}}, false},
        {"no terminals", {"a", {}, kUSB, {}}, false},
        {"not USB", {"a", {}, kBuiltIn, {0x602}}, false},
    };
    // A single terminal that isn't digital, or no terminal information at all, is enough to keep
    // an input a possible camera microphone.
    for (const auto& c : cases)
        EXPECT_EQ(Matcher::isNonCameraInput(&c.input), c.nonCamera) << c.what;
    EXPECT_FALSE(Matcher::isNonCameraInput(nullptr));
    // The input terminals of raw descriptors; USB streaming (what the host plays) left out.
    EXPECT_EQ(Matcher::inputTerminalTypesOfDescriptors(audioDescriptors({0x0101, 0x0602, 0x0201})), (QList<uint32_t>{0x602, 0x201}));
    // 48 bytes in full. The chop takes the 9 bytes of the streaming interface and the last 3 of
    // the terminal; with the byte appended after it, the terminal has 10 of the 12 bytes it
    // announces.
    QByteArray cut = audioDescriptors({0x0602});
    cut.chop(12);   // the terminal's descriptor runs past the end
    cut.append(char(12));
    EXPECT_TRUE(Matcher::inputTerminalTypesOfDescriptors(cut).isEmpty());
    // A length of 0 would keep a reader that steps by length on the same spot forever, so it has
    // to end the walk. The size is passed because the literal begins with a zero byte.
    EXPECT_TRUE(Matcher::inputTerminalTypesOfDescriptors(QByteArray("\x00\x24", 2)).isEmpty());
}

TEST(CaptureDeviceAudioMatcher, ReadsTheUSBTreeOfSysfs)
{
    FakeSysfs sys;
    // A webcam on port 2: video on interface 0, its microphone's card on interface 2.
    sys.usbDevice("1-2", 1, "2", 0x046d, 0x0825, "  ABCD1234\n", audioDescriptors({0x201}));
    sys.videoNode("video0", sys.interface("1-2", "1-2:1.0"));
    const QString camCard = sys.soundCard("card1", sys.interface("1-2", "1-2:1.2"));
    // A capture card behind a hub on port 3: video and digital audio on one device, port 3.1.
    sys.usbDevice("1-3", 1, "3", 0x05e3, 0x0610);
    sys.usbDevice("1-3.1", 1, "3.1", 0x1edb, 0xbe55, {}, audioDescriptors({0x0101, 0x602}));
    sys.videoNode("video2", sys.interface("1-3.1", "1-3.1:1.0"));
    const QString cardCard = sys.soundCard("card2", sys.interface("1-3.1", "1-3.1:1.3"));
    // A camera whose card the audio engine doesn't know, and the built-in card.
    sys.usbDevice("1-4", 1, "4", 0x0c45, 0x6366);
    sys.videoNode("video4", sys.interface("1-4", "1-4:1.0"));
    // No audio input below names this card, so it is listed as "alsa:card3". That is no input's
    // UID, and the camera on port 4 stays unpaired.
    sys.soundCard("card3", sys.interface("1-4", "1-4:1.1"));
    const QString builtInCard = sys.soundCard("card0", "devices/pci0000:00/0000:00:1f.3");

    // The second path reaches one level below the card's folder and still has to be matched to
    // card2. The last input has no path, so its transport stays unknown.
    const QList<CaptureDeviceAudioMatcherAudioInput> audio{
        {"pulse:alsa_input.usb-cam", "Webcam Mic", camCard},
        {"pulse:alsa_input.usb-card", "Capture Card", cardCard + "/pcmC2D0c"},
        {"pulse:alsa_input.pci-analog", "Built-in Audio", builtInCard},
        {"pulse:virtual", "Virtual", {}},
    };
    auto device = [](const char* uid, const char* transport) {
        PLCaptureDeviceInfo d;
        d.uniqueID = QString::fromLatin1(uid);
        d.transport = QString::fromLatin1(transport);
        return d;
    };
    // The table of cases below refers to these by index. Nothing sits on port 9, and the last ID
    // names a node instead of a port; video2 leads it to the same USB device as the second ID.
    const QList<PLCaptureDeviceInfo> devices{device("v4l2:usb-0000:00:14.0-2", "usb "), device("v4l2:usb-0000:00:14.0-3.1", "usb "),
                                             device("v4l2:usb-0000:00:14.0-4", "usb "), device("v4l2:usb-0000:00:14.0-9", "usb "),
                                             device("v4l2:/dev/video2", "usb ")};
    const auto s = Matcher::snapshotForDevices(devices, audio, sys.root());

    ASSERT_EQ(s.cameras.size(), 5);
    // The location holds the bus in its top byte and then one hexadecimal digit per port: bus 1
    // port 2 gives 01200000, bus 1 port 3.1 gives 01310000. Vendor and product follow.
    EXPECT_EQ(s.cameras[0].usbID, "0x01200000046d0825");
    EXPECT_EQ(s.cameras[1].usbID, "0x013100001edbbe55");
    EXPECT_TRUE(s.cameras[3].usbID.isEmpty());   // not in the tree
    EXPECT_EQ(s.cameras[4].usbID, s.cameras[1].usbID);
    EXPECT_EQ(s.cameras[0].transportType, kUSB);
    EXPECT_EQ(s.usbAudioEngineUIDsByLocation.value(0x01200000), (QStringList{"pulse:alsa_input.usb-cam", "alsa:card1"}));
    // A hub lists what hangs below it; a root hub is no device.
    EXPECT_EQ(s.usbAudioEngineUIDsByLocation.value(0x01300000), (QStringList{"pulse:alsa_input.usb-card", "alsa:card2"}));
    EXPECT_FALSE(s.usbAudioEngineUIDsByLocation.contains(0x01000000));
    // The spaces and line breaks around the serial in the file are gone, and devices without a
    // serial have no entry.
    EXPECT_EQ(s.usbSerialNumbersByLocation, (QMap<uint32_t, QString>{{0x01200000, "ABCD1234"}}));
    ASSERT_EQ(s.inputs.size(), 4);
    EXPECT_EQ(s.inputs[0].modelUID, "Webcam Mic:046D:0825");
    EXPECT_EQ(s.inputs[0].transportType, kUSB);
    EXPECT_EQ(s.inputs[0].inputTerminalTypes, QList<uint32_t>{0x201});
    // The card hangs below a PCI device with no USB device above it, which is what makes it
    // built-in.
    EXPECT_EQ(s.inputs[2].transportType, kBuiltIn);
    EXPECT_EQ(s.inputs[3].transportType, 0u);

    struct Case {
        int camera;
        QString uid;
        const char* description;
        bool nonCamera;
    } cases[] = {
        {0, "pulse:alsa_input.usb-cam", "usb", false},
        {1, "pulse:alsa_input.usb-card", "usb", true},
        {2, {}, "usb: no audio engine below it", false},
        {3, {}, "usb: its ID isn't a USB location", false},
        {4, "pulse:alsa_input.usb-card", "usb", true},
    };
    for (const auto& c : cases) {
        const auto m = Matcher::matchForCamera(&s.cameras[c.camera], &s);
        EXPECT_EQ(m.audioUID, c.uid) << c.camera;
        EXPECT_EQ(m.ruleDescription, QString::fromLatin1(c.description)) << c.camera;
        EXPECT_EQ(m.nonCameraDevice, c.nonCamera) << c.camera;
    }
    // No tree at all: nothing found, nothing fails.
    const auto empty = Matcher::snapshotForDevices(devices, audio, sys.root() + "/missing");
    EXPECT_TRUE(empty.usbAudioEngineUIDsByLocation.isEmpty());
    EXPECT_EQ(Matcher::matchForCamera(&empty.cameras[0], &empty).ruleDescription, "usb: its ID isn't a USB location");
    // A device with no bus folder above it (an odd tree): it is read, and the walk up ends at the top.
    FakeSysfs odd;
    odd.usbDevice("5-1", 5, "1", 0x1234, 0x5678);
    odd.soundCard("card1", odd.interface("5-1", "5-1:1.1"));
    // The audio inputs still carry paths of the first tree. One of them also ends in card1, but
    // its path differs, so just the card's own name is listed. Bus 5 port 1 gives 05100000.
    const auto oddSnapshot = Matcher::snapshotForDevices(devices, audio, odd.root());
    EXPECT_EQ(oddSnapshot.usbAudioEngineUIDsByLocation.value(0x05100000), QStringList{"alsa:card1"});
}

TEST(CaptureDeviceAudioMatcher, TheRegistryPairsItsCamerasAndReportsAMissingLinkOnce)
{
    FakeSysfs sys;
    sys.usbDevice("1-2", 1, "2", 0x046d, 0x0825, "ABCD1234");
    sys.videoNode("video0", sys.interface("1-2", "1-2:1.0"));
    const QString camCard = sys.soundCard("card1", sys.interface("1-2", "1-2:1.2"));
    // A second camera of the same make, whose microphone's card sits on a device the bus doesn't
    // list.
    sys.usbDevice("1-5", 1, "5", 0x046d, 0x0825);
    sys.videoNode("video1", sys.interface("1-5", "1-5:1.0"));
    sys.usbDevice("1-6", 1, "6", 0x046d, 0x0825);
    const QString strayCard = sys.soundCard("card4", sys.interface("1-6", "1-6:1.2"));
    // With the bus link gone, no location claims the stray card, while its vendor and product can
    // still be read through its own path. Were it listed, its input would count as held by another
    // location and nothing would be reported.
    QFile::remove(sys.root() + "/bus/usb/devices/1-6");

    auto audioBackend = std::make_shared<PLAudioScriptedBackend>();
    PLAudioDeviceInfo mic = PLScriptedDevice("pulse:cam-mic", "Webcam Mic", 2, 0);
    mic.sysfsPath = camCard;
    audioBackend->deviceList = {mic};
    auto system = std::make_shared<PLAudioHardwareSystem>(audioBackend);
    auto& manager = PLAudioManager::defaultManager();
    // Finds the scripted device by UID, wraps it and adds it to the manager. The device is handed
    // back so that the test can remove it and add the same object again; a UID the system doesn't
    // list gives null.
    auto add = [&](const QString& uid) {
        for (const auto& d : system->allDevices())
            if (d.info.uid == uid) {
                auto hw = PLAudioHardwareDevice::createWithAudioDeviceID(system, d.deviceID);
                manager.addInputDevice(hw);
                return std::shared_ptr<PLAudioDevice>(hw);
            }
        return std::shared_ptr<PLAudioDevice>();
    };
    std::vector<std::shared_ptr<PLAudioDevice>> added{add("pulse:cam-mic")};

    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    ProjVideoInputs registry{backend};
    // Set before the first reload, or the registry would read the machine's real /sys.
    registry.setSysfsRoot(sys.root());
    for (const auto& [uid, name] : {std::pair{"v4l2:usb-0000:00:14.0-2", "Webcam"}, std::pair{"v4l2:usb-0000:00:14.0-5", "Other"}}) {
        auto d = PLTestCaptureBackend::standardDevice(QString::fromLatin1(uid), QString::fromLatin1(name));
        d.transport = QStringLiteral("usb ");
        backend->plug(d);
    }
    PLLogCapture log;
    int paired = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(CameraAudioPairedNotification, &registry,
                                                                      [&](const PLNotification&) { ++paired; });
    registry.reloadCaptureDevices();
    // Two cameras are listed but one has a microphone, and the pass posts once.
    EXPECT_EQ(paired, 1);
    auto webcam = ProjVideoInputs::captureInputWithUniqueID("v4l2:usb-0000:00:14.0-2");
    auto other = ProjVideoInputs::captureInputWithUniqueID("v4l2:usb-0000:00:14.0-5");
    EXPECT_EQ(webcam->pairedAudioUID(), "pulse:cam-mic");
    EXPECT_EQ(webcam->resolvedAudioInputUID(), "pulse:cam-mic");
    EXPECT_TRUE(other->pairedAudioUID().isNull());
    // The webcam's microphone has the second camera's vendor and product too, yet it sits below
    // the webcam, so it is no reason for a report.
    EXPECT_EQ(log.count("no audio engine found"), 0);

    // The stray microphone of the second camera's make appears: reported once, however often
    // the devices change afterwards.
    PLAudioDeviceInfo stray = PLScriptedDevice("pulse:stray-mic", "Stray Mic", 2, 0);
    stray.sysfsPath = strayCard;
    audioBackend->deviceList.append(stray);
    added.push_back(add("pulse:stray-mic"));
    registry.setNeedsCameraAudioResolve();
    EXPECT_EQ(log.count("Vid In: no audio engine found below the USB device of camera \"Other\" (v4l2:usb-0000:00:14.0-5), though "
                        "an input of its vendor and product is connected. paired with nothing: usb: no audio engine below it "
                        "and no input with its serial, but an input of its vendor and product exists"),
              1);
    // Taking the stray microphone away and bringing it back recreates the reported state; the
    // count of 1 below shows that the report isn't repeated.
    manager.removeDevice(added.back());
    registry.setNeedsCameraAudioResolve();
    manager.addInputDevice(added.back());
    registry.setNeedsCameraAudioResolve();
    EXPECT_EQ(log.count("no audio engine found"), 1);
    EXPECT_EQ(webcam->pairedAudioUID(), "pulse:cam-mic");

    // The camera's microphone goes: the pairing goes with it.
    manager.removeDevice(added.front());
    registry.setNeedsCameraAudioResolve();
    EXPECT_TRUE(webcam->pairedAudioUID().isNull());
    // The observer holds a reference to the local counter, so it has to go before this function
    // returns.
    NotificationCenter::defaultCenter().removeObserver(token);
    // The manager is shared by the whole process: devices left in it would show up in later tests.
    for (const auto& d : added)
        manager.removeDevice(d);
    registry.shutDown();
}
