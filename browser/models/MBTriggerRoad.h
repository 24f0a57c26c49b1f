#pragma once
// The clip grid's road from a triggered clip onto a layer: the voice modes (one layer, cycle,
// next free), the quantisation modes (at once, parked until the quantised trigger or the movie's
// end, next or random on a movie's end), next / previous / random on a layer with the bag of
// recently triggered clips, and the eject of the layers a receiver filled.
//
// Threads: any (main for the mouse, buttons and movie ends; control-input threads for receivers).
// No lock of the road's is held across a call into layers or the host; the bag is a locked array.
#include "browser/models/MBEntryList.h"
#include "browser/models/MBLayerItem.h"
#include "media/library/PLFile.h"
#include "platform/basics/MutLockArray.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class MBLayerTarget;
class MBLayerTargets;

// What the road asks of the grid that owns it. Any thread.
class MBTriggerRoadHost {
public:
    virtual ~MBTriggerRoadHost() = default;
    virtual bool isDeleted() const = 0;
    virtual PLFilePtr currentDirectoryFile() const = 0;             // the shown page, may be null
    virtual QList<PLFilePtr> sortedFilterArrayCopy() const = 0;     // the displayed clips
    virtual std::shared_ptr<MBLayerTargets> layerTargets() const = 0;
    virtual std::shared_ptr<MBLayerTarget> currentLayer() const = 0;
    virtual qint32 voiceMode() const = 0;
    virtual qint32 quantizationMode() const = 0;
    virtual bool skipClipsOnOtherLayers() const = 0;
    // The layer pop-up: select the entry of that title (the first one), the current layer follows.
    virtual void selectLayerTitle(const QString& title) = 0;
    virtual void selectFirstLayerItem() = 0;
    virtual QString layerMenuDescription() const = 0;               // for the trigger log
    // A clip went onto the road (not for an eject): the senders report it.
    virtual void fileTriggered(const PLFilePtr& file) = 0;
    virtual void requestRedraw() = 0;
};

class MBTriggerRoad {
public:
    // `host` and `layers` outlive the road (the grid owns all three).
    MBTriggerRoad(MBTriggerRoadHost& host, const MBEntryList<MBLayerItem>& layers);

    // A null file ejects (or cancels a parked trigger). `layerName` picks the layer, else the
    // current one.
    void triggerFile(const PLFilePtr& file, bool retrigger, const QString& eventPath, const QString& layerName);
    void triggerFileAtIndex(qint32 index, bool retrigger);
    // Hands the parked triggers on (on all layers for an empty name); true when one was handed.
    bool triggerFilesInQueueOnLayerNamed(const QString& layerName);
    void triggerNextOnLayer(const std::shared_ptr<MBLayerTarget>& layer, bool skipOtherLayers);
    void triggerPrevOnLayer(const std::shared_ptr<MBLayerTarget>& layer, bool skipOtherLayers);
    void triggerRandOnLayer(const std::shared_ptr<MBLayerTarget>& layer);
    // Every active layer filled from `eventPath` (all for an empty path) is emptied.
    void ejectLayersWithEventPath(const QString& eventPath);
    void cycleToNextLayer();
    void updateCurrentLayerToNextAvailable();
    // A movie ended on a layer ("layerName" in `userInfo`): parked triggers go, then next/random.
    void movieEnded(const QVariantMap& userInfo);
    // The quantised-trigger button: the parked triggers go in the manual and clock modes.
    void quantizedTrigger();

    QList<PLFilePtr> recentlyTriggeredFiles() const { return recentlyTriggered_.lockCreateArrayCopy(); }
    // A new page starts a new bag.
    void forgetRecentlyTriggered() { recentlyTriggered_.lockRemoveAllObjects(); }

    static bool logging();
    static void setLogging(bool on);
    // Reads the "showMBTriggerLogs" default once.
    static void readLoggingDefault();

private:
    // The shown page's clips a next or previous step walks (empty: nothing to step), the page in `page`.
    PLFileArray clipsToStepThrough(const std::shared_ptr<MBLayerTarget>& layer, PLFilePtr* page) const;
    void handOver(const std::shared_ptr<MBLayerItem>& item, const std::shared_ptr<MBLayerTarget>& layer,
                  const PLFilePtr& file, bool retrigger);
    void ejectOrCancel(const std::shared_ptr<MBLayerItem>& item, const std::shared_ptr<MBLayerTarget>& layer);
    void addToRandomBag(const PLFilePtr& file);
    PLFilePtr clipForPath(const QString& path) const;
    // The clip a step starts from: the one parked or last sent to the layer, else what it plays.
    PLFilePtr clipOnLayer(const MBLayerTarget& layer) const;

    MBTriggerRoadHost& host_;                    // non-owning: the grid that owns the road
    const MBEntryList<MBLayerItem>& layers_;     // non-owning: the grid's layer entries
    MutLockArray<PLFilePtr> recentlyTriggered_;
};
