#pragma once
// The fixture of one DMX Fixtures plugin: its channel count N (4 at first), its modes (the one
// selected builds the items) and its universe layouts; the UI builder holding one item per channel
// description of the selected mode; and the push that writes the items used since the last pass
// into the dedicated DMX outputs (M5DMXManager's, by position).
//
// Snapshot: "state" {"uiBuilder": the builder's local-preset snapshot}, "modesButton" {"selected"}
// and the fixture itself: "numberOfChannels", "fixtureModes", "universeLayouts" (a snapshot
// without them keeps the defaults).
//
// Threads: everything on main except pushValuesToPorts (the Art-Net send thread), which reads the
// selected index, the lists under their locks and drains the builder's triggered table.
#include "control/input/DMXFixtureModel.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class M5DMXManager;
class UIBuilder;

// What the controller tells the panel that shows its modes pop-up. Main thread.
class DMXFixturesControllerDelegate {
public:
    virtual ~DMXFixturesControllerDelegate() = default;
    virtual void fixtureModesChanged() = 0;
};

class DMXFixturesController : public MirxObject,
                              public InspectableObjectProtocol,
                              public std::enable_shared_from_this<DMXFixturesController> {
public:
    using Ptr = std::shared_ptr<DMXFixturesController>;
    static constexpr int kMaxChannels = 512;

    static Ptr create();
    DMXFixturesController();
    ~DMXFixturesController() override;
    QString description() const override { return QStringLiteral("<DMXFixturesController>"); }

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // Modes and layouts emptied; N 4; "Default Mode" of four level channels; one layout on
    // output 0 from channel 0, two fixtures.
    void resetToDefault();
    // Every mode gets n default descriptions; the items are rebuilt, keeping the values of
    // surviving keys. n is clamped to 0..512.
    void setNumberOfChannels(qint32 n);
    qint32 numberOfChannels() const { return numberOfChannels_.load(); }

    MutLockArray<DMXFixtureMode::Ptr>& fixtureModes() { return modes_; }
    MutLockArray<DMXUniverseLayout::Ptr>& universeLayouts() { return layouts_; }

    // The modes pop-up: labels in order, the selection (-1 none: mode 0 is used).
    QStringList modeLabels() const;
    qint32 selectedModeIndex() const { return selectedMode_.load(); }
    // A user choice: stores it and rebuilds the items.
    void selectMode(qint32 index);
    DMXFixtureMode::Ptr activeMode() const;
    // Labels changed or modes added: the panel refills its pop-up.
    void populateModesMenu();

    std::shared_ptr<UIBuilder> uiBuilder() const { return uiBuilder_; }
    void setDelegate(const std::weak_ptr<DMXFixturesControllerDelegate>& d) { delegate_ = d; }
    // One item per description of the active mode that starts within the first N channels.
    void populateUIBuilder();
    // The send pass: the values of the items used since the last pass into the outputs.
    void pushValuesToPorts(M5DMXManager& manager);

    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);

    // ---- inspection (the one fixtures inspector, registered by the plugin's class set-up)
    static void setSharedInspector(const std::shared_ptr<InspectorPaneProtocol>& inspector);
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    void setInspected(bool inspected) override { inspected_.store(inspected); }
    bool inspected() const override { return inspected_.load(); }
    QString inspClassName() const override { return QStringLiteral("DMXFixturesController"); }

private:
    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<qint32> numberOfChannels_{4};
    std::atomic<qint32> selectedMode_{-1};
    MutLockArray<DMXFixtureMode::Ptr> modes_;
    MutLockArray<DMXUniverseLayout::Ptr> layouts_;
    std::shared_ptr<UIBuilder> uiBuilder_;
    std::weak_ptr<DMXFixturesControllerDelegate> delegate_;
};
