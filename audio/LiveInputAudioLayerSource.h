#pragma once
// An input device whose audio comes from layers: the live-input feedback guard asks a chosen
// device for the stages behind it. Any thread.
#include "audio/LayerAudioStage.h"

#include <QList>

#include <memory>

class LiveInputAudioLayerSource {
public:
    virtual ~LiveInputAudioLayerSource() = default;
    virtual std::shared_ptr<LayerAudioStage> layerAudioStage() const = 0;
    // Every stage it carries; the one stage by default.
    virtual QList<std::shared_ptr<LayerAudioStage>> layerAudioStages() const
    {
        if (auto s = layerAudioStage())
            return {s};
        return {};
    }
};
