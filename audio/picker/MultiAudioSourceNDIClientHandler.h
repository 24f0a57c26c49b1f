#pragma once
// The picker's kind for NDI sources. This build has no NDI runtime: the kind is offered and a
// stored NDI choice keeps its form (so it matches again where the runtime exists), but no source
// is ever listed and none can be started.
// Threads: as the base.
#include "audio/picker/MultiAudioSourceGenericHandler.h"

class MultiAudioSourceNDIClientHandler : public MultiAudioSourceGenericHandler {
public:
    static std::shared_ptr<MultiAudioSourceNDIClientHandler> create();

    static MultiAudioSourceDescriptionPtr descriptionForNDIServerName(const QString& name);

    QString sourceTypeName() const override { return QStringLiteral("NDI®"); }
    QString sourceTypeUID() const override { return QStringLiteral("NDIClientUID"); }
    QList<MultiAudioSourceDescriptionPtr> sourceDescriptions() override { return {}; }
    MultiAudioSourceDescriptionPtr beginStreamingFromSource(const MultiAudioSourceDescriptionPtr& partial) override;
};
