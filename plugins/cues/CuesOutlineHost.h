#pragma once
// What the cue outline reads from and asks of the cue list it shows (the Cue List plugin, over its
// engine): the sorted and filtered cues, the targets, the current cues, the time base, and the
// edits and commands of the list. The outline keeps no cue state of its own besides the drag in
// flight; it reloads when the host says so (CuesOutlineController::reloadOutline).
//
// Threads: main only. The host outlives the controller or tells it to detach first.
#include "plugins/cues/CuesOutlineRules.h"

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class CueValue;
class CueValueDataSource;
class QMenu;

class CuesOutlineHost {
public:
    using CuePtr = std::shared_ptr<CueValue>;

    // One item of the targets menu: its kind (0 "None", 64 a layer), its title (the target name).
    struct TargetItem {
        std::int64_t kind = 0;
        QString title;
        bool enabled = true;     // headings are not
        bool separator = false;
    };

    virtual ~CuesOutlineHost() = default;

    // ---- reading
    virtual QString pluginName() const = 0;
    // The top level of the outline, in order.
    virtual QList<CuePtr> sortedFilteredCues() const = 0;
    // The list's top-level cues (sorted by time).
    virtual QList<CuePtr> cuesArray() const = 0;
    virtual std::shared_ptr<CueValueDataSource> findDataSourceWithName(const QString& name) const = 0;
    virtual QList<std::shared_ptr<CueValueDataSource>> dataSources() const { return {}; }
    // The targets menu: "None" first, then the data sources and the layers.
    virtual QList<TargetItem> targetsMenu() const = 0;
    // Whether the cue is the currently published cue of its target.
    virtual bool isCurrentCue(const CueValue* cue) const = 0;
    virtual double currentCueStartTime() const = 0;
    virtual CuesOutlineRules::TimeBase timeBase() const = 0;
    // 0 file name, 1 thumbnail.
    virtual std::int64_t clipDisplayMode() const { return 0; }
    // The clip's length in seconds; none when the media library has no such file or it has none.
    virtual std::optional<double> mediaDurationAtPath(const QString& path) const
    {
        (void)path;
        return std::nullopt;
    }
    // The jump button's colours for a cue whose jump receiver has a colour set; none without one.
    struct JumpColors {
        QColor onFill, onText, onStroke, offFill, offText, offStroke;
    };
    virtual std::optional<JumpColors> jumpColorsForCue(const CueValue* cue) const
    {
        (void)cue;
        return std::nullopt;
    }

    // ---- list edits (the caller resorts afterwards)
    virtual void setLoadingPreset(bool loading) { (void)loading; }
    virtual void resortAndFilterCuesArray() = 0;
    virtual void validateCueValues() = 0;
    // Appends cues to the list, the list their delegate.
    virtual void appendCues(const QList<CuePtr>& cues) = 0;
    // Takes top-level cues out of the list (they are not torn down: they move).
    virtual void removeTopLevelCues(const QList<CuePtr>& cues) = 0;
    // Re-times cues already in the list (the first lands on `time`, the others keep their
    // spacing) and places the first at `baseIndex`.
    virtual void insertCuesAtTime(const QList<CuePtr>& cues, double time, int baseIndex) = 0;
    // A new cue, the list its delegate (not yet in the list).
    virtual CuePtr createCueAtStartTime(double time) = 0;

    // ---- commands the outline's keys and clicks run
    virtual void deleteCues(const QList<CuePtr>& cues) { (void)cues; }
    // A new cue at the last selected row's cue (`rowSelected`: its row is selected); the new cue,
    // or none.
    virtual CuePtr createNewCueAtSelectedRow(const CuePtr& lastSelected, bool rowSelected)
    {
        (void)lastSelected, (void)rowSelected;
        return nullptr;
    }
    virtual void clearSearch() {}
    virtual void shiftCuesByTime(const QList<CuePtr>& cues, double delta) { (void)cues, (void)delta; }
    // Moves the list's time there (the time slider) and refreshes the current-cue display.
    virtual void setTimeFromOutline(double time) { (void)time; }
    virtual void jumpToCue(const CuePtr& cue) { (void)cue; }
    virtual void colorClick(const CuePtr& cue) { (void)cue; }
    // Shows the cue's jump receiver in its inspector (none: closes the item inspectors).
    virtual void inspectJumpReceiver(const CuePtr& cue) { (void)cue; }
    // Shows the media file in the workspace inspector's "Files" tab.
    virtual void inspectMediaFile(const CuePtr& cue) { (void)cue; }
    // The media menu's entries: the media bin's files as (title, path), two levels deep.
    struct MediaMenuEntry {
        QString title;
        QString path;                    // empty for a page
        QList<MediaMenuEntry> children;  // a page's files
    };
    virtual QList<MediaMenuEntry> mediaMenuEntries() const { return {}; }
    // The context menu (commands act on the rows acted on); none: no menu.
    virtual QMenu* contextualMenu() const { return nullptr; }
};
