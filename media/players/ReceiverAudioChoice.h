#pragma once
// What a receiver player was asked to play as audio: a mode ("Default", "Source Audio",
// "No Audio" or an input device named by UID and/or name) and a channel selection. It reads and
// writes the stored value {"devMode"; "devUID"/"devName" for a device; "channels" for an explicit
// selection} and the menu titles older files hold.
//
// Threads: any. The mode is an atomic; lock_ is a leaf guarding the rest.
#include "audio/PLAudioChannelSelection.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <mutex>

class ReceiverAudioChoice {
public:
    enum Mode : qint64 { NoAudio = 0, InputDevice = 2, SourceAudio = 100, Default = 101 };

    ReceiverAudioChoice();

    qint64 mode() const { return mode_.load(); }
    void setMode(qint64 mode) { mode_.store(mode); }
    QString uid() const;
    void setUID(const QString& uid);
    QString name() const;
    void setName(const QString& name);
    PLAudioChannelSelection::Ptr channelSelection() const;
    void setChannelSelection(const PLAudioChannelSelection::Ptr& selection);

    QVariantMap value() const;
    static QVariantMap defaultValue();   // {"devMode": 101}
    // A dictionary or a menu title; anything else is refused (false, nothing changed). An
    // unknown mode, or a device mode naming no device, becomes "Default".
    bool adopt(const QVariant& value);
    // A device renamed ("oldUID"/"oldName" to "newUID"/"newName"): the choice follows it when it
    // named that device.
    void followRenamedDevice(const QVariantMap& userInfo);

private:
    std::atomic<qint64> mode_{Default};
    mutable std::mutex lock_;   // uid_, name_, selection_
    QString uid_;
    QString name_;
    PLAudioChannelSelection::Ptr selection_;
};
