#pragma once
// The Audio pane's settings: the default and preview outputs (a device's UID, or the system
// default output) with their channel selections, and whether each kind of live source plays its
// own audio by default. Changes are announced with "QTAudioDefaultsChangedNotification" and
// "MirxLiveSourceAudioDefaultsChangedNotification". Widget-free; main thread.
#include "audio/PLAudioChannelSelection.h"

#include <QList>
#include <QString>
#include <QStringList>

class PrefsAudio {
public:
    static QStringList keys();
    static const QString kSystemDefaultOutput;   // "<System Default Output>"

    enum Output { Default = 0, Preview = 1 };
    struct Device {
        QString name;   // MirxName
        QString uid;
        quint32 outputChannels = 0;
    };
    static QList<Device> outputDevices();
    // The stored UID; the system default output when it is none of the forms a device takes.
    static QString storedDevice(Output which);
    static void setDevice(Output which, const QString& uid);

    // What the output's channel menu offers for a device of that many channels, and the index of
    // the stored selection among them (-1 when it is none of them).
    static QList<PLAudioChannelSelection::Ptr> offeredChannels(quint32 outputChannels);
    static int storedChannelIndex(Output which, const QList<PLAudioChannelSelection::Ptr>& offered);
    // Null: the automatic selection.
    static void setChannel(Output which, const PLAudioChannelSelection::Ptr& selection);

    // Kinds 1..5 (camera, layer tap, capture, capture device, network stream).
    static constexpr int kKinds = 5;
    static qint64 liveSourceMode(int kind);
    // Only 0 (no audio) and 100 (the source's own) are stored.
    static bool setLiveSourceMode(int kind, qint64 mode);

    // Forced: both outputs back to the system default and the live sources' defaults announced.
    static void load(bool force);
};
