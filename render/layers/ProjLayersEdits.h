#pragma once
// The layer list's undoable edits of the tree: each primitive does its change and registers its
// inverse on the list's undo manager under the action name. The steps name layers, never hold
// them, and hold the edits weakly: once the list is gone they do nothing. Main thread.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class Canvas;
class PLUndoManager;
class ProjLayerUndoObject;

// What the edits ask of the list that owns them. Main thread.
class ProjLayersEditHost {
public:
    virtual ~ProjLayersEditHost() = default;
    virtual Canvas* canvas() = 0;
    // The undo manager of every edit, or null (no step is registered).
    virtual PLUndoManager* undoManager() const = 0;
    // The target the steps are registered for.
    virtual const void* undoTarget() const = 0;
    virtual void reloadOutline() = 0;
    virtual void showAndInspectLayerNamed(const QString& name) = 0;
    // After an undo: the Layers tab forward, the named layer (null: the canvas) selected.
    virtual void showLayerInWorkspace(const QString& name) = 0;
    virtual void openTabWindow(const QVariantMap& windowSnapshot) = 0;
};

class ProjLayersEdits : public std::enable_shared_from_this<ProjLayersEdits> {
public:
    // `host` is non-owning: it owns the edits and outlives them.
    explicit ProjLayersEdits(ProjLayersEditHost& host) : host_(host) {}

    void deleteLayersNamed(const QStringList& names, const QVariantMap& restoreOrderFromStructureSnapshot,
                           const QString& undoActionName);
    // Each record: a deleted layer's full snapshot, the group that held it (null: the top level)
    // and its index there.
    void createLayersFromUndoObjects(const QList<std::shared_ptr<ProjLayerUndoObject>>& records,
                                     const QString& undoActionName);
    void renameLayerFrom(const QString& from, const QString& to, const QString& undoActionName);
    void setLayerOrderFromStructureSnapshot(const QVariantMap& snapshot, const QString& undoActionName);

    // The undo of an edit that made the named layers: they are deleted (and the order put back
    // from `restoreOrder`, when given).
    void registerDeleteOnUndo(const QStringList& names, const QVariantMap& restoreOrder, const QString& actionName);
    // The undo of an edit that moved layers: the order of `before` comes back.
    void registerOrderOnUndo(const QVariantMap& before, const QString& actionName);

private:
    void registerUndo(std::function<void(ProjLayersEdits&)> action, const QString& actionName);
    QVariantMap structureSnapshot();

    ProjLayersEditHost& host_;
};
