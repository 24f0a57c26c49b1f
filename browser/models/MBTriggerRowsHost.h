#pragma once
// What the trigger rows ask of the clip grid that owns them: its clip lists, its target layer,
// its options and the view work it does on the main thread. The grid model implements it; tests
// use a fake.
//
// Threads: any thread unless said; the answers read the grid's own locked copies, never wait for
// the main thread, and hold no lock of the grid's when they return.
#include "media/library/PLFileKindRegistry.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

class MBLayerItem;

class MBTriggerRowsHost {
public:
    virtual ~MBTriggerRowsHost() = default;
    virtual QString pluginName() const = 0;                         // "" when none
    virtual QString uiItemDescription() const = 0;
    virtual QList<PLFilePtr> sortedFilterArrayCopy() const = 0;     // the displayed clips
    virtual PLFilePtr currentDirectoryFile() const = 0;             // the shown page, may be null
    virtual QList<PLFilePtr> currentPageClips() const = 0;          // unfiltered contents of the page
    virtual QString currentLayerName() const = 0;                   // "" when none
    virtual std::shared_ptr<MBLayerItem> layerItemForFilePath(const QString& path) const = 0;
    virtual void triggerFile(const PLFilePtr& file, bool retrigger, const QString& eventPath,
                             const QString& layerName) = 0;         // null file ejects
    virtual void ejectLayersWithEventPath(const QString& eventPath) = 0;
    virtual int columns() const = 0;
    virtual bool isDeleted() const = 0;
    virtual bool presetLoading() const = 0;
    virtual bool snapshotLoading() const = 0;
    virtual bool hasVisibleView() const = 0;
    virtual bool isInspected() const = 0;
    virtual bool ejectOnEmptyClip() const = 0;
    virtual bool stopOnNoteOff() const = 0;
    virtual bool ignoreReceiversIfNotVisible() const = 0;
    virtual std::mutex& triggerLock() = 0;                          // try-locked by value/index triggers
    virtual void requestRedraw() = 0;
    virtual void setSpritesNeedUpdate() = 0;
    virtual void reloadDataOnMain() = 0;                            // queued, not waited for
    virtual void setScrollPositionOnMain(double position) = 0;
    virtual void refreshInspectorTables() = 0;
};
