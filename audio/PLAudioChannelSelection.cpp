/*
 * Builds immutable channel selections from code, saved dictionaries, short legacy integers and
 * menu titles, and converts them back to those forms. The factories that read outside data return
 * null for input they can't read exactly, and the others build from values the caller already
 * holds. Saving picks the legacy integer when it can express the selection and the dictionary
 * otherwise, and loading looks at the legacy key first, so the two must stay in step. Resolving
 * against a device is handed to PLAudioChannelResolution together with a shared pointer to the
 * selection.
 */
#include "audio/PLAudioChannelSelection.h"

#include "audio/PLAudioChannelResolution.h"

#include "platform/audio/PLAudioChannelLayout.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace {

const QString kAutomaticTitle = QStringLiteral("Default Mapping");

// The low 16 bits of a layout tag hold its channel count: 0x650002 gives 2.
uint32_t tagChannelCount(uint32_t tag) { return tag & 0xFFFFu; }

} // namespace

// Checks nothing: agreement between tag and list is up to the factories.
PLAudioChannelSelection::PLAudioChannelSelection(int64_t kind, uint32_t layoutTag, const QList<uint32_t>& channels)
    : kind_(kind), layoutTag_(layoutTag), channels_(channels)
{
}

PLAudioChannelSelection::Ptr PLAudioChannelSelection::automaticSelection()
{
    // One shared instance, built on first use; C++ makes that initialization thread-safe. Test for
    // automatic with isAutomatic, not by comparing pointers, since sharedSelf may make an equal
    // copy.
    static const Ptr automatic = std::make_shared<const PLAudioChannelSelection>(kindAutomatic, 0, QList<uint32_t>{});
    return automatic;
}

PLAudioChannelSelection::Ptr PLAudioChannelSelection::monoSelectionWithChannel(uint32_t channel)
{
    return std::make_shared<const PLAudioChannelSelection>(kindChannels, PLChannelLayoutTag::Mono,
                                                           QList<uint32_t>{channel});
}

PLAudioChannelSelection::Ptr PLAudioChannelSelection::stereoSelectionWithLeftChannel(uint32_t left, uint32_t rightChannel)
{
    return std::make_shared<const PLAudioChannelSelection>(kindChannels, PLChannelLayoutTag::Stereo,
                                                           QList<uint32_t>{left, rightChannel});
}

// Pair 0 is channels 0 and 1, pair 3 is channels 6 and 7.
PLAudioChannelSelection::Ptr PLAudioChannelSelection::stereoSelectionWithPairIndex(uint32_t pairIndex)
{
    return stereoSelectionWithLeftChannel(2 * pairIndex, 2 * pairIndex + 1);
}

PLAudioChannelSelection::Ptr PLAudioChannelSelection::selectionWithLayoutTag(uint32_t layoutTag,
                                                                             const QVariantList& channels)
{
    const uint32_t count = tagChannelCount(layoutTag);
    // Without this match the tag and the list could disagree, for example a stereo tag with three
    // channels.
    if (count == 0 || qsizetype(count) != channels.size())
        return nullptr;
    QList<uint32_t> list;
    list.reserve(channels.size());
    for (const QVariant& v : channels) {
        const auto c = PLSnapshotValue::integer(v, 0, maxChannels - 1);
        // One bad element refuses the whole list; dropping it would shift the later channels to
        // other positions in the layout.
        if (!c)
            return nullptr;
        list.append(uint32_t(*c));
    }
    return std::make_shared<const PLAudioChannelSelection>(kindChannels, layoutTag, list);
}

// A tag with a count of 6 and base 2 gives channels 2 to 7.
PLAudioChannelSelection::Ptr PLAudioChannelSelection::selectionWithLayoutTag(uint32_t layoutTag, uint32_t baseChannel)
{
    const uint32_t count = tagChannelCount(layoutTag);
    if (count == 0)
        return nullptr;
    QList<uint32_t> list;
    list.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        list.append(baseChannel + i);
    return std::make_shared<const PLAudioChannelSelection>(kindChannels, layoutTag, list);
}

PLAudioChannelSelection::Ptr PLAudioChannelSelection::selectionWithPersistedValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return nullptr;
    const QVariantMap map = value.toMap();
    const auto version = PLSnapshotValue::integer(map.value(QStringLiteral("v")));
    // A newer version is refused, not guessed at. Version 0 is still read like version 1.
    if (!version || *version > 1)
        return nullptr;
    const auto kind = PLSnapshotValue::string(map.value(QStringLiteral("kind")));
    if (!kind)
        return nullptr;
    if (*kind == QLatin1String("auto"))
        return automaticSelection();
    if (*kind != QLatin1String("channels"))
        return nullptr;
    // The upper bound makes the later cast to 32 bits lossless.
    const auto tag = PLSnapshotValue::integer(map.value(QStringLiteral("layoutTag")), 0, UINT32_MAX);
    const QVariant channels = map.value(QStringLiteral("channels"));
    // The exact type is required because toList() gives an empty list for a value it can't
    // convert, which would hide the real mismatch.
    if (!tag || channels.typeId() != QMetaType::QVariantList)
        return nullptr;
    return selectionWithLayoutTag(uint32_t(*tag), channels.toList());
}

PLAudioChannelSelection::Ptr PLAudioChannelSelection::selectionWithLegacyValue(const QVariant& value, int64_t dialect)
{
    const auto n = PLSnapshotValue::integer(value);
    if (!n)
        return nullptr;
    // Checked before the value, so an unknown dialect refuses even -1.
    if (dialect != 0 && dialect != 1)
        return nullptr;
    if (*n == -1)
        return automaticSelection();
    if (*n < 0 || *n >= qint64(maxChannels))
        return nullptr;
    // The same number means different things: 2 is channels 4 and 5 in dialect 0, but channel 2 in
    // dialect 1.
    return dialect == 0 ? stereoSelectionWithPairIndex(uint32_t(*n)) : monoSelectionWithChannel(uint32_t(*n));
}

PLAudioChannelSelection::Ptr PLAudioChannelSelection::selectionWithMenuTitle(const QVariant& title)
{
    if (title.typeId() != QMetaType::QString)
        return nullptr;
    const QString text = title.toString();
    if (text == kAutomaticTitle)
        return automaticSelection();
    const QStringList parts = text.split(QLatin1Char('|'));
    // A title carries no layout tag, so the tag is inferred from the count: one number is mono,
    // two are stereo. Longer titles, which menuTitle can produce, can't be read back.
    if (parts.size() != 1 && parts.size() != 2)
        return nullptr;
    uint32_t numbers[2] = {};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const qint64 n = parts[i].toLongLong(&ok);
        // The canonical spelling only: no leading zero, blank or sign.
        if (!ok || n < 1 || n > qint64(maxChannels) || QString::number(n) != parts[i])
            return nullptr;
        // Titles count channels from 1, the stored list from 0.
        numbers[i] = uint32_t(n - 1);
    }
    return parts.size() == 1 ? monoSelectionWithChannel(numbers[0])
                             : stereoSelectionWithLeftChannel(numbers[0], numbers[1]);
}

PLAudioChannelSelection::Ptr PLAudioChannelSelection::selectionFromDefaults(const UserDefaults& defaults,
                                                                            const QString& legacyKey, int64_t dialect,
                                                                            const QString& selectionKey)
{
    const QVariant legacy = legacyKey.isEmpty() ? QVariant() : defaults.objectForKey(legacyKey);
    // Returned even when null, so an unreadable legacy value does not fall through to the
    // dictionary.
    if (legacy.isValid())
        return selectionWithLegacyValue(legacy, dialect);
    if (selectionKey.isEmpty())
        return nullptr;
    return selectionWithPersistedValue(defaults.objectForKey(selectionKey));
}

PLAudioChannelSelection::Ptr PLAudioChannelSelection::sharedSelf() const
{
    // Empty when no shared_ptr owns this object, for example one on the stack. Sharing otherwise
    // lets the resolution's requested selection be this very object.
    if (Ptr self = weak_from_this().lock())
        return self;
    return std::make_shared<const PLAudioChannelSelection>(kind_, layoutTag_, channels_);
}

std::shared_ptr<PLAudioChannelResolution> PLAudioChannelSelection::resolutionForOutputChannelCount(uint64_t count,
                                                                                                  uint32_t sourceLayoutTag) const
{
    return PLAudioChannelResolution::forOutputChannelCount(sharedSelf(), count, sourceLayoutTag);
}

std::shared_ptr<PLAudioChannelResolution> PLAudioChannelSelection::resolutionForInputChannelCount(uint64_t count,
                                                                                                 uint32_t automaticLayoutTag) const
{
    return PLAudioChannelResolution::forInputChannelCount(sharedSelf(), count, automaticLayoutTag);
}

// 0 also stands for an empty list, so the result alone doesn't show whether channel 0 is used.
uint32_t PLAudioChannelSelection::maxChannel() const
{
    return channels_.isEmpty() ? 0 : *std::max_element(channels_.begin(), channels_.end());
}

bool PLAudioChannelSelection::isSatisfiedByChannelCount(uint64_t count) const
{
    // Channels count from 0, so a highest channel of 3 needs a device with at least 4.
    return isAutomatic() || uint64_t(maxChannel()) < count;
}

QVariantMap PLAudioChannelSelection::persistedValue() const
{
    QVariantMap map;
    map.insert(QStringLiteral("v"), qint64(1));
    if (isAutomatic()) {
        map.insert(QStringLiteral("kind"), QStringLiteral("auto"));
        return map;
    }
    map.insert(QStringLiteral("kind"), QStringLiteral("channels"));
    map.insert(QStringLiteral("layoutTag"), qint64(layoutTag_));
    QVariantList list;
    for (uint32_t c : channels_)
        list.append(qint64(c));
    map.insert(QStringLiteral("channels"), list);
    return map;
}

QVariant PLAudioChannelSelection::legacyValueForDialect(int64_t dialect) const
{
    // Answered before the dialect is looked at, so automatic has this form for any dialect number.
    if (isAutomatic())
        return qint64(-1);
    if (dialect == 1 && layoutTag_ == PLChannelLayoutTag::Mono && channels_.size() == 1)
        return qint64(channels_[0]);
    // Channels 6,7 give 3, but 1,2 and 2,4 are not pairs of that numbering. The tag must match
    // too, because reading the integer back yields a stereo tag and would lose any other.
    if (dialect == 0 && layoutTag_ == PLChannelLayoutTag::Stereo && channels_.size() == 2 && channels_[0] % 2 == 0
        && channels_[1] == channels_[0] + 1)
        return qint64(channels_[0] / 2);
    return {};
}

QString PLAudioChannelSelection::menuTitle() const
{
    if (isAutomatic())
        return kAutomaticTitle;
    QStringList parts;
    // Widened before adding 1, so the largest 32-bit channel can't wrap to 0.
    for (uint32_t c : channels_)
        parts.append(QString::number(qint64(c) + 1));
    return parts.join(QLatin1Char('|'));
}

void PLAudioChannelSelection::writeToDefaults(UserDefaults& defaults, const QString& legacyKey, int64_t dialect,
                                              const QString& selectionKey) const
{
    const QVariant legacy = legacyValueForDialect(dialect);
    if (legacy.isValid()) {
        defaults.setObject(legacy, legacyKey);
        // Both branches clear the other key. A leftover legacy value in particular would win over
        // a newly written dictionary at the next load.
        defaults.removeObjectForKey(selectionKey);
    } else {
        defaults.setObject(persistedValue(), selectionKey);
        defaults.removeObjectForKey(legacyKey);
    }
}

bool PLAudioChannelSelection::isEqual(const PLAudioChannelSelection* other) const
{
    if (!other)
        return false;
    // Order counts: 2,3 and 3,2 differ, as do equal channels under different tags.
    return other == this
        || (other->kind_ == kind_ && other->layoutTag_ == layoutTag_ && other->channels_ == channels_);
}

size_t PLAudioChannelSelection::hash() const
{
    // Uses the same three fields as isEqual, so equal selections hash alike. Multiplying by 8
    // leaves the low three bits of that term free for the kind.
    return (size_t(layoutTag_) * 8) ^ size_t(kind_) ^ size_t(qHashRange(channels_.begin(), channels_.end()));
}

QString PLAudioChannelSelection::description() const
{
    return QStringLiteral("<PLAudioChannelSelection %1>").arg(menuTitle());
}

bool PLAudioChannelSelectionsEqual(const PLAudioChannelSelection::Ptr& a, const PLAudioChannelSelection::Ptr& b)
{
    if (!a || !b)
        return !a && !b;
    return a->isEqual(b.get());
}
