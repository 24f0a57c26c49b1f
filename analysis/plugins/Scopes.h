#pragma once
// The Scopes plugin (kind "Scopes"): watches one video tap and, once per canvas pass, runs the
// waveform, point and vector scopes on its frame in one command buffer (at most two in flight; a
// third pass is dropped). Results go to the taps "<name>- Waveform", "<name>- Point",
// "<name>- Vector", "<name>- All" (the tiled composite) and to the plugin's view, only once the
// GPU has finished.
//
// Threads: made, named, snapshotted and torn down on main. The canvas pass only wakes the scopes'
// own GPU thread (renderAllScopesPlugins takes no lock, allocates and logs nothing: the GL driver
// and the GPU layer do all three inside their calls), which runs renderCallback for every live
// plugin; taps are fed from the GPU completion thread. Whichever thread lets go of the last
// reference, the plugin and its widgets are destroyed on main.
#include "analysis/models/PLMTLScopeScenes.h"
#include "analysis/models/ScopesState.h"
#include "plugins/core/PLPlugin.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CMVMTLDrawObjectScene;
class PLMTLParadeScope;
class PLMTLPointScope;
class PLMTLCommandBuffer;
class PLMTLTextureImage;
class PLMTLVectorScope;
class PLPopUpButton;
class PopUpButtonUIObject;
class PLTapReceive;
class PLTapSend;
class QLabel;

class Scopes : public PLPlugin {
public:
    using Ptr = std::shared_ptr<Scopes>;
    static Ptr create();
    ~Scopes() override;
    // Registers the kind's factory and the canvas pass's call; harmless to repeat.
    static void classSetUp();
    // The canvas pass's share: wakes the scopes' thread for a pass of every live instance. Passes
    // the thread has not started yet are merged, never queued. Real-time safe.
    static void renderAllScopesPlugins();
    // The program quits: the scopes' thread ends, whoever still holds a scope, so that no pass
    // is in the driver while the display goes. Main thread.
    static void stopForQuit();

    QString pluginClassName() const override { return QStringLiteral("Scopes"); }
    void setPluginName(const QString& name) override;
    void prepareToBeDeleted() override;
    // The scopes' thread ends (stopForQuit).
    void applicationWillTerminateNotification() override { stopForQuit(); }
    // Shows or takes the plugin from the "Scopes Options" inspector too.
    void setInspected(bool inspected) override;
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    ScopesState scopesState() const;
    // Takes the state when it differs and brings the taps in line.
    void setScopesState(const ScopesState& state);
    void refreshTaps();
    // Rebuilds the view-mode pop-up from the enabled items, keeping the choice when it stays.
    void refreshUI();
    void scopePUBUsed();
    std::shared_ptr<PLTapReceive> sourceTap() const { return rTap_; }
    // The published taps' names, in the order waveform, point, vector, all.
    QStringList tapNames() const;

    // One scope pass on the calling thread (not main): the scopes' thread calls it; a call while
    // another runs returns at once.
    void renderCallback();
    uint64_t inFlightCount() const { return inFlight_->load(); }
    // The last picture the view showed (tests read it).
    QImage viewImage() const;

protected:
    Scopes();

private:
    void _finishCreation();
    void _refreshTaps();   // caller holds lock_
    void showViewImage(const QImage& image);
    void showFinishedView();   // pass thread

    mutable std::mutex lock_;   // state, taps
    ScopesState state_ = ScopesState::create();
    std::shared_ptr<PLTapSend> paradeTap_, pointTap_, vectorTap_, allTap_;
    std::shared_ptr<PLTapReceive> rTap_;
    std::unique_ptr<PLMTLParadeScope> parade_;
    std::unique_ptr<PLMTLPointScope> point_;
    std::unique_ptr<PLMTLVectorScope> vector_;
    std::unique_ptr<CMVMTLDrawObjectScene> drawScene_;
    // Shared with the completion handlers, which never need the plugin itself.
    const std::shared_ptr<std::atomic<uint64_t>> inFlight_ = std::make_shared<std::atomic<uint64_t>>(0);
    std::atomic<bool> viewVisible_{false};
    std::atomic<bool> passRunning_{false};
    // Pass thread only.
    uint64_t passCount_ = 0;
    PLMTLScopes::FrameBytes frameBytes_;   // the pass's frame, read back for the scopes
    // The view's last composite, read back on a later pass once its buffer has completed, so that
    // no pass waits for the GPU.
    std::shared_ptr<PLMTLTextureImage> pendingView_;
    std::shared_ptr<PLMTLCommandBuffer> pendingViewBuffer_;
    QPointer<PLPopUpButton> tapPopUp_;
    QPointer<PLPopUpButton> scopePopUp_;
    std::shared_ptr<PopUpButtonUIObject> scopeButton_;
    QPointer<QLabel> drawView_;
    struct GratCache {
        QSize size;
        int kind = -1;
        QColor color;
        std::shared_ptr<PLMTLTextureImage> tex;
    };
    // Pass thread only: painted and uploaded again only when size, kind or colour change.
    std::shared_ptr<PLMTLTextureImage> graticule(GratCache& cache, bool circular, const QSize& size, int kind,
                                                 const QColor& color);
    std::shared_ptr<PLMTLTextureImage> composeView(const ScopesState& st, const QSizeF& area,
                                                   const std::shared_ptr<PLMTLTextureImage>& frame,
                                                   const std::shared_ptr<PLMTLTextureImage>& paradeTex,
                                                   const std::shared_ptr<PLMTLTextureImage>& pointTex,
                                                   const std::shared_ptr<PLMTLTextureImage>& vectorTex,
                                                   PLMTLCommandBuffer* commandBuffer);
    // The scope and, when there is one, its graticule over it, at the scope's tap size.
    std::shared_ptr<PLMTLTextureImage> tapComposite(const std::shared_ptr<PLMTLTextureImage>& scope,
                                                    const std::shared_ptr<PLMTLTextureImage>& grat, const QSize& size,
                                                    PLMTLCommandBuffer* commandBuffer);
    GratCache paradeGrat_, pointGrat_, vectorGrat_;
    // For the per-scope taps and for the combined tap.
    GratCache paradeTapGrat_, pointTapGrat_, vectorTapGrat_;
    GratCache paradeAllGrat_, pointAllGrat_, vectorAllGrat_;
    mutable std::mutex viewLock_;
    QImage viewImage_;
};
