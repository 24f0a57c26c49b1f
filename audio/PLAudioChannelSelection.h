#pragma once
// Which channels of an audio device a stream uses: automatic (the device's own mapping) or an
// explicit list of 0-based device channels with a channel layout tag. Every audio consumer shares
// it: layer outputs, the monitor, live inputs, the channel menus and the preferences. It persists
// itself (a versioned dictionary, or a short legacy integer), reads and writes its menu title and
// resolves against a device (PLAudioChannelResolution, in its own header).
// Immutable, so any thread; "copying" is sharing the pointer. Null pointers stand for "none".
#include "platform/foundation/MirxObject.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class PLAudioChannelResolution;
class UserDefaults;

class PLAudioChannelSelection : public MirxObject, public std::enable_shared_from_this<PLAudioChannelSelection> {
public:
    using Ptr = std::shared_ptr<const PLAudioChannelSelection>;

    static constexpr int64_t kindAutomatic = 0;
    static constexpr int64_t kindChannels = 1;
    // Channel numbers built from outside data stay below this.
    static constexpr uint32_t maxChannels = 1024;

    PLAudioChannelSelection(int64_t kind, uint32_t layoutTag, const QList<uint32_t>& channels);

    static Ptr automaticSelection();
    static Ptr monoSelectionWithChannel(uint32_t channel);
    static Ptr stereoSelectionWithLeftChannel(uint32_t left, uint32_t rightChannel);
    static Ptr stereoSelectionWithPairIndex(uint32_t pairIndex);
    // Null unless the tag's channel count (low 16 bits) is non-zero and equals the list's count
    // and every element is a number within 0..1023.
    static Ptr selectionWithLayoutTag(uint32_t layoutTag, const QVariantList& channels);
    // The tag's channel count of consecutive channels from the base; null for a count of 0.
    static Ptr selectionWithLayoutTag(uint32_t layoutTag, uint32_t baseChannel);
    static Ptr selectionWithPersistedValue(const QVariant& value);
    // Dialect 0: a stereo pair index; dialect 1: a mono channel; -1 is automatic in both.
    static Ptr selectionWithLegacyValue(const QVariant& value, int64_t dialect);
    static Ptr selectionWithMenuTitle(const QVariant& title);
    // The legacy key wins whenever it holds anything, even something unreadable.
    static Ptr selectionFromDefaults(const UserDefaults& defaults, const QString& legacyKey, int64_t dialect,
                                     const QString& selectionKey);

    int64_t kind() const { return kind_; }
    uint32_t layoutTag() const { return layoutTag_; }
    const QList<uint32_t>& channels() const { return channels_; }
    uint32_t channelCount() const { return uint32_t(channels_.size()); }
    uint32_t maxChannel() const;
    bool isAutomatic() const { return kind_ == kindAutomatic; }

    bool isSatisfiedByChannelCount(uint64_t count) const;
    QVariantMap persistedValue() const;
    // An invalid QVariant when the selection has no legacy form in that dialect.
    QVariant legacyValueForDialect(int64_t dialect) const;
    QString menuTitle() const;
    // Stores under exactly one of the two keys and removes the other.
    void writeToDefaults(UserDefaults& defaults, const QString& legacyKey, int64_t dialect,
                         const QString& selectionKey) const;

    // Never null; see PLAudioChannelResolution.h.
    std::shared_ptr<PLAudioChannelResolution> resolutionForOutputChannelCount(uint64_t count,
                                                                              uint32_t sourceLayoutTag) const;
    std::shared_ptr<PLAudioChannelResolution> resolutionForInputChannelCount(uint64_t count,
                                                                             uint32_t automaticLayoutTag) const;

    bool isEqual(const PLAudioChannelSelection* other) const;
    size_t hash() const;
    QString description() const override;

private:
    // This instance when it is shared (as it always is), else an equal copy.
    Ptr sharedSelf() const;

    int64_t kind_;
    uint32_t layoutTag_;
    QList<uint32_t> channels_;
};

// Null-aware: two nulls are equal.
bool PLAudioChannelSelectionsEqual(const PLAudioChannelSelection::Ptr& a, const PLAudioChannelSelection::Ptr& b);
