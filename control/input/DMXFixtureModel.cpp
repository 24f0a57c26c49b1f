/*
 * Holds the fixture description (modes made of channel descriptions, and layouts that place copies
 * of a mode in a universe) and turns it into DMX bytes. Snapshots carry the objects to and from
 * variant maps; loaded numbers are largely kept as they are, and the code that uses them applies
 * the limits. In a send pass dmxFixtureWriteLayouts walks layouts, fixtures, descriptions and
 * repeats in that nesting, looks up a value by the description's key, and has repeatBytes convert
 * it according to data type and colour mode.
 */
#include "control/input/DMXFixtureModel.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kUniverse = 512;

qint64 intOr(const QVariantMap& m, const char* key, qint64 fallback)
{
    // A missing key yields an invalid variant, whose conversion fails, so it takes the fallback
    // just as unreadable text does.
    bool ok = false;
    const qint64 v = m.value(QLatin1String(key)).toLongLong(&ok);
    return ok ? v : fallback;
}

qint32 int32Or(const QVariantMap& m, const char* key, qint32 fallback)
{
    // Clamping keeps a huge number huge: 4294967297 becomes 2147483647, where a bare cast would
    // turn it into 1.
    return static_cast<qint32>(std::clamp<qint64>(intOr(m, key, fallback), INT32_MIN, INT32_MAX));
}

} // namespace

// ---------------------------------------------------------------- description

DMXChannelDescription::Ptr DMXChannelDescription::createWithKey(const QString& key)
{
    return std::make_shared<DMXChannelDescription>(key);
}

DMXChannelDescription::DMXChannelDescription(const QString& key) : key_(key) {}

qint32 DMXChannelDescription::channelsPerRepeat(qint64 dataType, qint64 colorMode)
{
    switch (static_cast<quint64>(dataType)) {
    case None0: case None1: case Level: case Button: case PopUp: case AudioSpectrum:
        return 1;
    case Position:
        return 2;
    case Color: case VideoTap:
        // An unknown colour mode has width 0, which makes the byte walk pass over the description.
        return colorMode == 0 ? 1 : (colorMode == 1 || colorMode == 2) ? 3 : 0;
    default:
        return 0;
    }
}

qint32 DMXChannelDescription::numberOfChannels() const
{
    // A count of 0 or less takes nothing: a negative sum would shift every later channel back.
    const qint64 repeats = std::clamp<qint64>(repeatCount(), 0, kUniverse);
    // At most 512 * 3 = 1536, so the narrowing cast loses nothing.
    return static_cast<qint32>(repeats * channelsPerRepeat(dataType(), colorMode()));
}

QString DMXChannelDescription::key() const
{
    std::lock_guard g(keyLock_);
    return key_;
}

void DMXChannelDescription::setKey(const QString& key)
{
    std::lock_guard g(keyLock_);
    key_ = key;
}

QVariantMap DMXChannelDescription::createSnapshot() const
{
    // The inspected flag is left out, so a restored description starts uninspected.
    return {{QStringLiteral("key"), key()},
            {QStringLiteral("dataType"), dataType()},
            {QStringLiteral("colorMode"), colorMode()},
            {QStringLiteral("repeatCount"), repeatCount()}};
}

DMXChannelDescription::Ptr DMXChannelDescription::createFromSnapshot(const QVariantMap& s)
{
    auto d = createWithKey(s.value(QStringLiteral("key")).toString());
    // The fallbacks equal the member initialisers, so an empty map gives the same settings as a
    // new description. Keep the two in step.
    d->setDataType(intOr(s, "dataType", Level));
    d->setColorMode(intOr(s, "colorMode", 1));
    d->setRepeatCount(intOr(s, "repeatCount", 1));
    return d;
}

// ---------------------------------------------------------------- mode

DMXFixtureMode::Ptr DMXFixtureMode::createWithLabel(const QString& label)
{
    return std::make_shared<DMXFixtureMode>(label);
}

DMXFixtureMode::DMXFixtureMode(const QString& label) : label_(label) {}

void DMXFixtureMode::resetToDefault(qint32 n)
{
    descriptions_.lockRemoveAllObjects();
    for (qint32 i = 1; i <= n; ++i)
        descriptions_.lockAddObject(DMXChannelDescription::createWithKey(QStringLiteral("Element %1").arg(i)));
}

QList<DMXChannelDescription::Ptr> DMXFixtureMode::descriptionsForChannelsInRange(qint32 location, qint32 length) const
{
    QList<DMXChannelDescription::Ptr> out;
    // Summed in 64 bits, since location + length could overflow 32. With widths 1, 3, 1 the
    // descriptions start at 0, 1 and 4: location 1 and length 2 give end 3 and return the second
    // one only. Location 2 and length 3 return only the third, because the second starts before
    // the location.
    const qint64 end = qint64(location) + length;
    qint64 sum = 0;
    auto g = descriptions_.readGuard();
    for (const auto& d : descriptions_.array()) {
        if (sum >= end)
            break;
        if (sum >= location)
            out.append(d);
        sum += d->numberOfChannels();
    }
    return out;
}

DMXChannelDescription::Ptr DMXFixtureMode::descriptionForChannelIndex(qint32 i) const
{
    if (i < 0)
        return nullptr;
    // c is the index of the last channel covered so far. Starting at -1 keeps a leading
    // description without channels from claiming index 0. With widths 1 and 3, c goes 0, then 3,
    // so index 2 finds the second description.
    qint64 c = -1;
    auto g = descriptions_.readGuard();
    for (const auto& d : descriptions_.array()) {
        c += d->numberOfChannels();
        if (c >= i)
            return d;
    }
    return nullptr;
}

QString DMXFixtureMode::label() const
{
    std::lock_guard g(labelLock_);
    return label_;
}

void DMXFixtureMode::setLabel(const QString& label)
{
    std::lock_guard g(labelLock_);
    label_ = label;
}

QVariantMap DMXFixtureMode::createSnapshot() const
{
    QVariantList list;
    // Iterates over a copy, so the list need not stay locked while the snapshots are built.
    for (const auto& d : descriptions_.lockCreateArrayCopy())
        list.append(d->createSnapshot());
    return {{QStringLiteral("label"), label()}, {QStringLiteral("channelDescriptions"), list}};
}

DMXFixtureMode::Ptr DMXFixtureMode::createFromSnapshot(const QVariantMap& s)
{
    auto m = createWithLabel(s.value(QStringLiteral("label")).toString());
    const QVariantList list = s.value(QStringLiteral("channelDescriptions")).toList();
    // Bounded: more descriptions than a universe has channels could never be written.
    for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), kUniverse); ++i)
        if (list.at(i).typeId() == QMetaType::QVariantMap)
            m->channelDescriptions().lockAddObject(DMXChannelDescription::createFromSnapshot(list.at(i).toMap()));
    return m;
}

// ---------------------------------------------------------------- layout

DMXUniverseLayout::Ptr DMXUniverseLayout::createLayoutWithID(qint64 universeID, qint32 startChannel, qint32 fixtureCount)
{
    return std::make_shared<DMXUniverseLayout>(universeID, startChannel, fixtureCount);
}

DMXUniverseLayout::DMXUniverseLayout(qint64 universeID, qint32 startChannel, qint32 fixtureCount)
    : universeID_(universeID), startChannel_(startChannel), fixtureCount_(fixtureCount)
{
}

qint64 DMXUniverseLayout::endChannel(qint32 n) const
{
    // The product is formed in 64 bits, so large typed-in counts cannot overflow. Start 500 with 4
    // fixtures of 10 channels gives 540, shown as 512.
    return std::min<qint64>(qint64(startChannel()) + qint64(fixtureCount()) * n, kUniverse);
}

QVariantMap DMXUniverseLayout::createSnapshot() const
{
    return {{QStringLiteral("universeID"), universeID()},
            {QStringLiteral("startChannel"), startChannel()},
            {QStringLiteral("fixtureCount"), fixtureCount()},
            {QStringLiteral("enabled"), enabled()}};
}

DMXUniverseLayout::Ptr DMXUniverseLayout::createFromSnapshot(const QVariantMap& s)
{
    // A start channel outside the universe is kept as loaded; the byte walk skips such a layout.
    auto l = createLayoutWithID(intOr(s, "universeID", 0), int32Or(s, "startChannel", 0), int32Or(s, "fixtureCount", 1));
    l->setEnabled(s.value(QStringLiteral("enabled"), true).toBool());
    return l;
}

// ---------------------------------------------------------------- the byte walk

std::uint8_t dmxFixtureLevelByte(double v)
{
    const float scaled = static_cast<float>(v) * 255.0f;
    // The negated test also catches NaN, for which every comparison is false. Both range checks
    // come before the cast, as converting an out-of-range float to a byte is undefined. A level of
    // 0.5 gives 127.5 and so 127.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : static_cast<std::uint8_t>(scaled);
}

namespace {

std::uint8_t indexByte(qint64 v)
{
    return static_cast<std::uint8_t>(std::clamp<qint64>(v, 0, 255));
}

// The bytes of one repeat; false when the value writes nothing for this data type.
bool repeatBytes(qint64 dataType, qint64 colorMode, const DMXFixtureValue& v, std::uint8_t out[3])
{
    // The kind of the value must match the data type: a level stored under the key of a colour
    // channel writes nothing.
    switch (dataType) {
    case DMXChannelDescription::Level:
    case DMXChannelDescription::Button:
        if (v.kind != DMXFixtureValue::Level)
            return false;
        out[0] = dmxFixtureLevelByte(v.level);
        return true;
    case DMXChannelDescription::PopUp:
        // No selection (-1) is not a choice: the channel keeps its byte.
        if (v.kind != DMXFixtureValue::Index || v.index < 0)
            return false;
        out[0] = indexByte(v.index);
        return true;
    case DMXChannelDescription::Color: {
        if (v.kind != DMXFixtureValue::Color)
            return false;
        const double r = v.rgb[0], g = v.rgb[1], b = v.rgb[2];
        if (colorMode == 0) {
            out[0] = dmxFixtureLevelByte((r + g + b) / 3.0);
        } else if (colorMode == 1) {
            out[0] = dmxFixtureLevelByte(r);
            out[1] = dmxFixtureLevelByte(g);
            out[2] = dmxFixtureLevelByte(b);
        } else if (colorMode == 2) {
            // k is the black share, taken out of the three inks and not written itself. For r 0.5,
            // g 0.25, b 0: k = 0.5 and d = 0.5, so the inks are 0, 0.5 and 1, and the bytes 0, 127
            // and 255. Pure black makes d 0, and the guards then give 0 instead of dividing by it.
            const double k = 1.0 - std::max({r, g, b});
            const double d = 1.0 - k;
            out[0] = dmxFixtureLevelByte(d > 0.0 ? (1.0 - r - k) / d : 0.0);
            out[1] = dmxFixtureLevelByte(d > 0.0 ? (1.0 - g - k) / d : 0.0);
            out[2] = dmxFixtureLevelByte(d > 0.0 ? (1.0 - b - k) / d : 0.0);
        } else {
            return false;
        }
        return true;
    }
    default:
        // Types such as Position and VideoTap end here: the walk still counts their channels, but
        // the bytes in them stay as they were.
        return false;
    }
}

} // namespace

void dmxFixtureWriteLayouts(const DMXFixtureMode* mode, qint32 n, const MutLockArray<DMXUniverseLayout::Ptr>& layouts,
                            const QHash<QString, DMXFixtureValue>& values,
                            const std::function<DMXFixturePortTarget(qint64 universeID)>& portAt)
{
    // This read lock is held for the whole pass, including the calls to portAt and markChanged, so
    // neither may change the layout list.
    auto lg = layouts.readGuard();
    for (const auto& layout : layouts.array()) {
        if (!layout || !layout->enabled())
            continue;
        const qint32 start = layout->startChannel();
        if (start < 0 || start >= kUniverse)
            continue;
        const DMXFixturePortTarget port = portAt ? portAt(layout->universeID()) : DMXFixturePortTarget{};
        if (!port.channels)
            continue;
        // j is the channel in the universe and runs on across fixtures; u counts the channels used
        // by the current fixture.
        qint64 j = start;
        // Every loop is bounded by the universe: counts typed in or loaded may be huge.
        const qint32 fixtures = std::clamp<qint32>(layout->fixtureCount(), 0, kUniverse);
        const qint32 limit = std::clamp<qint32>(n, 0, kUniverse);
        // Without a mode or with n of 0 or less no byte is written, yet the port is still marked
        // changed below.
        bool layoutDone = !mode || limit == 0;
        for (qint32 f = 0; f < fixtures && !layoutDone && j < kUniverse; ++f) {
            // The next fixture starts where this one stopped. n is a cap, not a stride: with n = 4
            // and descriptions that fill 3 channels, fixtures lie 3 apart.
            const qint64 fixtureStart = j;
            qint32 u = 0;
            auto dg = mode->channelDescriptions().readGuard();
            for (const auto& d : mode->channelDescriptions().array()) {
                // Type and colour mode are read once, so width and bytes agree even if main edits
                // the description during the walk.
                const qint64 type = d->dataType();
                const qint64 colorMode = d->colorMode();
                const qint32 width = DMXChannelDescription::channelsPerRepeat(type, colorMode);
                // Takes no channels: its repeats would never move the walk on.
                if (width <= 0)
                    continue;
                const qint64 repeats = std::clamp<qint64>(d->repeatCount(), 0, kUniverse);
                const auto found = values.constFind(d->key());
                std::uint8_t bytes[3] = {0, 0, 0};
                // The bytes are worked out once and repeated. Without a usable value the walk
                // still moves on, which keeps later channels in their places.
                const bool has = found != values.constEnd() && repeatBytes(type, colorMode, *found, bytes);
                for (qint64 r = 0; r < repeats && u < limit && !layoutDone; ++r) {
                    if (j >= kUniverse) {
                        layoutDone = true;
                        break;
                    }
                    // A colour that would not fit whole ends the layout unwritten.
                    if (width > 1 && j + width > kUniverse) {
                        // Three colour bytes starting at 509 end at 511 and fit; starting at 510
                        // they do not.
                        layoutDone = true;
                        break;
                    }
                    // Unlike the end of the universe, the fixture's own limit may cut a colour:
                    // with n = 4 and two RGB colours, the second writes only its red byte.
                    for (qint32 c = 0; c < width && u < limit; ++c) {
                        if (has)
                            port.channels[j].store(bytes[c], std::memory_order_relaxed);
                        ++j;
                        ++u;
                    }
                }
                if (u >= limit || layoutDone)
                    break;
            }
            // A fixture that took nothing: every later one would take nothing too.
            if (j == fixtureStart)
                break;
        }
        // Called after the bytes are stored, and also when no channel had a value. The test is
        // needed because calling an empty std::function throws.
        if (port.markChanged)
            port.markChanged();
    }
}
