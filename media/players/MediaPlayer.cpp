/*
 * Base of the players: it takes a load, hands the file to the kind's loadFile, reports the end to
 * the file player, and reads and sets attributes through the descriptors that fileAttributes
 * lists. The load in progress sits in one locked slot, and whoever takes it out reports it, so
 * competing reports do not send it twice. The operations a kind must supply only log an error
 * here.
 */
#include "media/players/MediaPlayer.h"

#include "app/canvas/Canvas.h"
#include "media/players/FilePlayer.h"
#include "platform/foundation/PLLog.h"

MediaPlayer::MediaPlayer()
    : canvas_(Canvas::mainCanvas()), bufferPool_(Canvas::mtlBufferPool())
{
}

// If prepareToBeDeleted has run, the flag is set and the load was reported there. Otherwise a load
// still in the slot is cancelled here, so it does not end without an outcome.
MediaPlayer::~MediaPlayer()
{
    // A kind's own teardown has run by now; here only the base's part is left.
    if (!deleted_.exchange(true)) {
        std::shared_ptr<MediaLoad> load;
        {
            std::lock_guard g(loadInProgressLock_);
            load.swap(loadInProgress_);
        }
        _sendOutcome(LoadOutcome::cancelled, load);
    }
    std::lock_guard g(uiItemDescriptionLock_);
    uiItemDescription_.clear();
}

void MediaPlayer::prepareToBeDeleted()
{
    // The flag goes up before the slot is emptied: a performLoad that fills the slot afterwards
    // then sees it and cancels its own load. The other way round, a load could slip in between and
    // start.
    deleted_.store(true);
    reportLoadOutcome(LoadOutcome::cancelled);
}

void MediaPlayer::performLoad(const std::shared_ptr<MediaLoad>& load)
{
    if (!load) {
        PLLog("\t\terr: passed nil load %s", "-[MediaPlayer performLoad:]");
        return;
    }
    std::shared_ptr<MediaLoad> old;
    {
        std::lock_guard g(loadInProgressLock_);
        old = loadInProgress_;
        loadInProgress_ = load;
    }
    // Sent after the lock is released, because the receiver may call back into this player and
    // need the same lock.
    _sendOutcome(LoadOutcome::cancelled, old);
    // Tested only once the load is in the slot. If a teardown on another thread has taken it
    // meanwhile, the report below finds a different slot and does nothing.
    if (deleted()) {
        reportLoadOutcome(LoadOutcome::cancelled, load);
        return;
    }
    loadFile(load->mediaFile(), load->attributes());
}

std::shared_ptr<MediaLoad> MediaPlayer::loadInProgress() const
{
    std::lock_guard g(loadInProgressLock_);
    return loadInProgress_;
}

void MediaPlayer::reportLoadOutcome(qint64 outcome)
{
    std::shared_ptr<MediaLoad> load;
    {
        std::lock_guard g(loadInProgressLock_);
        load.swap(loadInProgress_);
    }
    _sendOutcome(outcome, load);
}

// Counts only while this load is still the one in progress. If B has replaced A, a late report for
// A returns early and B stays in the slot; A was already cancelled by performLoad.
void MediaPlayer::reportLoadOutcome(qint64 outcome, const std::shared_ptr<MediaLoad>& load)
{
    std::shared_ptr<MediaLoad> taken;
    {
        std::lock_guard g(loadInProgressLock_);
        if (!load || loadInProgress_ != load)
            return;
        taken.swap(loadInProgress_);
    }
    _sendOutcome(outcome, taken);
}

void MediaPlayer::_sendOutcome(qint64 outcome, const std::shared_ptr<MediaLoad>& load)
{
    if (!load)
        return;
    // Recorded first, so the receiver sees a finished load. If the load already had an outcome,
    // that one stays, while the receiver is still passed the new value.
    load->finishWithOutcome(outcome);
    if (auto completion = completion_.lock())
        completion->finishedLoad(load, outcome);
}

void MediaPlayer::logShouldBeOverridden(const char* operation) const
{
    PLLog("ERR: SHOULD BE OVERRIDDEN! %s %s", qPrintable(className()), operation);
}

void MediaPlayer::loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes)
{
    (void)file, (void)attributes;
    logShouldBeOverridden("-[MediaPlayer loadFile:withAttributes:]");
}

void MediaPlayer::eject()
{
    logShouldBeOverridden("-[MediaPlayer eject]");
}

void MediaPlayer::setPlayerSize(const QSizeF& size)
{
    (void)size;
    logShouldBeOverridden("-[MediaPlayer setPlayerSize:]");
}

std::shared_ptr<PLFrame> MediaPlayer::allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    (void)commandBuffer;
    logShouldBeOverridden("-[MediaPlayer allocAndRenderFrameInCommandBuffer:]");
    return nullptr;
}

std::shared_ptr<FileAttributeDescriptor> MediaAttributeKind::resolveGroup(const std::shared_ptr<FileAttributeDescriptor>& d,
                                                                           const QString& key)
{
    // A group is searched for the key; any other descriptor passes through unchecked, so callers
    // compare the key themselves. They also skip a null result.
    if (d && d->attributeType() == group)
        return d->attributeForKey(key);
    return d;
}

QVariant MediaPlayer::valueForAttributeKey(const QString& key) const
{
    // The first valid value wins, in the order of the list. A sub-object is asked for whatever key
    // is wanted, so one listed early can answer before a value of the same key further down.
    for (const auto& listed : fileAttributes()) {
        const auto d = MediaAttributeKind::resolveGroup(listed, key);
        if (!d)
            continue;
        QVariant found;
        switch (d->attributeType()) {
        case MediaAttributeKind::subObject:
            if (auto target = attributeTargetForKeyPath(d->attributeKeyPath()))
                found = target->valueForAttributeKey(key);
            break;
        case MediaAttributeKind::group:
            // A group's own key path names the object itself.
            found = valueForKeyPath(d->attributeKeyPath());
            break;
        case MediaAttributeKind::value:
            if (d->attributeKey() == key)
                found = valueForKeyPath(d->attributeKeyPath());
            break;
        case MediaAttributeKind::snapshot:
            if (d->attributeKey() == key)
                if (auto target = attributeTargetForKeyPath(d->attributeKeyPath()))
                    found = target->attributeSnapshot();
            break;
        default: break;
        }
        if (found.isValid())
            return found;
    }
    return {};
}

void MediaPlayer::setValue(const QVariant& value, const QString& forAttributeKey)
{
    std::lock_guard g(valueLock_);
    // Unlike reading, this does not stop at the first match: each sub-object and each matching
    // descriptor gets the value. The lock spans the whole walk, so two sets on one player do not
    // interleave.
    for (const auto& listed : fileAttributes()) {
        const auto d = MediaAttributeKind::resolveGroup(listed, forAttributeKey);
        if (!d)
            continue;
        switch (d->attributeType()) {
        case MediaAttributeKind::subObject:
            if (auto target = attributeTargetForKeyPath(d->attributeKeyPath()))
                target->setValue(value, forAttributeKey);
            break;
        case MediaAttributeKind::value:
            if (d->attributeKey() == forAttributeKey)
                setValueForKeyPath(value, d->attributeKeyPath());
            break;
        case MediaAttributeKind::snapshot:
            if (d->attributeKey() == forAttributeKey)
                if (auto target = attributeTargetForKeyPath(d->attributeKeyPath()))
                    target->loadAttributeSnapshot(value);
            break;
        default: break;   // a group itself sets nothing
        }
    }
}

bool MediaPlayer::isLayersCurrentSource() const
{
    const auto fp = filePlayer();
    if (!fp)
        return true;
    const auto current = fp->currentSource();
    // False only when the file player has another player as its current source; with no file
    // player or no source yet, this one counts as current.
    return !current || current.get() == this;
}

const QStringList& MediaPlayer::audioStageAttributeKeys()
{
    static const QStringList keys{QStringLiteral("volume"),        QStringLiteral("volumeControl"),
                                  QStringLiteral("mute"),          QStringLiteral("muteControl"),
                                  QStringLiteral("audioOutput"),   QStringLiteral("audioOutputControl"),
                                  QStringLiteral("audioChannels"), QStringLiteral("audioChannelsControl")};
    return keys;
}

void MediaPlayer::loadAttributesFromDictionary(const QVariantMap& dict)
{
    if (deleted())
        return;
    const bool current = isLayersCurrentSource();
    // While another player is current, the audio stage's keys are left out and the other keys are
    // still set.
    const auto excluded = [&](const QString& key) { return !current && audioStageAttributeKeys().contains(key); };
    // Two passes: the keys whose order matters, then the rest in the map's sorted order. With "b"
    // as the one ordered key and a, b, c given, b is set first, then a and c.
    const QStringList ordered = orderedAttributeKeys();
    for (const QString& key : ordered)
        if (!excluded(key) && dict.contains(key))
            setValue(dict.value(key), key);
    for (auto it = dict.cbegin(); it != dict.cend(); ++it)
        if (!ordered.contains(it.key()) && !excluded(it.key()))
            setValue(it.value(), it.key());
}

void MediaPlayer::setUIItemDescription(const QString& description)
{
    std::lock_guard g(uiItemDescriptionLock_);
    uiItemDescription_ = description;
}

QString MediaPlayer::uiItemDescription() const
{
    std::lock_guard g(uiItemDescriptionLock_);
    return uiItemDescription_;
}

void MediaPlayer::setFilePlayer(const std::weak_ptr<FilePlayer>& filePlayer)
{
    filePlayer_ = filePlayer;
    // Replaces a receiver set earlier through setLoadCompletion. If the file player is already
    // gone, the receiver is empty and outcomes are recorded in the load but reported to nobody.
    completion_ = std::weak_ptr<MediaLoadCompletionProtocol>(
        std::static_pointer_cast<MediaLoadCompletionProtocol>(filePlayer.lock()));
}

void MediaPlayer::setLoadCompletion(const std::weak_ptr<MediaLoadCompletionProtocol>& completion)
{
    completion_ = completion;
}

QString MediaPlayer::description() const
{
    return QStringLiteral("<%1>").arg(className());
}
