/*
 * Pairs each camera with the audio input that belongs to it. snapshotForDevices reads a sysfs tree
 * and the given device lists into a CaptureDeviceAudioMatcherSnapshot of cameras, inputs, and
 * audio IDs and serials keyed by USB location. matchForCamera then decides from that snapshot
 * alone, without touching the file system, so a snapshot has to be built first and describes one
 * moment. The USB location number is the key shared by both halves: it is computed from bus and
 * port path while reading, and parsed back out of the camera's ID while matching.
 */
#include "io/video-in/CaptureDeviceAudioMatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <optional>

namespace {

constexpr uint32_t kUSB = PLFourCC('u', 's', 'b', ' ');
constexpr uint32_t kBuiltIn = PLFourCC('b', 'l', 't', 'n');

// Gives 0 for any string that isn't exactly four characters, so "usb" without its trailing space
// doesn't become kUSB.
uint32_t fourCCOf(const QString& s)
{
    if (s.size() != 4)
        return 0;
    const QByteArray b = s.toLatin1();
    return PLFourCC(b[0], b[1], b[2], b[3]);
}

// Reads up to 4096 bytes and trims the newline that sysfs puts after a value. A file that can't be
// opened gives a null string, which the number conversions in readUSBDevice turn into 0.
QString readLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(4096)).trimmed();
}

// A USB device as sysfs shows it (not one of its interfaces).
struct USBDevice {
    QString path;   // canonical
    QString name;   // "1-2.3", "usb1"
    uint32_t location = 0;
    uint16_t vendor = 0;
    uint16_t product = 0;
    QString serial;
    QString hostController;   // the name of the root hub's parent, as V4L2 bus info has it
};

// Interface folders such as "1-2:1.0" sit below their device and lack these attributes, so the
// three checks tell a device from its interfaces.
bool isUSBDeviceDir(const QString& path)
{
    return QFile::exists(path + QStringLiteral("/idVendor")) && QFile::exists(path + QStringLiteral("/busnum"))
        && QFile::exists(path + QStringLiteral("/devpath"));
}

// Bus in the top byte, then one nibble per port, as USB location IDs are made.
uint32_t locationOf(int bus, const QString& devpath)
{
    // Bus 1 with devpath "2.3" gives 0x01000000 | 0x00200000 | 0x00030000 = 0x01230000.
    uint32_t loc = uint32_t(bus & 0xFF) << 24;
    int shift = 20;
    if (devpath != QLatin1String("0"))
        for (const QString& port : devpath.split(QLatin1Char('.'))) {
            // Six nibbles fit below the bus byte; ports deeper than that are dropped, since a
            // negative shift would be undefined.
            if (shift < 0)
                break;
            loc |= uint32_t(port.toUInt() & 0xF) << shift;
            shift -= 4;
        }
    return loc;
}

// Expects a canonical path, because the host controller is found by walking up the real folder
// tree, which a symlink under /bus/usb/devices would not show.
USBDevice readUSBDevice(const QString& path)
{
    USBDevice d;
    d.path = path;
    d.name = QFileInfo(path).fileName();
    d.location = locationOf(readLine(path + QStringLiteral("/busnum")).toInt(), readLine(path + QStringLiteral("/devpath")));
    d.vendor = uint16_t(readLine(path + QStringLiteral("/idVendor")).toUInt(nullptr, 16));
    d.product = uint16_t(readLine(path + QStringLiteral("/idProduct")).toUInt(nullptr, 16));
    d.serial = readLine(path + QStringLiteral("/serial"));
    // Up to the bus (usbN); a tree with none above ends at its top, where a parent is itself.
    QString up = path;
    while (!up.isEmpty() && !QFileInfo(up).fileName().startsWith(QLatin1String("usb"))) {
        const QString parent = QFileInfo(up).path();
        up = parent == up ? QString() : parent;
    }
    // For .../0000:00:14.0/usb1/1-2/1-2.3 the walk stops at usb1, and the folder above it gives
    // "0000:00:14.0".
    d.hostController = up.isEmpty() ? QString() : QFileInfo(QFileInfo(up).path()).fileName();
    return d;
}

// Resolves symlinks so that paths reached by different routes can be compared as text. The result
// is empty when the path doesn't exist, and callers use that as their existence test.
QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

bool isBelow(const QString& path, const QString& dir)
{
    // The added slash keeps ".../1-2.3" from counting as below ".../1-2"; a path is not below
    // itself either.
    return path.startsWith(dir + QLatin1Char('/'));
}

// The USB device a sysfs path lies in, walking up; none for a path outside USB.
std::optional<USBDevice> usbDeviceAbove(QString path, const QString& root)
{
    // Both paths must be canonical. An empty path fails isBelow at once, so a device link that
    // couldn't be resolved ends as "not USB".
    while (path.size() > root.size() && isBelow(path, root)) {
        if (isUSBDeviceDir(path))
            return readUSBDevice(path);
        path = QFileInfo(path).path();
    }
    return std::nullopt;
}

QList<USBDevice> usbDevices(const QString& root)
{
    QList<USBDevice> out;
    QDir dir(root + QStringLiteral("/bus/usb/devices"));
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Root hubs stand for the host controller, not for a device plugged into it.
        if (name.startsWith(QLatin1String("usb")))
            continue;
        // The folder lists interfaces beside devices; isUSBDeviceDir drops those.
        const QString path = canonical(dir.filePath(name));
        if (!path.isEmpty() && isUSBDeviceDir(path))
            out.append(readUSBDevice(path));
    }
    return out;
}

struct SoundCard {
    QString name;   // "card1"
    QString path;   // canonical path of the card itself
    QString device; // canonical path of its device
};

QList<SoundCard> soundCards(const QString& root)
{
    QList<SoundCard> out;
    QDir dir(root + QStringLiteral("/class/sound"));
    for (const QString& name : dir.entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = canonical(dir.filePath(name));
        const QString device = canonical(dir.filePath(name) + QStringLiteral("/device"));
        // A card without a resolvable device link is left out, as nothing could then tell what
        // hardware it belongs to.
        if (!path.isEmpty() && !device.isEmpty())
            out.append({name, path, device});
    }
    return out;
}

// The card an audio input's sysfs path names: the card itself, a node below it, or its device.
const SoundCard* cardOf(const QList<SoundCard>& cards, const QString& root, const QString& sysfsPath)
{
    if (sysfsPath.isEmpty())
        return nullptr;
    // A node the tree doesn't show (yet) counts by the nearest folder above it that it does.
    QString path;
    // The climb stops at the root, so a path with no existing part below it matches no card.
    for (QString p = root + sysfsPath; path.isEmpty() && p.size() > root.size(); p = QFileInfo(p).path())
        path = canonical(p);
    if (path.isEmpty())
        return nullptr;
    // The device is compared for equality only: other things may live below it that are not this
    // card. The returned pointer points into the caller's list and is valid only as long as that
    // list is unchanged.
    for (const auto& c : cards)
        if (path == c.path || isBelow(path, c.path) || path == c.device)
            return &c;
    return nullptr;
}

bool isUUIDString(const QString& s)
{
    // The count of five groups matters to matchForCamera, which cuts the string at its dashes and
    // keeps the first four.
    return s.split(QLatin1Char('-')).size() == 5 && !QUuid::fromString(s).isNull();
}

QString hex(uint32_t v, int width)
{
    return QStringLiteral("%1").arg(v, width, 16, QLatin1Char('0'));
}

} // namespace

const CaptureDeviceAudioMatcherCamera* CaptureDeviceAudioMatcherSnapshot::cameraWithUniqueID(const QString& uniqueID) const
{
    // QString treats a null and an empty string as equal, so without this check a null ID could
    // find a camera whose ID is empty. The result points into this snapshot's own list.
    if (uniqueID.isNull())
        return nullptr;
    for (const auto& c : cameras)
        if (c.uniqueID == uniqueID)
            return &c;
    return nullptr;
}

CaptureDeviceAudioMatch CaptureDeviceAudioMatch::matchWithUID(const QString& uid, qint64 rule, const QString& description)
{
    CaptureDeviceAudioMatch m;
    m.audioUID = uid;
    // A null UID means no match and forces rule 0, so a nonzero rule comes only with a UID; the
    // description still tells why nothing was found.
    m.rule = uid.isNull() ? 0 : rule;
    m.ruleDescription = description;
    return m;
}

QString CaptureDeviceAudioMatch::description() const
{
    return QStringLiteral("<CaptureDeviceAudioMatch %1 (%2)>").arg(audioUID.isNull() ? QStringLiteral("nothing") : audioUID, ruleDescription);
}

// Splits "0x" plus hex digits into location, vendor and product: "0x012300001234abcd" gives
// 0x01230000, 0x1234 and 0xabcd. The outputs are written only on success, and a null output
// pointer is skipped.
bool CaptureDeviceAudioMatcher::parseUSBUniqueID(const QString& uniqueID, uint32_t* location, uint16_t* vendor, uint16_t* product)
{
    if (!uniqueID.startsWith(QLatin1String("0x")))
        return false;
    const QString rest = uniqueID.mid(2);
    // The last eight digits are vendor and product, so at least nine are needed for any location
    // digit to remain. Shorter forms than sixteen allow for dropped leading zeros; more would
    // overflow 64 bits.
    if (rest.size() < 9 || rest.size() > 16)
        return false;
    static const QString digits = QStringLiteral("0123456789abcdefABCDEF");
    if (!std::all_of(rest.begin(), rest.end(), [](QChar c) { return digits.contains(c); }))
        return false;
    const quint64 v = rest.toULongLong(nullptr, 16);
    if (location)
        *location = uint32_t(v >> 32);
    if (vendor)
        *vendor = uint16_t(v >> 16);
    if (product)
        *product = uint16_t(v);
    return true;
}

bool CaptureDeviceAudioMatcher::isNonCameraInput(const CaptureDeviceAudioMatcherInput* input)
{
    // The empty check is needed because all_of is true for an empty list, which would mark a
    // device with unread descriptors as a non-camera.
    if (!input || input->transportType != kUSB || input->inputTerminalTypes.isEmpty())
        return false;
    return std::all_of(input->inputTerminalTypes.begin(), input->inputTerminalTypes.end(),
                       [](uint32_t t) { return t == 0x602 || t == 0x605; });
}

// Walks the raw USB descriptors, each starting with its length and type, and collects the types of
// the audio input terminals. Malformed data ends the walk, and what was found until then is
// returned.
QList<uint32_t> CaptureDeviceAudioMatcher::inputTerminalTypesOfDescriptors(const QByteArray& descriptors)
{
    QList<uint32_t> out;
    const auto* b = reinterpret_cast<const uint8_t*>(descriptors.constData());
    const qsizetype n = descriptors.size();
    bool inAudioControl = false;
    for (qsizetype i = 0; i + 2 <= n;) {
        const uint8_t len = b[i];
        // A length below 2 can't cover its own header, and 0 would loop forever; a length past the
        // end would read outside the buffer.
        if (len < 2 || i + len > n)
            break;
        const uint8_t type = b[i + 1];
        // The flag holds until the next interface descriptor. It is needed because a camera's
        // video control interface uses the same type and subtype bytes for its own input
        // terminals.
        if (type == 0x04 && len >= 9)   // interface: audio class, control subclass
            inAudioControl = b[i + 5] == 0x01 && b[i + 6] == 0x01;
        else if (type == 0x24 && inAudioControl && len >= 6 && b[i + 2] == 0x02) {   // input terminal
            // The terminal type is little-endian: bytes 01 02 give 0x0201.
            const uint32_t terminal = uint32_t(b[i + 4]) | (uint32_t(b[i + 5]) << 8);
            // USB streaming terminals carry what the host plays, not what the device captures.
            if ((terminal & 0xFF00) != 0x0100)
                out.append(terminal);
        }
        i += len;
    }
    return out;
}

// Turns each audio input with a UID into a snapshot input. One whose card isn't found is still
// listed, with its transport type left at the default, so that it can be matched by UID or by a
// shared UUID prefix.
QList<CaptureDeviceAudioMatcherInput> CaptureDeviceAudioMatcher::_hardwareInputs(
    const QList<CaptureDeviceAudioMatcherAudioInput>& audioInputs, const QString& sysRoot)
{
    const QString root = canonical(sysRoot);
    const auto cards = root.isEmpty() ? QList<SoundCard>() : soundCards(root);
    QList<CaptureDeviceAudioMatcherInput> out;
    for (const auto& a : audioInputs) {
        if (a.uid.isNull())
            continue;
        CaptureDeviceAudioMatcherInput in;
        in.uid = a.uid;
        if (const SoundCard* card = cardOf(cards, root, a.sysfsPath)) {
            if (const auto usb = usbDeviceAbove(card->device, root)) {
                in.transportType = kUSB;
                // Ends in ":VVVV:PPPP", the suffix matchForCamera compares when a camera has no
                // audio engine of its own. Passing all three strings to one arg call keeps a "%2"
                // inside the name from being replaced.
                in.modelUID = QStringLiteral("%1:%2:%3").arg(a.name, hex(usb->vendor, 4).toUpper(), hex(usb->product, 4).toUpper());
                QFile f(usb->path + QStringLiteral("/descriptors"));
                if (f.open(QIODevice::ReadOnly))
                    in.inputTerminalTypes = inputTerminalTypesOfDescriptors(f.read(65536));
            } else {
                in.transportType = kBuiltIn;
            }
        }
        out.append(in);
    }
    return out;
}

// Adds to the two maps, which must not be null; with no readable root they stay as they were.
void CaptureDeviceAudioMatcher::_readUSBRegistryEngines(const QList<CaptureDeviceAudioMatcherAudioInput>& audioInputs,
                                                        const QString& sysRoot, QMap<uint32_t, QStringList>* engines,
                                                        QMap<uint32_t, QString>* serials)
{
    const QString root = canonical(sysRoot);
    if (root.isEmpty())
        return;
    const auto cards = soundCards(root);
    // Each card's engine IDs: the inputs of the audio engine that are this card, then the card.
    QMap<QString, QStringList> idsOfCard;
    for (const auto& c : cards)
        idsOfCard[c.name];
    for (const auto& a : audioInputs)
        if (const SoundCard* c = cardOf(cards, root, a.sysfsPath); c && !a.uid.isNull())
            idsOfCard[c->name].append(a.uid);
    // Appended after the inputs, so that matchForCamera, which takes the first known ID, prefers a
    // real input over the card's own name.
    for (const auto& c : cards)
        idsOfCard[c.name].append(QStringLiteral("alsa:") + c.name);
    for (const auto& d : usbDevices(root)) {
        if (!d.serial.isEmpty())
            serials->insert(d.location, d.serial);
        // The entry is made even for a device without audio. matchForCamera relies on this to tell
        // "no device at its location" from "no audio engine below it".
        QStringList& list = (*engines)[d.location];
        for (const auto& c : cards)
            if (isBelow(c.device, d.path) || c.device == d.path)
                for (const QString& id : idsOfCard.value(c.name))
                    if (!list.contains(id))
                        list.append(id);
    }
}

CaptureDeviceAudioMatcherSnapshot CaptureDeviceAudioMatcher::snapshotForDevices(
    const QList<PLCaptureDeviceInfo>& devices, const QList<CaptureDeviceAudioMatcherAudioInput>& audioInputs, const QString& sysRoot)
{
    CaptureDeviceAudioMatcherSnapshot s;
    s.inputs = _hardwareInputs(audioInputs, sysRoot);
    _readUSBRegistryEngines(audioInputs, sysRoot, &s.usbAudioEngineUIDsByLocation, &s.usbSerialNumbersByLocation);
    // The V4L2 nodes by the bus info their devices give as unique ID, and by their /dev name.
    QMap<QString, USBDevice> usbOfNode;
    if (const QString root = canonical(sysRoot); !root.isEmpty()) {
        QDir dir(root + QStringLiteral("/class/video4linux"));
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            // A node with no device link, such as a virtual one, gives an empty path here and is
            // skipped.
            const auto usb = usbDeviceAbove(canonical(dir.filePath(name) + QStringLiteral("/device")), root);
            if (!usb)
                continue;
            // With the host controller "0000:00:14.0" and devpath "2.3" the key is
            // "v4l2:usb-0000:00:14.0-2.3". Several nodes of one device share this key and store
            // the same device under it.
            usbOfNode.insert(QStringLiteral("v4l2:usb-%1-%2").arg(usb->hostController, readLine(usb->path + QStringLiteral("/devpath"))), *usb);
            usbOfNode.insert(QStringLiteral("v4l2:/dev/") + name, *usb);
        }
    }
    for (const auto& d : devices) {
        if (d.uniqueID.isNull())
            continue;
        CaptureDeviceAudioMatcherCamera c;
        c.uniqueID = d.uniqueID;
        c.muxed = d.muxed;
        c.transportType = fourCCOf(d.transport);
        // Writes the sixteen digits that parseUSBUniqueID reads back. The zero padding matters,
        // since the fields are separated by position alone.
        if (const auto it = usbOfNode.constFind(d.uniqueID); it != usbOfNode.constEnd())
            c.usbID = QStringLiteral("0x") + hex(it->location, 8) + hex(it->vendor, 4) + hex(it->product, 4);
        s.cameras.append(c);
    }
    return s;
}

// Tries the strongest evidence first and returns at the first decision. A USB camera never falls
// through to the UUID or built-in rules. When several inputs fit equally well the answer is no
// match rather than a guess, with the reason in the description.
CaptureDeviceAudioMatch CaptureDeviceAudioMatcher::matchForCamera(const CaptureDeviceAudioMatcherCamera* camera,
                                                                  const CaptureDeviceAudioMatcherSnapshot* snapshot)
{
    using Match = CaptureDeviceAudioMatch;
    if (!camera || camera->uniqueID.isNull() || !snapshot)
        return Match::matchWithUID({}, 0, QStringLiteral("no camera"));
    QSet<QString> inputUIDs;
    for (const auto& in : snapshot->inputs)
        if (!in.uid.isNull())
            inputUIDs.insert(in.uid);
    auto inputWithUID = [&](const QString& uid) -> const CaptureDeviceAudioMatcherInput* {
        for (const auto& in : snapshot->inputs)
            if (in.uid == uid)
                return &in;
        return nullptr;
    };
    // A link to an input that isn't in the snapshot is ignored, and the later rules still get
    // their turn.
    if (!camera->linkedAudioUID.isNull() && inputUIDs.contains(camera->linkedAudioUID))
        return Match::matchWithUID(camera->linkedAudioUID, 1, QStringLiteral("CoreMediaIO link"));
    // A muxed device carries its own audio, so its own ID is returned without being looked up
    // among the inputs.
    if (camera->muxed)
        return Match::matchWithUID(camera->uniqueID, 2, QStringLiteral("muxed"));

    if (camera->transportType == kUSB) {
        uint32_t location = 0;
        uint16_t vendor = 0, product = 0;
        // The unique ID may itself encode the location; if not, the usbID that snapshotForDevices
        // built from sysfs is used.
        if (!parseUSBUniqueID(camera->uniqueID, &location, &vendor, &product)
            && !parseUSBUniqueID(camera->usbID, &location, &vendor, &product))
            return Match::matchWithUID({}, 0, QStringLiteral("usb: its ID isn't a USB location"));
        const auto engines = snapshot->usbAudioEngineUIDsByLocation.constFind(location);
        if (engines == snapshot->usbAudioEngineUIDsByLocation.constEnd())
            return Match::matchWithUID({}, 0, QStringLiteral("usb: no device at its location"));
        // The list also holds "alsa:cardN" names, so an ID counts only if it is the UID of an
        // input in the snapshot.
        for (const QString& id : *engines)
            if (inputUIDs.contains(id)) {
                Match m = Match::matchWithUID(id, 3, QStringLiteral("usb"));
                m.nonCameraDevice = isNonCameraInput(inputWithUID(id));
                return m;
            }
        // From here on nothing is known below the camera's location. Inputs tied to another
        // location are ruled out, so a second camera of the same model keeps its own microphone.
        QSet<QString> heldElsewhere;
        for (auto it = snapshot->usbAudioEngineUIDsByLocation.begin(); it != snapshot->usbAudioEngineUIDsByLocation.end(); ++it)
            if (it.key() != location)
                for (const QString& id : it.value())
                    heldElsewhere.insert(id);
        const QString suffix = QStringLiteral(":%1:%2").arg(hex(vendor, 4), hex(product, 4)).toUpper();
        QList<const CaptureDeviceAudioMatcherInput*> candidates;
        for (const auto& in : snapshot->inputs)
            if (in.transportType == kUSB && !in.uid.isNull() && !heldElsewhere.contains(in.uid)
                && in.modelUID.toUpper().endsWith(suffix))
                candidates.append(&in);
        const QString serial = snapshot->usbSerialNumbersByLocation.value(location);
        // The serial must have at least four characters and occur at no other location. A serial
        // like "1" could equal an unrelated part of a UID, and a repeated one can't tell two
        // devices apart.
        bool serialUnique = serial.size() >= 4;
        for (auto it = snapshot->usbSerialNumbersByLocation.begin(); serialUnique && it != snapshot->usbSerialNumbersByLocation.end(); ++it)
            if (it.key() != location && it.value().compare(serial, Qt::CaseInsensitive) == 0)
                serialUnique = false;
        if (serialUnique) {
            // The audio system's own separators in a UID, besides ':'.
            static const QRegularExpression parts(QStringLiteral("[:._-]"));
            QList<const CaptureDeviceAudioMatcherInput*> withSerial;
            for (const auto* in : candidates) {
                // Whole parts are compared, not substrings: "usb-Cam_SN1234-00" splits into "usb",
                // "Cam", "SN1234" and "00", so the serial "SN12" doesn't match.
                const QStringList p = in->uid.split(parts);
                if (std::any_of(p.begin(), p.end(), [&](const QString& s) { return s.compare(serial, Qt::CaseInsensitive) == 0; }))
                    withSerial.append(in);
            }
            if (withSerial.size() == 1) {
                Match m = Match::matchWithUID(withSerial.front()->uid, 4, QStringLiteral("usb serial (no audio engine below it)"));
                // Set because the input was found by its serial and not through the device tree,
                // which lets callers tell this match from a rule 3 one.
                m.linkNotFound = true;
                m.nonCameraDevice = isNonCameraInput(withSerial.front());
                return m;
            }
        }
        if (candidates.isEmpty())
            return Match::matchWithUID({}, 0, QStringLiteral("usb: no audio engine below it"));
        // An equal vendor and product alone isn't enough to pick an input, so no UID is given;
        // linkNotFound records that a likely one exists.
        Match m = Match::matchWithUID(
            {}, 0, QStringLiteral("usb: no audio engine below it and no input with its serial, but an input of its vendor and product exists"));
        m.linkNotFound = true;
        return m;
    }

    if (camera->transportType != kBuiltIn) {
        if (!isUUIDString(camera->uniqueID))
            return Match::matchWithUID({}, 0, QStringLiteral("none"));
        const QStringList p = camera->uniqueID.split(QLatin1Char('-'));
        // The first four UUID groups with their dash. Camera and input count as related when only
        // the last group differs; an input with the camera's full ID is excluded below.
        const QString prefix = p.mid(0, 4).join(QLatin1Char('-')) + QLatin1Char('-');
        QStringList sharing;
        for (const auto& in : snapshot->inputs)
            if (!in.uid.isNull() && isUUIDString(in.uid) && in.uid.compare(camera->uniqueID, Qt::CaseInsensitive) != 0
                && in.uid.size() > prefix.size() && in.uid.startsWith(prefix, Qt::CaseInsensitive))
                sharing.append(in.uid);
        // Only a single sharing input is accepted; with two or more the prefix can't tell which
        // one belongs to the camera.
        if (sharing.size() == 1)
            return Match::matchWithUID(sharing.front(), 6, QStringLiteral("continuity"));
        if (sharing.size() > 1)
            return Match::matchWithUID({}, 0, QStringLiteral("continuity: %1 inputs share its ID").arg(sharing.size()));
        return Match::matchWithUID({}, 0, QStringLiteral("none"));
    }

    QStringList builtIn;
    for (const auto& in : snapshot->inputs)
        if (in.transportType == kBuiltIn && !in.uid.isNull())
            builtIn.append(in.uid);
    // Nothing links a built-in camera to a particular input, so the match holds only when exactly
    // one built-in input exists; with none or several the count goes into the description.
    if (builtIn.size() == 1)
        return Match::matchWithUID(builtIn.front(), 5, QStringLiteral("built-in"));
    return Match::matchWithUID({}, 0, QStringLiteral("built-in: %1 built-in inputs").arg(builtIn.size()));
}
