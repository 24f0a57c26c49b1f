/*
 * Takes a clip, or null for an eject, to a layer, at once or by way of a parked trigger, depending
 * on the host's voice and quantisation modes. triggerFile notes the clip's path and event path in
 * the layer's entry and either hands the clip over or raises the waiting flag. quantizedTrigger
 * and movieEnded later release such entries through triggerFilesInQueueOnLayerNamed, which finds
 * the clip again by its path. Next, previous and random steps pick a clip and go through
 * triggerFile too. The entries are thus the state shared by triggering, release and eject.
 */
#include "browser/models/MBTriggerRoad.h"

#include "browser/models/MBLayerTargets.h"
#include "browser/models/MBTriggerSequence.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/additions/CollectionAdditions.h"

#include <QRandomGenerator>

#include <mutex>

namespace {

std::atomic<bool> gTriggerLogging{false};

}   // namespace

MBTriggerRoad::MBTriggerRoad(MBTriggerRoadHost& host, const MBEntryList<MBLayerItem>& layers)
    : host_(host), layers_(layers)
{
}

bool MBTriggerRoad::logging()
{
    return gTriggerLogging.load();
}

void MBTriggerRoad::setLogging(bool on)
{
    gTriggerLogging.store(on);
}

void MBTriggerRoad::readLoggingDefault()
{
    static std::once_flag loggingOnce;
    std::call_once(loggingOnce, [] {
        const UserDefaults& d = UserDefaults::standardUserDefaults();
        // Only a true default acts; a false or absent one leaves what setLogging stored.
        if (d.hasKey(QStringLiteral("showMBTriggerLogs")) && d.boolForKey(QStringLiteral("showMBTriggerLogs")))
            gTriggerLogging.store(true);
    });
}

void MBTriggerRoad::triggerFileAtIndex(qint32 index, bool retrigger)
{
    // The index counts the page's whole contents, not the filtered clips.
    const PLFilePtr cur = host_.currentDirectoryFile();
    if (!cur || index < 0 || index >= cur->contentsCount())
        return;
    if (const PLFilePtr file = cur->fileAtIndex(index))
        triggerFile(file, retrigger, QString(), QString());
}

void MBTriggerRoad::handOver(const std::shared_ptr<MBLayerItem>& item, const std::shared_ptr<MBLayerTarget>& layer,
                             const PLFilePtr& file, bool retrigger)
{
    // The flag falls before the layer is called, so a queue release that runs during the load
    // skips this entry.
    item->setWaitingForTrigger(false);
    if (file)
        layer->loadFile(file, retrigger);
    else
        layer->ejectButtonUsed();
}

void MBTriggerRoad::ejectOrCancel(const std::shared_ptr<MBLayerItem>& item, const std::shared_ptr<MBLayerTarget>& layer)
{
    // While a trigger is parked, an eject only withdraws it and the layer plays on; a second eject
    // then reaches the layer.
    if (item->waitingForTrigger())
        item->setWaitingForTrigger(false);
    else
        layer->ejectButtonUsed();
}

void MBTriggerRoad::triggerFile(const PLFilePtr& file, bool retrigger, const QString& eventPath, const QString& layerName)
{
    if (host_.isDeleted())
        return;
    if (logging())
        PLLog("%s - '%s', '%s', '%s'", "MediaBrowserTriggerViewModel::triggerFile", qUtf8Printable(eventPath),
              qUtf8Printable(layerName), qUtf8Printable(host_.layerMenuDescription()));
    // Voice mode 2 picks the layer before the trigger, since the current layer is read below;
    // voice mode 1 moves on only after it, so this clip still goes to the layer selected now.
    if (host_.voiceMode() == 2)
        updateCurrentLayerToNextAvailable();

    std::shared_ptr<MBLayerItem> item;
    std::shared_ptr<MBLayerTarget> layer;
    if (!layerName.isEmpty()) {
        item = layers_.named(layerName);
        if (const auto targets = host_.layerTargets())
            layer = targets->findLayerNamed(layerName);
    }
    // Entry and layer must belong together: if either is missing for the name, both are taken from
    // the current layer.
    if (!item || !layer) {
        layer = host_.currentLayer();
        item = layer ? layers_.named(layer->layerName()) : nullptr;
    }
    if (logging())
        PLLog("\t\tlayerItem is %s, targetLayer is %s", qUtf8Printable(item ? item->description() : QStringLiteral("nil")),
              qUtf8Printable(layer ? layer->layerName() : QStringLiteral("nil")));

    if (item && layer) {
        // Written before the mode is looked at, because a parked trigger consists of nothing but
        // these two strings and the waiting flag.
        item->setFilePath(file ? file->filePath() : QString());
        item->setEventPath(file ? eventPath : QString());
        switch (const qint32 mode = host_.quantizationMode()) {
        case 0:
            handOver(item, layer, file, retrigger);
            // Nothing is parked in mode 0, so the path goes and later steps start from the layer's
            // settled clip. The event path stays, so that ejectLayersWithEventPath can still find
            // this layer.
            item->setFilePath(QString());
            break;
        case 1:
        case 5:
        case 6:
            if (file)
                item->setWaitingForTrigger(true);
            else
                ejectOrCancel(item, layer);
            break;
        case 2:
        case 3:
        case 4:
            // A duration of exactly -1.0 goes to the layer without waiting for a movie's end.
            // Otherwise modes 3 and 4 park, and mode 2 does so too unless less than 0.001 remains:
            // with 0.0005 left the clip is handed over now, with 2.0 left it waits for movieEnded.
            if (layer->duration() == -1.0)
                handOver(item, layer, file, retrigger);
            else if (!file)
                ejectOrCancel(item, layer);
            else if (mode == 2 && layer->timeRemaining() < 0.001)
                handOver(item, layer, file, retrigger);
            else
                item->setWaitingForTrigger(true);
            break;
        default:
            break;
        }
    }

    // Runs for parked clips as well, so a clip is bagged and reported when triggered, not when
    // released.
    addToRandomBag(file);
    if (file)
        host_.fileTriggered(file);
    if (host_.voiceMode() == 1)
        cycleToNextLayer();
}

void MBTriggerRoad::addToRandomBag(const PLFilePtr& file)
{
    const PLFilePtr cur = host_.currentDirectoryFile();
    const qint64 clips = cur ? cur->nonEmptyContentsCount() : 0;
    auto g = recentlyTriggered_.writeGuard();
    QList<PLFilePtr>& bag = recentlyTriggered_.array();
    // Starts a new round once all but one of the page's clips are in the bag. With 4 clips and A,
    // B, C bagged, 4 - 1 equals 3, so triggering D empties the bag and leaves D alone in it.
    if (clips - 1 == bag.size())
        bag.clear();
    if (file && !containsIdenticalPtr(bag, file))
        bag.append(file);
}

PLFilePtr MBTriggerRoad::clipForPath(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    // The shown clips first, so a parked clip is the very node that was triggered.
    PLFileArray candidates = host_.sortedFilterArrayCopy();
    if (const PLFilePtr cur = host_.currentDirectoryFile())
        candidates += cur->contents();
    for (const PLFilePtr& f : candidates)
        if (f && f->filePath() == path)
            return f;
    return PLFileManager::defaultManager()->fileAtPath(path);
}

PLFilePtr MBTriggerRoad::clipOnLayer(const MBLayerTarget& layer) const
{
    PLFilePtr clip;
    if (const auto item = layers_.named(layer.layerName()))
        clip = clipForPath(item->filePath());
    return clip ? clip : layer.settledFile();
}

bool MBTriggerRoad::triggerFilesInQueueOnLayerNamed(const QString& layerName)
{
    bool handed = false;
    const auto targets = host_.layerTargets();
    for (const auto& item : layers_.copy()) {
        if (!item->active() || !item->waitingForTrigger())
            continue;
        const QString path = item->filePath();
        if (path.isEmpty() || (!layerName.isEmpty() && item->itemName() != layerName))
            continue;
        // Dropped before the lookups, so a trigger whose clip or layer cannot be found is not
        // tried again on the next release.
        item->setWaitingForTrigger(false);
        const PLFilePtr file = clipForPath(path);
        const auto layer = targets ? targets->findLayerNamed(item->itemName()) : nullptr;
        if (file && layer) {
            layer->loadFile(file, true);
            item->setFilePath(QString());
            handed = true;
        }
    }
    host_.requestRedraw();
    return handed;
}

PLFileArray MBTriggerRoad::clipsToStepThrough(const std::shared_ptr<MBLayerTarget>& layer, PLFilePtr* page) const
{
    const PLFilePtr cur = host_.currentDirectoryFile();
    if (!cur || !layer || host_.isDeleted())
        return {};
    *page = cur;
    return cur->nonEmptyContents();
}

void MBTriggerRoad::triggerNextOnLayer(const std::shared_ptr<MBLayerTarget>& layer, bool skipOtherLayers)
{
    PLFilePtr cur;
    const PLFileArray clips = clipsToStepThrough(layer, &cur);
    if (clips.isEmpty())
        return;
    const PLFilePtr ref = clipOnLayer(*layer);
    if (!ref && layer->busy())
        return;
    triggerFile(MBTriggerSequence::next(clips, ref, cur, skipOtherLayers), true, QString(), layer->layerName());
    host_.requestRedraw();
}

void MBTriggerRoad::triggerPrevOnLayer(const std::shared_ptr<MBLayerTarget>& layer, bool skipOtherLayers)
{
    PLFilePtr cur;
    const PLFileArray clips = clipsToStepThrough(layer, &cur);
    if (clips.isEmpty())
        return;
    triggerFile(MBTriggerSequence::previous(clips, clipOnLayer(*layer), cur, skipOtherLayers), true, QString(), QString());
    host_.requestRedraw();
}

void MBTriggerRoad::triggerRandOnLayer(const std::shared_ptr<MBLayerTarget>& layer)
{
    if (!layer || host_.isDeleted())
        return;
    const PLFilePtr cur = host_.currentDirectoryFile();
    const PLFileArray clips = cur ? cur->nonEmptyContents() : PLFileArray();
    const PLFilePtr settled = layer->settledFile();
    const bool settledOnPage = settled && settled->parent() == cur;
    if (!settled && layer->busy())
        return;
    const PLFileArray recent = recentlyTriggered_.lockCreateArrayCopy();
    // The shared bag is emptied but the copy is not, so this draw still sees the finished round:
    // with 4 clips and 3 recent ones, the copy keeps all 3. triggerFile then bags the drawn clip
    // as the first of the new round.
    if (clips.size() == recent.size() + 1)
        recentlyTriggered_.lockRemoveAllObjects();
    const PLFileArray bag = MBTriggerSequence::randomCandidates(clips, settledOnPage ? settled : nullptr, recent);
    if (bag.isEmpty())
        return;
    const qsizetype i = static_cast<qsizetype>(QRandomGenerator::global()->bounded(static_cast<quint32>(bag.size())));
    triggerFile(bag.at(i), true, QString(), layer->layerName());
    host_.requestRedraw();
}

void MBTriggerRoad::ejectLayersWithEventPath(const QString& eventPath)
{
    if (host_.isDeleted())
        return;
    const auto targets = host_.layerTargets();
    for (const auto& item : layers_.copy()) {
        if (!item->active())
            continue;
        if (!eventPath.isEmpty()) {
            const QString own = item->eventPath();
            if (own.isEmpty() || own != eventPath)
                continue;
        }
        // A note released before its parked clip starts only cancels that clip; what the layer
        // plays goes on.
        if (item->waitingForTrigger()) {
            item->setWaitingForTrigger(false);
        } else if (const auto layer = targets ? targets->findLayerNamed(item->itemName()) : nullptr) {
            if (layer->settledFile())
                layer->ejectButtonUsed();
        }
        item->setFilePath(QString());
        item->setEventPath(QString());
    }
    host_.requestRedraw();
}

void MBTriggerRoad::cycleToNextLayer()
{
    const auto cur = host_.currentLayer();
    if (!cur) {
        host_.selectFirstLayerItem();
        return;
    }
    const auto items = layers_.copy();
    const QString name = cur->layerName();
    // Stays -1 when the current layer is not listed, so the search begins with the first entry.
    // With A active, B inactive and C active, A leads to C, and C falls through to the first menu
    // entry.
    qsizetype at = -1;
    for (qsizetype i = 0; i < items.size() && at < 0; ++i)
        if (items.at(i)->itemName() == name)
            at = i;
    for (qsizetype i = at + 1; i < items.size(); ++i)
        if (items.at(i)->active()) {
            host_.selectLayerTitle(items.at(i)->itemName());
            return;
        }
    host_.selectFirstLayerItem();
}

void MBTriggerRoad::updateCurrentLayerToNextAvailable()
{
    const auto targets = host_.layerTargets();
    for (const auto& item : layers_.copy()) {
        if (!item->active() || item->waitingForTrigger())
            continue;
        const auto layer = targets ? targets->findLayerNamed(item->itemName()) : nullptr;
        // A name without a layer counts as free, like a layer with no settled clip. The first free
        // entry in list order wins, even if it is the current one; with none free, the road cycles
        // on.
        if (!layer || !layer->settledFile()) {
            host_.selectLayerTitle(item->itemName());
            return;
        }
    }
    cycleToNextLayer();
}

void MBTriggerRoad::movieEnded(const QVariantMap& userInfo)
{
    const qint32 mode = host_.quantizationMode();
    if (host_.isDeleted() || mode < 2 || mode > 4)
        return;
    const auto name = PLSnapshotValue::string(userInfo.value(QStringLiteral("layerName")));
    if (!name || name->isEmpty())
        return;
    const auto item = layers_.named(*name);
    // Read before the release below, which drops the flag; afterwards a parked clip could not be
    // told from none, and the step would replace the clip just handed over.
    const bool parked = item && item->active() && item->waitingForTrigger() && !item->filePath().isEmpty();
    triggerFilesInQueueOnLayerNamed(*name);
    if (mode == 2 || parked)
        return;
    const auto cur = host_.currentLayer();
    if (!cur || cur->layerName() != *name)
        return;
    if (mode == 3)
        triggerNextOnLayer(cur, host_.skipClipsOnOtherLayers());
    else
        triggerRandOnLayer(cur);
    // The step above parks its clip unless the layer's duration is -1.0, so the queue is run again
    // to hand it over now.
    triggerFilesInQueueOnLayerNamed(*name);
}

void MBTriggerRoad::quantizedTrigger()
{
    const qint32 mode = host_.quantizationMode();
    // The same three modes in which triggerFile parks whatever the layer's duration; in modes 2 to
    // 4 parked clips are left to movieEnded.
    if (mode == 1 || mode == 5 || mode == 6)
        triggerFilesInQueueOnLayerNamed(QString());
}
