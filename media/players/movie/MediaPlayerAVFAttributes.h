#pragma once
// The movie player's per-file attributes: their descriptors and order (in and out points, start,
// rate, pause, loop mode, quantizing, timecode start, chapters and the audio stage's own), the key
// paths they are read and written through, the in/out points as a stored time range and the
// legacy clock index older files keep. The player owns it and keeps the attribute calls of its
// base (this answers what is the movie player's own); it reaches the player through its public
// calls.
//
// Threads: main or the file player's load path.
#include "media/library/FileAttributeDescriptor.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class MediaAttributeTarget;
class MediaPlayerAVF;
class MediaPlayerAVFControls;
class MediaPlayerAVFRenderExclusion;
class PLFile;

class MediaPlayerAVFAttributes {
public:
    // All non-owning: `player` owns this and the others.
    MediaPlayerAVFAttributes(MediaPlayerAVF& player, const MediaPlayerAVFRenderExclusion& exclusion, const MediaPlayerAVFControls& controls);

    FileAttributeDescriptorList fileAttributes() const;
    QStringList orderedAttributeKeys() const;
    // The keys the movie player answers itself; none for those its base answers.
    std::optional<QVariant> valueForAttributeKey(const QString& key) const;
    // True when the key was the movie player's own (its base is not to be called).
    bool setValue(const QVariant& value, const QString& key);
    QVariant valueForKeyPath(const QString& keyPath) const;
    void setValueForKeyPath(const QVariant& value, const QString& keyPath);
    std::shared_ptr<MediaAttributeTarget> attributeTargetForKeyPath(const QString& keyPath) const;

    // The in/out points as {"timeDict", "durationDict"} at the holder's time scale; null without
    // a holder. Setting moves the time slider's envelope (and through it the holder's points).
    QVariant selection() const;
    void setSelection(const QVariantMap& range);
    QVariant legacyQuantizedClockIndex() const;   // invalid outside clock mode
    void setLegacyQuantizedClockIndex(const QVariant& index);
    // A file holding only the legacy clock index gets the clock's name as "qpSrc".
    static void upgradeLegacyClockAttributeForFile(const std::shared_ptr<PLFile>& file);

private:
    MediaPlayerAVF& player_;
    const MediaPlayerAVFRenderExclusion& exclusion_;
    const MediaPlayerAVFControls& controls_;
};
