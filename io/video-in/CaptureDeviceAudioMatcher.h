#pragma once
// Finds, for each capture device, the audio input that belongs to it (a camera's microphone, a
// capture card's digital audio), by a fixed order of rules over one reading of the system: the
// capture side's own links, muxed devices, the USB device tree (an audio card below the camera's
// USB device), USB serial numbers, built-in hardware and identifiers shared by phone cameras.
// On Linux the reading is sysfs: a V4L2 node's and an ALSA card's device path walked up to its
// USB device, whose location (bus and ports) stands for the USB location ID. Stateless; the
// snapshot is read on the caller's thread (the registry's: main) and matching only reads it.
#include "platform/capture/PLCaptureBackend.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

struct CaptureDeviceAudioMatcherCamera {
    QString uniqueID;
    bool muxed = false;
    uint32_t transportType = 0;   // 'usb ', 'bltn', ...
    QString linkedAudioUID;       // an audio input the capture side links to it; null for none
    // "0x" + location + vendor + product read from sysfs, for a device whose own ID isn't one.
    QString usbID = {};
};

struct CaptureDeviceAudioMatcherInput {
    QString uid;
    QString modelUID;             // "<name>:VVVV:PPPP" for a USB input; null when unknown
    uint32_t transportType = 0;   // 0 when unknown
    QList<uint32_t> inputTerminalTypes = {};
};

struct CaptureDeviceAudioMatcherSnapshot {
    QList<CaptureDeviceAudioMatcherCamera> cameras;
    QList<CaptureDeviceAudioMatcherInput> inputs;
    QMap<uint32_t, QStringList> usbAudioEngineUIDsByLocation;   // possibly empty lists
    QMap<uint32_t, QString> usbSerialNumbersByLocation;
    // The first camera with that ID; null for none (and for a null ID).
    const CaptureDeviceAudioMatcherCamera* cameraWithUniqueID(const QString& uniqueID) const;
};

struct CaptureDeviceAudioMatch {
    QString audioUID;
    qint64 rule = 0;   // 0 when there is no UID
    bool linkNotFound = false;
    QString ruleDescription;
    bool nonCameraDevice = false;
    static CaptureDeviceAudioMatch matchWithUID(const QString& uid, qint64 rule, const QString& description);
    QString description() const;   // "<CaptureDeviceAudioMatch uid (rule text)>"
};

// An input of the audio engine as the system shows it: sysfsPath is the sound card's path below
// /sys ("/devices/.../sound/card1") when the audio system tells it.
struct CaptureDeviceAudioMatcherAudioInput {
    QString uid;
    QString name;
    QString sysfsPath = {};
};

class CaptureDeviceAudioMatcher {
public:
    // sysRoot stands for /sys (tests point it at a small fake tree).
    static CaptureDeviceAudioMatcherSnapshot snapshotForDevices(const QList<PLCaptureDeviceInfo>& devices,
                                                                const QList<CaptureDeviceAudioMatcherAudioInput>& audioInputs,
                                                                const QString& sysRoot = QStringLiteral("/sys"));
    // Never fails: rule 0 and the description tell why nothing was paired.
    static CaptureDeviceAudioMatch matchForCamera(const CaptureDeviceAudioMatcherCamera* camera,
                                                  const CaptureDeviceAudioMatcherSnapshot* snapshot);
    // "0x" and 9 to 16 hexadecimal digits: location (bits 32-63), vendor (16-31), product (0-15).
    static bool parseUSBUniqueID(const QString& uniqueID, uint32_t* location, uint16_t* vendor, uint16_t* product);
    // A capture card's digital audio: a USB input whose terminals are all digital or S/PDIF.
    static bool isNonCameraInput(const CaptureDeviceAudioMatcherInput* input);

    static QList<CaptureDeviceAudioMatcherInput> _hardwareInputs(const QList<CaptureDeviceAudioMatcherAudioInput>& audioInputs,
                                                                  const QString& sysRoot);
    static void _readUSBRegistryEngines(const QList<CaptureDeviceAudioMatcherAudioInput>& audioInputs, const QString& sysRoot,
                                        QMap<uint32_t, QStringList>* engines, QMap<uint32_t, QString>* serials);
    // The input terminal types of a USB device's raw descriptors, USB streaming left out.
    static QList<uint32_t> inputTerminalTypesOfDescriptors(const QByteArray& descriptors);
};
