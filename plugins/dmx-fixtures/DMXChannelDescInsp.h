#pragma once
// "DMX Channel Description": follows the channel row selected in the fixtures inspector's outline.
// It shows the channel's key, data type, channel count and repeats, and edits its colour mode
// (grey, RGB or CMY), which nothing else sets: the channel's width changes with it, so the
// controller rebuilds its items and the outline reloads.
// The inspected object is a DMXChannelDescriptionRef: the description and the controller it
// belongs to (descriptions are plain model objects).
//
// Threads: inspect and uninspect from any thread (they only mark); the panel on main.
#include "plugins/dmx-fixtures/models/DMXFixturesController.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/SharedInsp.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>

#include <atomic>
#include <mutex>

class DMXChannelDescriptionRef : public MirxObject, public InspectableObjectProtocol {
public:
    using Ptr = std::shared_ptr<DMXChannelDescriptionRef>;
    DMXChannelDescriptionRef(DMXChannelDescription::Ptr description, const DMXFixturesController::Ptr& controller);
    QString description() const override { return QStringLiteral("<DMXChannelDescriptionRef>"); }

    const DMXChannelDescription::Ptr& channel() const { return channel_; }
    DMXFixturesController::Ptr controller() const { return controller_.lock(); }

    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    void setInspected(bool inspected) override;
    bool inspected() const override { return channel_ && channel_->inspected(); }
    QString inspClassName() const override { return QStringLiteral("DMXChannelDescription"); }

private:
    const DMXChannelDescription::Ptr channel_;
    const std::weak_ptr<DMXFixturesController> controller_;
};

class DMXChannelDescriptionInspector : public SharedInspector<DMXChannelDescriptionInspector> {
public:
    static constexpr const char* kInspectorName = "DMX Channel Description";
    static const QStringList kColorModeTitles;   // "Grey", "RGB", "CMY": codes 0, 1, 2

    DMXChannelDescriptionInspector();
    ~DMXChannelDescriptionInspector() override;
    QString className() const override { return QStringLiteral("DMXChannelDescriptionInspector"); }

    // The class entry points of descriptions: show one (replacing the shown one), or none.
    static void inspectDescription(const DMXChannelDescription::Ptr& d, const DMXFixturesController::Ptr& c);
    static void uninspectAllDescriptions();
    // A field of the shown description was edited elsewhere: the panel shows it anew.
    static void reloadShownDescription();

    void awakeFromNib();
    bool refresh() override;
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;

    // The colour-mode pop-up's action: codes 0-2, for colour and video-tap channels; anything
    // else changes nothing.
    void colorModeChosen(int index);
    DMXChannelDescriptionRef::Ptr inspectedRef() const;

    QLabel* keyLabel() const { return keyLabel_.data(); }
    QComboBox* colorModePopUp() const { return colorModePopUp_.data(); }

private:
    void _reload();

    void _hold(DMXChannelDescriptionRef::Ptr ref);

    std::atomic<bool> panelNeedsReload_{false};
    // The base keeps inspected objects weakly; the shown reference lives here.
    std::mutex heldLock_;
    DMXChannelDescriptionRef::Ptr held_;
    bool reloading_ = false;
    QPointer<QLabel> keyLabel_;
    QPointer<QLabel> dataTypeLabel_;
    QPointer<QLabel> channelsLabel_;
    QPointer<QLabel> repeatsLabel_;
    QPointer<QComboBox> colorModePopUp_;
};
