#pragma once
// The file inspector's private, layer-less controllers: a source (with the player the inspected
// files are loaded into), an FX chain and a composition. Attribute keys go through them in that
// order: the first that holds a key answers for it; a value set goes to all three (each ignores the
// keys it does not hold).
//
// Threads: made, set and torn down on main; the preview and icon renders call the controllers on
// their threads under the inspector's lock.
#include "render/layers/CompositeeController.h"
#include "render/layers/LayerSrcController.h"

#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class LayerFXController;

class FileInspControllers {
public:
    FileInspControllers();

    const std::shared_ptr<LayerSrcController>& source() const { return source_; }
    const std::shared_ptr<LayerFXController>& fx() const { return fx_; }
    const std::shared_ptr<CompositeeController>& composition() const { return composition_; }

    // Invalid when none of the three holds the key.
    QVariant value(const QString& key) const;
    void setValue(const QVariant& value, const QString& key);
    // Every entry with a key set; the composition and position modes first, as the other composition values
    // depend on them (a "…Control" key stands in for its plain one).
    void loadDictionary(const QVariantMap& dict);
    void resetToDefault();
    // The player's rate, 30 without a player.
    double playerFPS() const;
    void setLastCanvasSize(const QSizeF& size);
    void prepareToBeDeleted();

private:
    std::shared_ptr<LayerSrcController> source_;
    std::shared_ptr<LayerFXController> fx_;
    std::shared_ptr<CompositeeController> composition_;
};
