#pragma once
// The cue outline's host over a cue-list engine: reads the engine's sorted and filtered cues,
// data sources, current cues and settings, edits its cue list, and reloads the outline on the
// engine's notifications (the highlight follows the current cues). The plugin makes one with its
// engine and hands it to its CuesOutlineController (attach), and may subclass it for the commands
// that need its panel: the context menu, new cues, the colour panel, inspectors, the media bin.
//
// Threads: main only; the engine's notifications are observed on main.
#include "plugins/cues/CuesOutlineHost.h"

#include "platform/foundation/PLObserverToken.h"

#include <QColorDialog>
#include <QMenu>
#include <QPointer>

#include <memory>

class CuesEngine;
class CuesOutlineController;

class CuesOutlineEngineHost : public CuesOutlineHost {
public:
    explicit CuesOutlineEngineHost(std::weak_ptr<CuesEngine> engine);
    ~CuesOutlineEngineHost() override;

    // Observes the engine for this controller (none: stops).
    void attach(CuesOutlineController* controller);
    std::shared_ptr<CuesEngine> engine() const { return engine_.lock(); }

    QString pluginName() const override;
    QList<CuePtr> sortedFilteredCues() const override;
    QList<CuePtr> cuesArray() const override;
    std::shared_ptr<CueValueDataSource> findDataSourceWithName(const QString& name) const override;
    QList<std::shared_ptr<CueValueDataSource>> dataSources() const override;
    // "None", the data sources by kind and name, then the layers (kind 64).
    QList<TargetItem> targetsMenu() const override;
    bool isCurrentCue(const CueValue* cue) const override;
    double currentCueStartTime() const override;
    CuesOutlineRules::TimeBase timeBase() const override;
    std::int64_t clipDisplayMode() const override;

    void setLoadingPreset(bool loading) override;
    void resortAndFilterCuesArray() override;
    void validateCueValues() override;
    void appendCues(const QList<CuePtr>& cues) override;
    void removeTopLevelCues(const QList<CuePtr>& cues) override;
    void insertCuesAtTime(const QList<CuePtr>& cues, double time, int baseIndex) override;
    CuePtr createCueAtStartTime(double time) override;

    std::optional<double> mediaDurationAtPath(const QString& path) const override;
    QList<MediaMenuEntry> mediaMenuEntries() const override;

    void deleteCues(const QList<CuePtr>& cues) override;
    CuePtr createNewCueAtSelectedRow(const CuePtr& lastSelected, bool rowSelected) override;
    void inspectJumpReceiver(const CuePtr& cue) override;
    // A Ctrl-click on a media cue's value: its clip in the Files tab.
    void inspectMediaFile(const CuePtr& cue) override;
    // The media cues' clips shown in the workspace inspector's Files tab, other inspections
    // ended; nothing without a clip or without the tab.
    static void inspectClips(const QList<CuePtr>& cues);
    void shiftCuesByTime(const QList<CuePtr>& cues, double delta) override;
    void setTimeFromOutline(double time) override;
    void jumpToCue(const CuePtr& cue) override;
    // The outline's context menu: new, delete, group, auto-group, copy, paste, enable, disable,
    // lock, unlock, update clips from their layers, inspect clips, expand and collapse all; each
    // acts on the rows acted on. Made once, on main.
    QMenu* contextualMenu() const override;

    // A click in a colour cell: the cue is the one the colour panel edits; an unlocked one's
    // colour goes to the panel, which comes to the front.
    void colorClick(const CuePtr& cue) override;
    // The panel's colour: the selected rows' unlocked cues take it, or the clicked cue when none
    // is selected.
    void colorChanged(const QColor& color);
    QColorDialog* colorPanel() const { return colorPanel_.data(); }

private:
    std::weak_ptr<CuesEngine> engine_;
    CuesOutlineController* controller_ = nullptr;   // non-owning; detached by attach(nullptr)
    PLObserverToken reloadObserver_;
    PLObserverToken followObserver_;
    PLObserverToken dataSourcesObserver_;
    mutable std::unique_ptr<QMenu> contextualMenu_;
    std::weak_ptr<CueValue> colorCue_;
    QPointer<QColorDialog> colorPanel_;
};
