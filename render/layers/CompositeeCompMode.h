#pragma once
// The composition tab's blend mode: what a chosen entry of the mode pop-up does to the compositee
// (a blend recipe, a Quartz Composer file, or a Core Image filter with its stored settings), the
// slider items of a Core Image mode's settings, and the pop-up's entry for the compositee's mode.
//
// Threads: choose() and showModeIn() on the thread of the change, as the tab's actions; the
// settings items are made and dropped on main (settingsItems() there too), through the host.
#include "render/layers/CompositeePanelDelegate.h"

#include <QList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class Compositee;
class PLMenuItemRep;
class PopUpButtonUIObjectProtocol;
class SliderUIObjectProtocol;

// What the blend mode asks of the tab that owns it.
class CompositeeCompModeHost {
public:
    virtual ~CompositeeCompModeHost() = default;
    virtual std::shared_ptr<Compositee> compositee() const = 0;
    // Runs f on main while the tab lives and is not torn down.
    virtual void onMainWhileLive(std::function<void()> f) = 0;
    // Runs f on main with the tab's panel, when it has one.
    virtual void onPanel(std::function<void(CompositeePanelDelegate&)> f) = 0;
};

class CompositeeCompMode {
public:
    // `host` is non-owning: it owns the mode and outlives it.
    explicit CompositeeCompMode(CompositeeCompModeHost& host) : host_(host) {}

    // Applies a chosen entry; false for none, a separator or the search entry (nothing done).
    bool choose(const std::shared_ptr<PLMenuItemRep>& item);
    // The pop-up shows the compositee's mode, without output.
    void showModeIn(PopUpButtonUIObjectProtocol& popUp) const;
    // One slider per setting of a Core Image mode (main thread).
    QList<std::shared_ptr<SliderUIObjectProtocol>> settingsItems() const { return settingsItems_; }
    // The settings items go (main thread).
    void prepareToBeDeleted();

private:
    void installSettings(const std::optional<QVariantMap>& assetSnapDict);
    void clearSettings();

    CompositeeCompModeHost& host_;
    QList<std::shared_ptr<SliderUIObjectProtocol>> settingsItems_;   // main
};
