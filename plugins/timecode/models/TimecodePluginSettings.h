#pragma once
// The record that stands for one timecode plugin in the inspector chain: inspecting it shows the
// plugin's settings inspector (which the widget layer makes and registers). It holds the engine
// weakly and the inspected flag the inspector sets; it lives as long as the panel.
// Threads: main.
#include <atomic>
#include <memory>

class TimecodeEngine;

class TimecodePluginSettings {
public:
    using Ptr = std::shared_ptr<TimecodePluginSettings>;
    static Ptr create(const std::weak_ptr<TimecodeEngine>& plugin) { return std::make_shared<TimecodePluginSettings>(plugin); }
    explicit TimecodePluginSettings(std::weak_ptr<TimecodeEngine> plugin) : plugin_(std::move(plugin)) {}

    std::shared_ptr<TimecodeEngine> plugin() const { return plugin_.lock(); }
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool inspected) { inspected_.store(inspected); }

private:
    const std::weak_ptr<TimecodeEngine> plugin_;
    std::atomic<bool> inspected_{false};
};
