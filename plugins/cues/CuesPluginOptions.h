#pragma once
// The options object of a Cue List plugin: it stands for the plugin in the inspector framework,
// so that inspecting the plugin shows its settings in the one "Cues Inspector". The plugin itself
// is reached through CuesOptionsHost (its engine for the settings, and the few operations that
// need the plugin: the navigation receivers, the time-source picker, the CSV import question).
//
// Threads: inspection from any thread (as InspectorObject); the host is held weakly.
#include "platform/foundation/MirxObject.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QString>

#include <atomic>
#include <memory>

class CueListNavigation;
class CueValueDataSource;
class CuesEngine;
class CuesPluginOptionsInspector;
class PLNodeReceiver;
class PopUpButtonUIObjectProtocol;

// What the options inspector asks of its plugin beyond the engine's settings. The defaults act on
// the engine alone.
class CuesOptionsHost {
public:
    virtual ~CuesOptionsHost();
    virtual std::shared_ptr<CuesEngine> cuesEngine() const = 0;
    virtual std::shared_ptr<CueListNavigation> cuesNavigation() const { return nullptr; }
    // The plugin's time-source picker (its pop-up's item), which the inspector's pop-up shows too.
    virtual std::shared_ptr<PopUpButtonUIObjectProtocol> timeSyncPickerItem() const { return nullptr; }

    // Shows the data source at the index in its inspector; an index outside the list closes it.
    virtual void inspectCueValueDataSourceAtIndex(qsizetype index);
    // Shows navigation receiver 0, 1 or 2 in its inspector; any other index closes them.
    virtual void inspectNavReceiverAtIndex(qsizetype index);
    // Deletes the data source, with its cues or leaving them without target.
    virtual void deleteDataSource(const std::shared_ptr<CueValueDataSource>& ds, bool andDeleteAssociatedCues);
    // Moves the data source at `from` to `to` (an index of the shortened list).
    virtual void moveCueDataSource(qsizetype from, qsizetype to);
    // A data source took a new name: its cues follow.
    virtual void cueValueDataSourceNameChanged(const std::shared_ptr<CueValueDataSource>& ds, const QString& oldName);
    // Reads the file and asks whether to replace the cues ("Continue") before it does.
    virtual void importCuesFromTextFileAtPath(const QString& path);
    virtual bool writeCuesToTextFileAtPath(const QString& path);
    // The receiver of row 0 ("Jump To Cue By Float"), 1 (by index) or 2 (by title).
    std::shared_ptr<PLNodeReceiver> navReceiverAtIndex(int row) const;
};

class CuesPluginOptions : public MirxObject, public InspectableObjectProtocol,
                          public std::enable_shared_from_this<CuesPluginOptions> {
public:
    explicit CuesPluginOptions(std::weak_ptr<CuesOptionsHost> plugin = {});

    // The one inspector, made and registered on the first call with a widget application.
    static std::shared_ptr<CuesPluginOptionsInspector> optionsInspector();
    // Each ignores a missing object.
    static void inspectThisObject(const std::shared_ptr<CuesPluginOptions>& object);
    static void inspectThisObjectToo(const std::shared_ptr<CuesPluginOptions>& object);
    static void uninspectThisObject(const std::shared_ptr<CuesPluginOptions>& object);
    static void uninspectAll();
    static std::shared_ptr<CuesPluginOptions> firstInspectedObject();

    std::shared_ptr<CuesOptionsHost> plugin() const { return plugin_.lock(); }
    void setPlugin(const std::weak_ptr<CuesOptionsHost>& plugin) { plugin_ = plugin; }

    // A change inspects or uninspects this object.
    void setInspectedAndInspect(bool inspected);
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    void setInspected(bool inspected) override { inspected_.store(inspected); }
    bool inspected() const override { return inspected_.load(); }
    QString inspClassName() const override { return QStringLiteral("CuesPluginOptions"); }

private:
    std::weak_ptr<CuesOptionsHost> plugin_;
    std::atomic<bool> inspected_{false};
};
