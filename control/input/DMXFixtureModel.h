#pragma once
// A DMX fixture as the fixtures plugin lays it onto Art-Net output universes: modes (ordered
// channel descriptions, each naming the UI item that drives it), and universe layouts (which
// dedicated output, from which channel, how many copies). Plain objects owned by the plugin's
// controller; dmxFixtureWriteLayouts is the byte walk of one send pass.
//
// Bad input never reaches past the universe: a repeat count of 0 or less takes no channels, a
// layout starting outside 0..511 is skipped, bytes clamp to 0..255 and a pop-up with no selection
// writes nothing.
//
// Threads: descriptions and layouts are edited on main with plain atomic stores and read by the
// Art-Net send thread; key and label are guarded by their own leaf lock; the description list of
// a mode is a locked array (readers walk it under its read lock).
#include "platform/basics/MutLockArray.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class DMXChannelDescription {
public:
    using Ptr = std::shared_ptr<DMXChannelDescription>;
    enum DataType : qint64 { None0 = 0, None1 = 1, Level = 2, Button = 3, PopUp = 4, Color = 5,
                             Position = 6, VideoTap = 7, AudioSpectrum = 8 };

    static Ptr createWithKey(const QString& key);
    explicit DMXChannelDescription(const QString& key = QString());

    // repeatCount (0 for a count of 0 or less) times the width of one repeat.
    qint32 numberOfChannels() const;
    // Width of one repeat: 1, or 1/3/3 for colours in grey/RGB/CMY, 2 for a position, 0 otherwise.
    static qint32 channelsPerRepeat(qint64 dataType, qint64 colorMode);

    QString key() const;
    void setKey(const QString& key);
    qint64 dataType() const { return dataType_.load(); }
    void setDataType(qint64 t) { dataType_.store(t); }
    qint64 colorMode() const { return colorMode_.load(); }
    void setColorMode(qint64 m) { colorMode_.store(m); }
    qint64 repeatCount() const { return repeatCount_.load(); }
    void setRepeatCount(qint64 n) { repeatCount_.store(n); }
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool on) { inspected_.store(on); }

    QVariantMap createSnapshot() const;
    static Ptr createFromSnapshot(const QVariantMap& snapshot);

private:
    mutable std::mutex keyLock_;
    QString key_;
    std::atomic<qint64> dataType_{Level};
    std::atomic<qint64> colorMode_{1};
    std::atomic<qint64> repeatCount_{1};
    std::atomic<bool> inspected_{false};
};

class DMXFixtureMode {
public:
    using Ptr = std::shared_ptr<DMXFixtureMode>;
    static Ptr createWithLabel(const QString& label);
    explicit DMXFixtureMode(const QString& label = QString());

    // Drops every description, then adds n defaults keyed "Element 1".."Element n".
    void resetToDefault(qint32 n);
    // The descriptions starting at or after channel location, until the running sum reaches
    // location + length (the one during which it does is included).
    QList<DMXChannelDescription::Ptr> descriptionsForChannelsInRange(qint32 location, qint32 length) const;
    // The description holding channel index i; null for i < 0 or past the last channel.
    DMXChannelDescription::Ptr descriptionForChannelIndex(qint32 i) const;

    QString label() const;
    void setLabel(const QString& label);
    MutLockArray<DMXChannelDescription::Ptr>& channelDescriptions() { return descriptions_; }
    const MutLockArray<DMXChannelDescription::Ptr>& channelDescriptions() const { return descriptions_; }

    QVariantMap createSnapshot() const;
    static Ptr createFromSnapshot(const QVariantMap& snapshot);

private:
    mutable std::mutex labelLock_;
    QString label_;
    MutLockArray<DMXChannelDescription::Ptr> descriptions_;
};

class DMXUniverseLayout {
public:
    using Ptr = std::shared_ptr<DMXUniverseLayout>;
    static Ptr createLayoutWithID(qint64 universeID, qint32 startChannel, qint32 fixtureCount);
    DMXUniverseLayout(qint64 universeID, qint32 startChannel, qint32 fixtureCount);

    qint64 universeID() const { return universeID_.load(); }
    void setUniverseID(qint64 v) { universeID_.store(v); }
    qint32 startChannel() const { return startChannel_.load(); }
    void setStartChannel(qint32 v) { startChannel_.store(v); }
    qint32 fixtureCount() const { return fixtureCount_.load(); }
    void setFixtureCount(qint32 v) { fixtureCount_.store(v); }
    bool enabled() const { return enabled_.load(); }
    void setEnabled(bool on) { enabled_.store(on); }
    // Start plus fixtures times n, at most 512 (what the inspector shows as the end channel).
    qint64 endChannel(qint32 n) const;

    QVariantMap createSnapshot() const;
    static Ptr createFromSnapshot(const QVariantMap& snapshot);

private:
    std::atomic<qint64> universeID_;
    std::atomic<qint32> startChannel_;
    std::atomic<qint32> fixtureCount_;
    std::atomic<bool> enabled_{true};
};

// The value an item had when it was last used: a level (slider, button), an index (pop-up) or a
// colour (components 0..1).
struct DMXFixtureValue {
    enum Kind { Level, Index, Color } kind = Level;
    double level = 0.0;
    qint64 index = 0;
    double rgb[3] = {0.0, 0.0, 0.0};
    static DMXFixtureValue fromLevel(double v) { DMXFixtureValue x; x.kind = Level; x.level = v; return x; }
    static DMXFixtureValue fromIndex(qint64 v) { DMXFixtureValue x; x.kind = Index; x.index = v; return x; }
    static DMXFixtureValue fromColor(double r, double g, double b)
    { DMXFixtureValue x; x.kind = Color; x.rgb[0] = r; x.rgb[1] = g; x.rgb[2] = b; return x; }
};

// The output a layout writes to: its 512 bytes and the changed flag.
struct DMXFixturePortTarget {
    std::atomic<std::uint8_t>* channels = nullptr;
    std::function<void()> markChanged;
};

// 0..1 times 255, truncated toward zero, clamped to a byte (NaN gives 0).
std::uint8_t dmxFixtureLevelByte(double v);

// One pass: for every enabled layout whose port exists, walks its fixtures over the mode's
// descriptions (n channels a fixture) and writes the byte of every channel whose key has a value;
// marks the port changed. Channels without a value keep their byte.
void dmxFixtureWriteLayouts(const DMXFixtureMode* mode, qint32 n, const MutLockArray<DMXUniverseLayout::Ptr>& layouts,
                            const QHash<QString, DMXFixtureValue>& values,
                            const std::function<DMXFixturePortTarget(qint64 universeID)>& portAt);
