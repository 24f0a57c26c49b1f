#pragma once
// Writes the current workspace (its layers and plugins) as a workspace template: both snapshots
// marked to restore their windows and contents, archived into a property list with "tvn" 1, the
// metadata a template already at that path holds kept. A failed write is logged and shown.
//
// Main thread.
#include <QString>
#include <QVariantMap>

class TemplateWorkspaceWriter {
public:
    // Nothing for an empty path or when the project gives no layer or plugin snapshot.
    static void write(const QString& path);
    // The layer controllers' entries of the snapshot and of every layer in "lyrs" restore their
    // windows and contents unless they say otherwise.
    static void updateLayerSnapshot(QVariantMap& snap);
    static void updatePluginSnapshot(QVariantMap& snap);
};
