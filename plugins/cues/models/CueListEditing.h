#pragma once
// The edits of a cue list that its panel, outline and inspector start: new, delete, shift, group,
// auto-group, copy and paste (the "copypasta" pasteboard, key "genCuesPboard"), enable, disable,
// lock, unlock, colour and clip upkeep of cues; delete, reorder and layer-rename upkeep of its
// target data sources, and the targets menu's entries. Each edit takes the items it acts on (the
// outline's selected rows, or the clicked one, in ascending row order) and ends with the list's
// resort; the outline reloads on the engine's notifications. Questions (the delete warning) are
// the caller's: deleteQuestion gives the text, "cueListSuppressDeleteWarning" the default.
//
// Main thread. Non-owning of nothing: holds its engine weakly.
#include "plugins/cues/models/CuesEngine.h"
#include "control/input/M5OSCQueryManager.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class CueListEditing {
public:
    using CuePtr = CuesEngine::CuePtr;

    // The remote OSCQuery servers drags are looked up in: the program's registry unless one is given.
    explicit CueListEditing(const std::weak_ptr<CuesEngine>& engine, std::shared_ptr<M5OSCQueryManager> registry = nullptr)
        : engine_(engine), registry_(std::move(registry))
    {
    }

    static QString suppressDeleteWarningKey() { return QStringLiteral("cueListSuppressDeleteWarning"); }
    // The user default (absent = false); the setter writes and synchronises at once.
    static bool suppressDeleteWarning();
    static void setSuppressDeleteWarning(bool suppress);
    static QString pasteboardName() { return QStringLiteral("copypasta"); }
    static QString pasteboardKey() { return QStringLiteral("genCuesPboard"); }

    // ---- cues
    // A cue at the last selected item's time (or, with nothing selected, after the last cue by
    // one unit; 0 in an empty list). With that item a group whose own row is selected, the cue
    // goes into the group: `intoGroup` is set so the outline expands it.
    CuePtr createNewCueAtSelectedRow(const CuePtr& lastSelectedItem, bool itsRowSelected, CuePtr* intoGroup = nullptr);
    // "Delete group “%@” at time %@ and its contents?", "Delete “%@” at time %@?" or
    // "Delete %lu cues?" for the items.
    QString deleteQuestion(const QList<CuePtr>& items) const;
    // The name an unnamed cue is shown by: "Cue %d", "Cue %@-%d" or "Cue %d-%d".
    QString displayName(const CuePtr& item) const;
    // Deletes the unlocked items (locked ones logged "err: not deleting locked cue at time %f").
    void deleteSelectedCues(const QList<CuePtr>& items);
    void shiftSelectedCuesByTime(const QList<CuePtr>& items, double delta);   // unlocked ones
    CuePtr groupSelectedCues(const QList<CuePtr>& items);
    CuePtr createGroupForCues(const QList<CuePtr>& cues, double atTime);
    // Runs of items sharing a start time become one group each; answers the groups made or kept.
    QList<CuePtr> autoGroupCues(const QList<CuePtr>& items);
    void setEnabled(const QList<CuePtr>& items, bool enabled);   // locked items keep theirs
    void setLocked(const QList<CuePtr>& items, bool locked);
    void setColor(const QList<CuePtr>& items, const QColor& color);   // unlocked ones
    // Media cues take the clip their layer's player has settled on.
    void updateSelectedLayerCuesToTargetClip(const QList<CuePtr>& items);

    // ---- copy and paste
    void copyCues(const QList<CuePtr>& items);
    // The snapshots on the pasteboard; empty for none.
    static QVariantList pastedSnapshots();
    // At the first item's time (with it), else at the snapshots' own times. The first cue made.
    CuePtr pasteCues(const CuePtr& firstItem);
    QList<CuePtr> pasteCuesFromSnapshots(const QVariantList& snapshots);
    // The first snapshot's cue lands on `time`, the others keep their distance to it.
    QList<CuePtr> insertCuesFromSnapshots(const QVariantList& snapshots, double time);
    // Cues already in the list, moved so the first starts at `time` and stands at `baseIndex`.
    void insertCues(const QList<CuePtr>& cues, double time, qint64 baseIndex);

    // ---- data sources
    void deleteDataSource(const CuesEngine::DataSourcePtr& ds, bool andDeleteAssociatedCues = false);
    void moveCueDataSourceFromIndex(qint64 from, qint64 to);
    // Data sources from a node value or a node dragged from a remote OSCQuery server's tree
    // ({"serverName", "snap": {"a", "i", "c"}} or {"serverName", "address"}), each sending to its
    // remote value. A value must be the first of its node and its node hold no list (logged);
    // a node gives one per child holding a single value, in the node's order. None for an
    // unknown server or a missing node or value.
    CuesEngine::DataSourcePtr createDataSourceFromDragValueDict(const QVariantMap& drag);
    QList<CuesEngine::DataSourcePtr> createDataSourcesFromDragNodeDict(const QVariantMap& drag);
    // Media cues of the old layer name follow the new one.
    void layerRenamed(const QString& oldName, const QString& newName);

    struct TargetMenuEntry {
        QString title;
        qint64 tag = 0;
        QString representedObject;   // "%ld-%@" (type, name); empty for headings and separators
        bool enabled = true;
        bool separator = false;
    };
    QList<TargetMenuEntry> targetsMenu() const;

private:
    std::shared_ptr<CuesEngine> engine() const;
    QList<CuePtr> allCuesWithSubCues() const;

    const M5OSCQueryManager& registry() const;

    std::weak_ptr<CuesEngine> engine_;
    std::shared_ptr<M5OSCQueryManager> registry_;
};
