#pragma once
// What applying and writing workspace templates needs of the open project: its layer and plugin
// lists' snapshots, the preset list's workspace snapshots and a new project. The project's own
// lists answer; a test puts in a project of its own (setCurrent). Main thread.
#include <QString>
#include <QVariantMap>

#include <optional>

class TemplateProject {
public:
    virtual ~TemplateProject() = default;

    // The one in use: the open project's lists, unless another is put in (null: those again).
    static TemplateProject& current();
    static void setCurrent(TemplateProject* project);

    // The layer list's snapshot, or empty when there is none.
    virtual QVariantMap layersSnapshot() = 0;
    // The plugin list's snapshot, or empty when there is none.
    virtual QVariantMap pluginsSnapshot() = 0;
    // The preset list's whole workspace, for undo of an apply; none without a preset list.
    virtual std::optional<QVariantMap> createWorkspaceSnapshot() = 0;
    // Restores such a snapshot and registers the matching redo.
    virtual void triggerWorkspaceSnapshot(const QVariantMap& snapshot, const QString& undoName) = 0;
    // Restores a template's layer and plugin snapshots as a preset that never joins the list;
    // false without a preset list.
    virtual bool triggerTemplateSnapshots(const QVariantMap& layersSnap, const QVariantMap& pluginsSnap) = 0;
    // A new project, without asking (the caller asked).
    virtual void newProject() = 0;
};
