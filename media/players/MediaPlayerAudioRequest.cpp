/*
 * Turns loosely typed audio requests into a stored output name and channel selection, and turns
 * these back into values to show or save. The adopt methods normalise a request and pass it to the
 * store methods, which write the fields under the lock. A channel request counts only while a
 * named output is stored, so the output has to be adopted before the channels.
 */
#include "media/players/MediaPlayerAudioRequest.h"

#include "audio/PLAudioChannelSelection.h"
#include "media/players/MediaPlayerAudioController.h"

namespace {

MediaPlayerAudioRequest::Selection automatic()
{
    return PLAudioChannelSelection::automaticSelection();
}

} // namespace

MediaPlayerAudioRequest::MediaPlayerAudioRequest() : desiredChannelSelection_(automatic()) {}

QString MediaPlayerAudioRequest::desiredAudioOutputName() const
{
    std::lock_guard g(lock_);
    return desiredAudioOutputName_;
}

MediaPlayerAudioRequest::Selection MediaPlayerAudioRequest::desiredChannelSelection() const
{
    std::lock_guard g(lock_);
    return desiredChannelSelection_;
}

void MediaPlayerAudioRequest::store(const QString& name, Selection selection)
{
    std::lock_guard g(lock_);
    desiredAudioOutputName_ = name;
    // A null selection leaves the present one in place, unlike in storeSelection, where null means
    // the automatic one.
    if (selection)
        desiredChannelSelection_ = std::move(selection);
}

void MediaPlayerAudioRequest::storeSelection(Selection selection)
{
    std::lock_guard g(lock_);
    desiredChannelSelection_ = selection ? std::move(selection) : automatic();
}

QString MediaPlayerAudioRequest::audioOutputName() const
{
    // One copy serves both the test and the result, so the name cannot change between them.
    const QString name = desiredAudioOutputName();
    return name.isNull() ? MediaPlayerAudioController::kDefaultOutputTitle : name;
}

QVariant MediaPlayerAudioRequest::audioChannelsValue() const
{
    auto selection = desiredChannelSelection();
    // The store methods accept a selection without looking at the name, so the named-output rule
    // is applied again to what gets saved.
    if (!selection || !MediaPlayerAudioController::IsNamedOutputRequest(desiredAudioOutputName()))
        selection = automatic();
    return selection->persistedValue();
}

void MediaPlayerAudioRequest::adoptOutputRequest(const QVariant& request, bool layerMode)
{
    QVariant name = request.typeId() == QMetaType::QString ? request : QVariant();
    // Outside layer mode this title ends as a null name, the default output; in layer mode it goes
    // on to the next test unchanged.
    if (!layerMode && name.toString() == MediaPlayerAudioController::kInternalOnlyTitle)
        name = QVariant();
    const QString stored = MediaPlayerAudioController::IsDefaultOutputRequest(name) ? QString() : name.toString();
    // Going from one named output to another keeps the selection; any other request resets it in
    // the same locked step as the name.
    store(stored, MediaPlayerAudioController::IsNamedOutputRequest(stored) ? nullptr : automatic());
}

void MediaPlayerAudioRequest::adoptChannelRequest(const QVariant& request)
{
    Selection selection;
    switch (request.typeId()) {
    case QMetaType::QVariantMap:
        selection = PLAudioChannelSelection::selectionWithPersistedValue(request);
        break;
    case QMetaType::QString:
        selection = PLAudioChannelSelection::selectionWithMenuTitle(request);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        selection = PLAudioChannelSelection::selectionWithLegacyValue(request, 0);
        break;
    default:
        break;
    }
    // A valid map adopted while no named output is stored is dropped for the automatic selection,
    // and naming an output later does not bring it back.
    if (!selection || !MediaPlayerAudioController::IsNamedOutputRequest(desiredAudioOutputName()))
        selection = automatic();
    storeSelection(selection);
}
