/*
 * Describes NDI sources by server name, and answers a start request by stopping and looking for a
 * match in its empty list.
 */
#include "audio/picker/MultiAudioSourceNDIClientHandler.h"

#include "ui/controls/additions/ImageAdditions.h"

std::shared_ptr<MultiAudioSourceNDIClientHandler> MultiAudioSourceNDIClientHandler::create()
{
    return std::make_shared<MultiAudioSourceNDIClientHandler>();
}

MultiAudioSourceDescriptionPtr MultiAudioSourceNDIClientHandler::descriptionForNDIServerName(const QString& name)
{
    auto d = MultiAudioSourceDescription::create();
    // Type UID and type name must equal those returned by sourceTypeUID and sourceTypeName, or a
    // stored choice would no longer lead back to this handler.
    d->setSrcTypeUID(QStringLiteral("NDIClientUID"));
    d->setSrcTypeName(QStringLiteral("NDI®"));
    d->setSrcName(name);
    d->setSrcUID(name);
    d->setSrcThumbnail(PLImageNamed(QStringLiteral("ndi.small"), QSize(16, 16)));
    return d;
}

MultiAudioSourceDescriptionPtr MultiAudioSourceNDIClientHandler::beginStreamingFromSource(const MultiAudioSourceDescriptionPtr& partial)
{
    stopStreaming();
    return bestDescriptionMatchForPartialDescription(partial);
}
