#pragma once
// The layer and plugin snapshots of a workspace template's dictionary, each stored as a keyed
// archive ("layerSnapData", preferred) or a plain dictionary ("layerSnap"). No file, no node:
// the one reader of what a template brings into the workspace.
#include <QVariantMap>

#include <optional>

struct TemplateSnapshots {
    QVariantMap layers;
    QVariantMap plugins;

    // Nothing unless both read.
    static std::optional<TemplateSnapshots> read(const QVariantMap& dict);
};
