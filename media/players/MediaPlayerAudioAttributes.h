#pragma once
// The per-file attributes and the snapshot of a layer audio stage: the volume, mute, output and
// channel values and controls under their keys, in the order a file's attributes are applied,
// and the snapshot of the four controls with the request. The stage owns one and forwards its
// calls; the job reaches the stage's controls and requests through its public calls and the
// request and menus it is given.
//
// Threads: any, as the stage's requests. Lock order: the attributes' lock (one attribute applied
// at a time), then the stage's audioLock_, then its providerLock_.
#include "media/library/FileAttributeDescriptor.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <mutex>

class MediaPlayerAudioController;
class MediaPlayerAudioMenus;
class PLUIObject;
class MediaPlayerAudioRequest;

class MediaPlayerAudioAttributes {
public:
    // `stage` owns this job, `request` and `menus` (non-owning all).
    MediaPlayerAudioAttributes(MediaPlayerAudioController& stage, MediaPlayerAudioRequest& request, MediaPlayerAudioMenus& menus)
        : stage_(stage), request_(request), menus_(menus)
    {
    }

    static QStringList orderedAttributeKeysList();
    static QStringList snapshotKeys();

    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    FileAttributeDescriptorList fileAttributes() const;
    QVariant valueForAttributeKey(const QString& key) const;
    void setValue(const QVariant& value, const QString& forAttributeKey);
    void loadAttributesFromDictionary(const QVariantMap& dict);

private:
    QVariant _valueAtKeyPath(const QString& keyPath) const;
    void _setValueAtKeyPath(const QVariant& value, const QString& keyPath);
    // The stage's control that a snapshot attribute's key path names; null for another path.
    PLUIObject* _controlAtKeyPath(const QString& keyPath) const;

    MediaPlayerAudioController& stage_;   // non-owning: the owner
    MediaPlayerAudioRequest& request_;    // non-owning: the owner's
    MediaPlayerAudioMenus& menus_;        // non-owning: the owner's
    std::mutex valueLock_;
};
