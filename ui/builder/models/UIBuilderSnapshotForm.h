#pragma once
// What a builder's snapshot holds beside its items' snapshots (one dictionary per key): grid mode
// ("PLGridMode", written only when on), grid size ("PLGridSize" as "{w, h}", left out when (0, 0))
// and, inside each item's dictionary, its grid frame ("grdFrm"). Reading is tolerant: a missing or
// wrong-typed value gives the default, an item value that is no dictionary is logged and skipped.
//
// Threads: any; pure functions.
#include "ui/builder/models/UIBuilderItem.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>

class UIBuilderSnapshotForm {
public:
    static constexpr const char* kGridMode = "PLGridMode";
    static constexpr const char* kGridSize = "PLGridSize";
    static constexpr const char* kGridFrame = "grdFrm";

    using ItemForKey = std::function<std::shared_ptr<UIBuilderItem>(const QString& key)>;

    static void insertGrid(QVariantMap& snapshot, bool mode, const QSizeF& size);
    // Mode (default off) and size (default (0, 0)).
    static std::pair<bool, QSizeF> grid(const QVariantMap& snapshot);
    // Loads each key's dictionary into the item itemForKey gives (keys without one are skipped).
    static void loadItems(const QVariantMap& snapshot, const ItemForKey& itemForKey);
    // Sets each found item's grid frame from its key's value (none: a null frame).
    static void loadGridFrames(const QVariantMap& snapshot, const ItemForKey& itemForKey);
};
