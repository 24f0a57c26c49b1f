#pragma once
// The one inspector of media files ("File Inspector"): it never edits a layer. It owns a private,
// layer-less source, FX-chain and composition controller, loads the inspected files into that
// private player, applies each file's stored attributes to the private controllers and shows every
// storable setting as a file-attribute row (FIChainObject) in two chains, source and composition.
// Leaving the files, Apply and Set Icon write the current settings back into the files'
// attributes; layers apply them when they load the file. It renders a live preview of a single
// file, edits each file's description, lock and revert-on-eject flags, reverts files to their
// state when the inspection began and renders the first file's icon from its processed frame.
//
// Threads: inspection changes, refresh, the controls, the private player's load and eject
// callbacks, chain rebuilds (queued to main when asked elsewhere) and every notification on the
// main thread. inspectorRenderCallback on the render thread: it only try-locks lock_ and drops
// the frame when busy. Each icon request renders on a thread of its own, holding lock_ while it
// waits for the GPU. describesInspectedFiles and the two change flags are atomics; the inspected
// files are kept in a locked array (read under its read lock); the rows hold the inspector weakly.
// Lock order: lock_ before the inspected list's lock; nothing else is held across a call out.
//
// Parts: the private controllers (FileInspControllers), the fields' texts (FileInspFields), the two
// row lists (FileInspRows), the files' attributes as a whole (FileInspFileAttributes), the live
// preview (FileInspPreview) and the icon render (FileInspIcon) are classes of their own.
#include "browser/inspectors/FileInspControllers.h"
#include "browser/inspectors/FileInspFields.h"
#include "browser/inspectors/FileInspIcon.h"
#include "browser/inspectors/FileInspPreview.h"
#include "browser/inspectors/FileInspRows.h"
#include "browser/inspectors/FileInspTriggerController.h"
#include "media/library/PLFile.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/MutLockDict.h"
#include "platform/foundation/PLObserverToken.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/LayerSrcController.h"
#include "ui/workspace/InspObject.h"

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class FIChainObject;
class FileInspPanel;
class LayerFXController;
class ObjectChain;

class FileInspector : public InspectorObject,
                      public FIFileInspectorProtocol,
                      public LayerSrcControllerDelegate,
                      public CompositeeControllerDelegate {
public:
    static constexpr const char* kInspectorClassName = "FileInspector";
    static constexpr const char* kInspectedFilesDidChangeNotification = "PLInspectedFilesDidChangeNotification";
    static constexpr const char* kFileAttributesDidChangeNotification = "PLFileAttributesDidChange";
    static constexpr const char* kChainType = "FileInspectorChainType";
    static constexpr int kIconLongSide = FileInspIcon::kLongSide;

    // Switch states of the lock, revert-on-eject and FX-chain switches.
    using SwitchState = FileInspFields::State;
    static constexpr SwitchState Off = FileInspFields::Off;
    static constexpr SwitchState On = FileInspFields::On;
    static constexpr SwitchState Mixed = FileInspFields::Mixed;

    // The one inspector, made and registered with the inspector chain manager on the first call
    // (main thread for the first call).
    static std::shared_ptr<FileInspector> mainInstance();
    // The file-class operations: the node alone (an empty node clears), one more (empty clip
    // slots are skipped), one less, none. Any thread.
    static void inspectFile(const PLFilePtr& file);
    static void inspectFileToo(const PLFilePtr& file);
    static void uninspectFile(const PLFilePtr& file);
    static void uninspectAllFiles();

    FileInspector();   // use mainInstance; tests make their own
    ~FileInspector() override;
    QString className() const override { return QString::fromLatin1(kInspectorClassName); }

    // Builds the panel when a widget application runs; observes the canvas size.
    void awakeFromNib();

    // ---- inspection (main thread)
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;
    // The close control: writes back, then every file leaves inspection.
    void uninspectUsed();
    bool refresh() override;
    QList<PLFilePtr> inspectedFilesCopy() const;
    PLFilePtr firstInspectedFile() const;

    // ---- the private controllers
    std::shared_ptr<LayerSrcController> srcController() const { return controllers_.source(); }
    std::shared_ptr<LayerFXController> fxController() const { return controllers_.fx(); }
    std::shared_ptr<CompositeeController> compController() const { return controllers_.composition(); }
    QList<std::shared_ptr<FIChainObject>> srcChainItems() const;
    QList<std::shared_ptr<FIChainObject>> compChainItems() const;
    FileInspectorTriggerController& triggerController() { return triggerController_; }

    // ---- LayerSrcControllerDelegate / CompositeeControllerDelegate
    void layerSrcWillLoadNewFile(const std::shared_ptr<PLFile>& file) override { (void)file; }
    void layerSrcLoadedNewFile(const std::shared_ptr<PLFile>& file) override;
    void layerSrcWillEjectFile(const std::shared_ptr<PLFile>& file) override;
    void layerSrcDidEjectFile(const std::shared_ptr<PLFile>& file) override { (void)file; }
    void opacityChanged(double opacity) override { (void)opacity; }
    void compModeChanged() override;

    // ---- attributes (FIFileInspectorProtocol)
    FileAttributeDescriptorList fileAttributes() override;
    QVariant valueForAttributeKey(const QString& key) override;
    void setValueForAttributeKey(const QVariant& value, const QString& key) override;
    std::shared_ptr<MirxObject> objectForAttributeKey(const QString& key) override;
    bool describesInspectedFiles() const override { return describesInspectedFiles_.load(); }
    MutLockArray<std::shared_ptr<PLFile>>* inspectedFiles() override { return &inspectedFiles_; }
    double playerFPS() const override;
    void updateAttributeChains() override;
    void loadAttributesFromFile(const PLFilePtr& file);
    void loadAttributesFromDictionary(const QVariantMap& dict);
    static FileAttributeDescriptorList flattenedAttributes(const FileAttributeDescriptorList& attributes)
    {
        return FileInspectorTriggerController::flattenedAttributes(attributes);
    }
    std::shared_ptr<FIChainObject> objectChainObjectForAttributeDescriptor(const std::shared_ptr<FileAttributeDescriptor>& descriptor);
    void writeFileAttributesToFiles();
    void writeAttributesToFile(const PLFilePtr& file);
    void updateIcon();
    bool attributesNeedRefresh() const { return attributesNeedRefresh_.load(); }
    void setAttributesNeedRefresh(bool needs);
    void resetToDefault();
    void setLastCanvasSize(const QSizeF& size);

    // ---- controls (main thread)
    void descriptionFieldUsed(const QString& text);
    void lockButtonUsed();
    void revertSettingsButtonUsed();
    void enableFXChainAttributeButtonUsed();
    void applyChangedButtonUsed();
    void revertButtonUsed();
    void cancelButtonUsed();
    void updateIconButtonUsed();
    // What the controls show; the switches are set as a click leaves them.
    int lockedState() const { return lockedState_.load(); }
    void setLockedState(int state) { lockedState_.store(state); }
    int revertSettingsState() const { return revertSettingsState_.load(); }
    void setRevertSettingsState(int state) { revertSettingsState_.store(state); }
    int fxChainAttributeState() const { return fxChainAttributeState_.load(); }
    void setFXChainAttributeState(int state) { fxChainAttributeState_.store(state); }
    QString descriptionText() const;
    QString titleText() const;
    QString pathText() const;
    QString infoText() const;

    // ---- render thread: the live preview; the newest preview picture (any thread)
    void inspectorRenderCallback() override;
    QImage previewImage() const;

    // ---- state for the panel and tests
    bool updatingAttributes() const { return updatingAttributes_.load(); }
    bool revertingAttributes() const { return revertingAttributes_.load(); }
    bool iconNeedsUpdate() const { return iconNeedsUpdate_.load(); }
    bool inspectedFilesChangePending() const { return inspectedFilesChangePending_.load(); }
    // Whether the next change counts as a user action in the workspace window (the panel sets it
    // from the input event it saw; tests set it directly).
    void setUserActionProbe(std::function<bool()> probe) { userActionProbe_ = std::move(probe); }
    // Waits for a running icon thread (tests, teardown).
    void waitForIconThread();

    QWidget* inspectorView() const override;
    void prepareToBeDeleted() override;

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    std::shared_ptr<FileInspector> _self() const;
    void _syncInspectedFiles();
    void _reportChange(const QList<PLFilePtr>& before);
    void _rebuildChain(bool source);
    void _updateFXChainSwitch();
    void _fxChainSwitchAction(int state);
    void _iconThread();
    void _updatePanel();

    std::recursive_mutex lock_;   // refresh, icon render, preview render on the private player
    FileInspControllers controllers_;
    FileInspRows rows_;
    MutLockDict<QVariantMap> revertSnapshotsDict_;
    MutLockArray<std::shared_ptr<PLFile>> inspectedFiles_;
    FileInspectorTriggerController triggerController_;

    std::atomic<bool> iconNeedsUpdate_{false};
    std::atomic<bool> updatingAttributes_{false};
    std::atomic<bool> revertingAttributes_{false};
    std::atomic<bool> attributesNeedRefresh_{false};
    std::atomic<bool> inspectedFilesChangePending_{false};
    std::atomic<bool> inspectedFilesChangeByUserAction_{false};
    std::atomic<bool> describesInspectedFiles_{false};
    std::atomic<int> lockedState_{On};
    std::atomic<int> revertSettingsState_{On};
    std::atomic<int> fxChainAttributeState_{Off};

    FileInspFields fields_;
    const std::shared_ptr<FileInspPreview> preview_ = std::make_shared<FileInspPreview>();
    FileInspIcon icon_;
    std::function<bool()> userActionProbe_;
    PLObserverToken canvasSizeObserver_;
    QPointer<FileInspPanel> panel_;
};
