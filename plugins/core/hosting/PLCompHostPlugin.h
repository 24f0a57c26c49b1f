#pragma once
// What the three composition-hosting plugins share (PLQCPlugin, PLVuoPlugin, PLTDPlugin): one
// generator holder for the composition file, a panel with the holder's UI builder, the render
// size, the rate and a refresh button, and a video tap named "%@-root" after the plugin. None of
// the three runtimes exists on this system: the holders never run a file, a render gives no frame
// and the tap never gets one. The panel says so; everything stored with the plugin (file path,
// UI values, size, rate, refresh button) is kept as given and written back unchanged, so that a
// project opened here and saved again loses nothing.
//
// Threads: made, loaded, named, snapshotted, edited and inspected on main; renderCallback and the
// kinds' renderAll on the render thread (they touch only the holder, the deleted flag and the
// tap, read under the tap lock). Each kind's list of live instances holds them weakly under its
// own lock; renderAll calls them on a copy taken under it.
//
// Teardown: prepareToBeDeleted (once) leaves the class list, tears down the holder, the tap and
// the refresh button, then the base; afterwards every operation returns early.
#include "platform/basics/MutNRLockArray.h"
#include "plugins/core/PLPlugin.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSScrollView.h"
#include "ui/controls/views/PLNSTextField.h"

#include <QLabel>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class InertCompHolder;
class PLFPSAdapt;
class PLTapSend;

class PLCompHostPlugin : public PLPlugin {
public:
    using InstanceList = MutNRLockArray<PLCompHostPlugin>;

    // What differs between the kinds.
    struct Kind {
        QString className;          // "PLQCPlugin"
        QString runtimeName;        // "Quartz Composer", for the notice
        QString initialBaseName;    // until a file is given
        bool lookUpWithoutExtension = false;   // the stored file is found by its name less its extension
        bool baseNameFromFoundFile = false;    // a restore renames the base after the file found
        double rateWhenMissing = 0.0;          // with neither "fps" nor "RndInt"
        bool rendersThroughBufferPool = false; // frames from the shared GL buffer pool (none here)
        const char* logKindName = "";          // "QC": names the kind in the missing-file line
        InstanceList& (*instances)() = nullptr;
    };

    ~PLCompHostPlugin() override;

    QString pluginClassName() const override { return kind_.className; }

    // A new plugin from a composition file: named after the file (made unique), the file given to
    // the holder. Ignored when deleted.
    void loadPath(const QString& path);

    // The plugin snapshot with "fullPath", "uiBuilder", "wide", "high", "fps" and "refresh"
    // (a key without a value is left out); empty when deleted.
    QVariantMap createSnapshot() override;
    // Restores the name, then (when content is restored) the file, UI values, refresh button,
    // size (4 x 3 when missing) and rate. A stored file found in no plugins folder is logged and
    // its path kept for the next snapshot.
    void loadSnapshot(const QVariantMap& snapshot) override;

    // The base's naming, then the tap: renamed to "%@-root" (a name another tap holds is refused
    // and the old one stays), or made on the first name.
    void setPluginName(const QString& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const QString& description) override;

    // The fields' action: the width and height fields set the render size (whole pixels, at most
    // the largest texture side; a side below 1 is refused); the rate field sets the rate when its
    // text reads as a number.
    void textFieldUsed(PLNSTextField* sender);
    // Reloads the composition; with no runtime there is nothing to reload.
    void refreshButtonUsed();

    // Render thread: one frame of the composition (none here) shown in the preview and published
    // on the tap.
    virtual void renderCallback();

    void prepareToBeDeleted() override;

    std::shared_ptr<InertCompHolder> inertHolder() const { return holder_; }
    std::shared_ptr<PLTapSend> mainVidOut() const;
    QSizeF renderSize() const;
    double rate() const;
    // The panel's sentence: the runtime cannot run here, what the plugin keeps.
    QString notice() const;
    // The rate a new plugin gets: the canvas's nominal rate halved while above 30.
    static double initialRate(double nominalFPS);

    // ---- the panel's views
    PLNSScrollView* scrollView() const { return scrollView_; }
    PLNSTextField* widthField() const { return widthField_; }
    PLNSTextField* heightField() const { return heightField_; }
    PLNSTextField* fpsField() const { return fpsField_; }
    QLabel* fpsLabel() const { return fpsLabel_; }
    QLabel* noticeLabel() const { return noticeLabel_; }
    PLButton* refreshButton() const { return refreshButton_; }

protected:
    PLCompHostPlugin(const Kind& kind, std::shared_ptr<InertCompHolder> holder);
    // Adds a made plugin to its kind's list of live instances.
    template <class P>
    static std::shared_ptr<P> registered(std::shared_ptr<P> plugin)
    {
        plugin->kind_.instances().lockAddObject(plugin);
        return plugin;
    }
    // The kind's render-all: every live instance, in order of creation, outside the list's lock.
    static void renderAllOf(InstanceList& list);

    // The plugin list's path of the plugin file registered under that name; empty when none.
    virtual QString pathForPluginNamed(const QString& name) const = 0;
    // The holder loads the file.
    virtual void useHolderFile(const QString& path) = 0;
    // The stored UI values, once the holder has loaded what step "fullPath" found (empty: none).
    virtual void restoreUIBuilder(const QVariantMap& snapshot, const QString& foundPath) = 0;

private:
    void buildPanel();
    void showSizeInFields();
    void showRate();
    void applySize(double width, double height);
    void setRate(double fps);

    const Kind kind_;
    const std::shared_ptr<InertCompHolder> holder_;
    const std::shared_ptr<PLFPSAdapt> throttler_;
    mutable std::mutex mainVidOutLock_;   // a leaf: mainVidOut_
    std::shared_ptr<PLTapSend> mainVidOut_;
    QString keptPath_;   // main thread: a stored file this system could not find

    QPointer<PLNSScrollView> scrollView_;
    QPointer<PLNSTextField> widthField_;
    QPointer<PLNSTextField> heightField_;
    QPointer<PLNSTextField> fpsField_;
    QPointer<QLabel> fpsLabel_;
    QPointer<QLabel> noticeLabel_;
    QPointer<PLButton> refreshButton_;
};
