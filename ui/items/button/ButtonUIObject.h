#pragma once
// The button item: a toggle (type 1) latches its value, a momentary button (type 0) only fires
// on press and its value stays off. Titles for off and on. BoolNodeReceivers drive it: value mode
// sets the state, toggle mode toggles. Snapshot keys beside the base's: "val" (local, toggles
// only); "echNOn" / "echNOff" (full, only when not 127 / 0). The local-preset update flag picks
// what a local load restores: 1 the value, 2 the senders, 4 the receivers (and soft takeover).
// Soft takeover: while armed, receiver values are held back until one matches the last value the
// mouse (or a loaded preset) set.
//
// Threads: any (see PLUIObject); value and type are atomics, the titles under their own leaf lock.
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/items/PLEchoNoteVelocities.h"

#include <QImage>
#include <QSizeF>

#include <functional>
#include <optional>
#include "ui/items/PLUIObject.h"
#include "ui/items/PLUIObjectKindInsp.h"
#include "ui/items/PLUIObjectPreset.h"

// A button's preset: the stored local snapshot plus the update flag a recall applies to the item
// (bits as localPresetUpdateFlag). Snapshot key "prstUpdFl2" (only when not 7); the older
// "prstUpdFl" lacked the receivers bit, which it then restores.
class ButtonUIObjectPreset : public PLUIObjectPreset {
public:
    static constexpr const char* kInspectorName = "ButtonPresetInspector";

    static std::shared_ptr<ButtonUIObjectPreset> createWithObject(const std::shared_ptr<PLUIObject>& object);
    // The one button-preset inspector (registered by ui/items/views); null when there is none.
    std::shared_ptr<InspectorPaneProtocol> presetInspector() const override
    {
        return InspectionSeams::inspectorNamed(QString::fromLatin1(kInspectorName)).value_or(nullptr);
    }
    qint32 presetUpdateFlag() const { return presetUpdateFlag_.load(); }
    void setPresetUpdateFlag(qint32 flag) { presetUpdateFlag_.store(flag & 7); }
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;

protected:
    using PLUIObjectPreset::PLUIObjectPreset;

private:
    std::atomic<qint32> presetUpdateFlag_{7};
};

class ButtonUIObject : public PLUIObject, public virtual ButtonUIObjectProtocol, public PLUIObjectKindInsp<ButtonUIObject> {
public:
    static std::shared_ptr<ButtonUIObject> create();
    ~ButtonUIObject() override;

    QString description() const override;

    // Inspection: PLUIObjectKindInsp.
    static constexpr const char* kInspectorName = "ButtonInspector";

    bool boolValue() const override { return value_.load(); }
    int intValue() const override { return value_.load() ? 1 : 0; }
    double doubleValue() const override { return value_.load() ? 1.0 : 0.0; }
    // A toggle takes the value; a momentary button fires when the value is on and stays off.
    // Output fires the action.
    void setBoolValue(bool value, bool andOutput = true) override;
    void setIntValue(int value, bool andOutput = true) override;        // > 0 is on
    void setFloatValue(double value, bool andOutput = true) override;   // >= 0.5 is on; NaN is dropped
    void toggle() override;
    bool defaultValue() const override { return defaultValue_.load(); }
    void setDefaultValue(bool value) override { defaultValue_.store(value); }

    qint64 buttonType() const override { return buttonType_.load(); }
    void setButtonType(qint64 type) override;
    QString title() const override;
    void setTitle(const QString& title) override;
    QString title2() const override;
    void setTitle2(const QString& title) override;

    qint64 buttonDrawType() const { return buttonDrawType_.load(); }
    void setButtonDrawType(qint64 type);   // 0 standalone, 1 left end, 2 middle, 3 right end
    void setUIItemDescription(const QString& description) override;

    // ---- receivers, echo and soft takeover
    qint32 echoNoteOnVel() const { return echoNoteOnVel_.load(); }
    qint32 echoNoteOffVel() const { return echoNoteOffVel_.load(); }
    // Clamped to 0..127; the current value is echoed again with the new velocities.
    void setEchoNoteOnVel(qint32 velocity);
    void setEchoNoteOffVel(qint32 velocity);
    void resendLastEchoMsg();
    void viewBecameVisible() override;
    // The or of the source types of the enabled receivers without toggle-on-input; -1 for none.
    qint32 enabledReceiverSrcMask() const;
    bool softTakeoverFlag() const { return softTakeoverFlag_.load(); }
    void setSoftTakeoverFlag(bool flag);
    bool lastReceivedValue() const { return lastReceivedValue_.load(); }
    bool lastReceivedMIDIOSCValue() const { return lastReceivedMIDIOSCValue_.load(); }
    bool lastReceivedDSValue() const { return lastReceivedDSValue_.load(); }
    bool lastReceivedMouseValue() const { return lastReceivedMouseValue_.load(); }
    // The view's press: stores the value for soft takeover, then sets it with output.
    void setLastReceivedMouseValue(bool value);

    // Class-wide settings (the Buttons preferences): soft-takeover modes for MIDI/OSC receivers and
    // for every other receiver (0 off, 1 jump, 2 pick up), echo velocities of new items.
    static qint64 softTakeoverMode();
    static void setSoftTakeoverMode(qint64 mode);
    static qint64 softTakeoverDSMode();
    static void setSoftTakeoverDSMode(qint64 mode);
    static qint32 defaultEchoNoteOnVel();
    static void setDefaultEchoNoteOnVel(qint32 velocity);
    static qint32 defaultEchoNoteOffVel();
    static void setDefaultEchoNoteOffVel(qint32 velocity);

    // ---- colours
    // The theme's button colour dictionary (the defaults overlaid with "buttonColorDict" of the
    // user default "colors"), which buttons, pop-ups and local presets share: "selected" /
    // "unselected", then "sync" / "unsync", then the state colours. A copy any thread may read;
    // empty without a GUI application.
    static QVariantMap buttonColorDict();
    // Main thread: takes the theme's dictionary again (the colour editors change it in place).
    static void refreshButtonColorDict();
    QVariantMap partialRelevantColorDict() const override;
    // The theme copy first, then the base's (preset labels, views).
    void redrawNotification() override;

    // ---- image tiles: drawn in place of the titles
    // A strip of three tiles (off, transition, on), each tileSize; an image that is not exactly
    // three tiles wide, or a size below 1, is logged and leaves none. The owner redraws.
    void useThisImageTile(const QImage& strip, const QSizeF& tileSize);
    // Strips by "selected"/"unselected", then "sync"/"unsync" (as _allocColorDictForImage makes
    // them); the views redraw.
    void useThisImageTileDict(const QVariantMap& dict, const QSizeF& tileSize);
    // The strip for the item's state (selected, driven by a receiver); null when none.
    QImage allocSafelyGetImgTiles() const override;
    QSizeF imgTileSize() const override;
    qint64 imgTileSizingMode() const override { return imgTileSizingMode_.load(); }
    void setImgTileSizingMode(qint64 mode) { imgTileSizingMode_.store(mode); }
    // A black-and-white strip tinted with the theme's off, transition and on text colours of each
    // of the four states of the button colour dictionary; a state whose colours are missing is
    // left out. Empty for a null image.
    static QVariantMap _allocColorDictForImage(const QImage& strip);

    // ---- snapshots
    qint32 localPresetUpdateFlag() const { return localPresetUpdateFlag_.load(); }
    void setLocalPresetUpdateFlag(qint32 flag) { localPresetUpdateFlag_.store(flag & 7); }
    // Old button snapshots carry "buttonValue"; the conversion gives a local snapshot ("val",
    // "rcvrs") or null when the snapshot is not an old one.
    static bool isOldFormatSnapshot(const QVariantMap& snapshot);
    static std::optional<QVariantMap> convertOldFormatSnapshot(const QVariantMap& snapshot);

    QVariantMap createSnapshot() const override;
    QVariantMap createLocalSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    void loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    // The base's, and for a toggle the value equals defaultValue.
    bool defaultState() const override;
    void resetToDefault(bool andOutput = true) override;

    // A dropped data source's "BoolNodeReceiver" entry goes into the first receiver (made when
    // there is none).
    void dataSourceDropHappened(const QVariantMap& dict) override;

    // Asked before one of the button's receivers follows a new source address; false refuses it
    // (an owner keeps its controls off its own outputs). Empty: every address is taken.
    void setReceiverPathCheck(std::function<bool(const QString& path)> check);

protected:
    ButtonUIObject();
    bool _receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override;
    QStringList _acceptedReceiverClassNames() const override { return {QStringLiteral("BoolNodeReceiver")}; }
    std::shared_ptr<PLNodeReceiver> _makeReceiver(const QString& src) override;
    std::shared_ptr<InspectorPaneProtocol> _kindInspector() const override { return inspectorInstance(); }
    void _boolReceived(BoolNodeReceiver* receiver, bool value) override;
    void _toggleReceived(BoolNodeReceiver* receiver) override;
    void _receiverEnableFlagChanged(PLNodeReceiver* receiver) override;
    std::shared_ptr<PLUIObjectPreset> _makePreset() override;

public:
    // A recall applies the preset's update flag, which then holds until the next full load.
    void presetTriggered(PLUIObjectPreset* preset) override;
    // The base's, then the inspector refreshes.
    void presetUpdated(PLUIObjectPreset* preset) override;
    void deletePresetAtIndex(qint64 index) override;

private:
    void _echo();
    void _setEchoVelocities(std::optional<qint32> on, std::optional<qint32> off);
    std::shared_ptr<BoolNodeReceiver> _firstPlainEnabledReceiver() const;

    std::atomic<bool> value_{false};
    std::atomic<bool> defaultValue_{false};
    std::atomic<qint64> buttonType_{0};
    std::atomic<qint64> buttonDrawType_{0};
    std::atomic<bool> lastReceivedValue_{false};
    std::atomic<bool> lastReceivedMIDIOSCValue_{false};
    std::atomic<bool> lastReceivedDSValue_{false};
    std::atomic<bool> lastReceivedMouseValue_{false};
    std::atomic<bool> softTakeoverFlag_{false};
    std::atomic<qint32> localPresetUpdateFlag_{7};
    std::atomic<qint32> echoNoteOnVel_;
    std::atomic<qint32> echoNoteOffVel_;
    mutable std::mutex pathCheckLock_;   // a leaf
    std::function<bool(const QString&)> pathCheck_;
    mutable std::mutex imgTilesLock_;   // a leaf: the three below
    QImage imgTiles_;
    QVariantMap imgTilesDict_;
    QSizeF imgTileSize_;
    std::atomic<qint64> imgTileSizingMode_{0};
    mutable std::mutex titleLock_;   // a leaf
    QString title_ = QStringLiteral("OFF");
    QString title2_ = QStringLiteral("ON");
};
