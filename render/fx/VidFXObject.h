#pragma once
// The base of every video effect in a VidFXChain: an enable toggle that drives bypass, a wet/dry
// amount (opacity), a composition mode by which the effect's output is blended over its input
// while wet/dry is below full, its own compositor with two compositees for that blend, and a
// processing size that follows the frames it is handed. The three controls are UI items owned
// here ("enableButton", "wetDrySlider", "compModeButton"); the effect's panel shows them, and
// their snapshots are the effect's. The panel is made by whoever shows the effect; the effect
// tells it of its teardown through VidFXObjectViewDelegate (held weakly) and hands it the frames
// of its preview through its preview tap (VidFXPreviewTap), never calling the panel itself.
//
// A kind runs its engine inside _processFrame, which follows the frame contract: guard, skip
// when bypassed or dry, size check, read the amount once, hand the input to the bottom
// compositee, run the engine (it replaces the frame's texture), mix, empty the compositees.
//
// Threads: processPassedPtr on the thread that runs the chain's pass; the control actions on
// the thread the control outputs on; edits and teardown on main. opacity is an atomic read once
// per frame, so a frame never mixes with two amounts, and the size a lock-free read. Locks:
// sizeLock_ (resourcePath_ and the view delegate; a leaf). Compositees lock themselves.
// Teardown: prepareToBeDeleted (kinds tear their engine down first) tears down the compositor,
// the compositees and the controls, then the chain-object base; afterwards the actions and
// processPassedPtr do nothing.
#include "control/chains/ObjectChainObject.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/PLAtomicRect.h"
#include "render/fx/VidFXPreviewTap.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

class ButtonUIObject;
class Compositee;
class CompModeButtonController;
class Compositor;
class PLFrame;
class PLMTLTextureImage;
class PLUIObjectProtocol;
class PopUpButtonUIObject;
class SliderUIObject;
class VidFXChainMsgPtr;
class CompositeeProtocol;

// What an effect tells the panel that shows it. Told on main.
class VidFXObjectViewDelegate {
public:
    virtual ~VidFXObjectViewDelegate() = default;
    // The effect is being torn down: the panel lets go of it and goes.
    virtual void effectWillBeDeleted() {}
};

class VidFXObject : public ObjectChainObject {
public:
    using Ptr = std::shared_ptr<VidFXObject>;

    // Made by the chain manager and by copies at this nominal size; the first frame resizes.
    static constexpr double kNominalWidth = 80.0;
    static constexpr double kNominalHeight = 60.0;
    // The composition mode a new effect starts with.
    static constexpr const char* kDefaultCompModeTitle = "Addition.metal";

    // Makes an effect of a kind and runs its set-up once a shared pointer owns it (the controls'
    // actions hold the effect weakly).
    template <class T, class... Args> static std::shared_ptr<T> createEffect(Args&&... args)
    {
        auto e = std::make_shared<T>(std::forward<Args>(args)...);
        static_cast<VidFXObject*>(e.get())->awakeFromNib();
        return e;
    }

    VidFXObject();
    ~VidFXObject() override;

    // ---- snapshot: the base keys, "resourcePath" when set, and the controls' snapshots
    QVariantMap createSnapshot() const override;
    // Each control present in the snapshot loads it with output, so bypass, opacity and the
    // composition mode follow; absent keys leave the controls as they are.
    void loadSnapshot(const QVariantMap& snapshot) override;

    // Sets the two compositee opacities from opacity (kinds call it through _processFrame).
    void processPassedPtr(ObjectChainMessage* message) override;
    // The wanted size is the frame's texture's srcRect size (0 x 0 without one); setSize when it
    // differs from size.
    void _checkPassedPtrSize(PLFrame* frame);

    // "<d> -> Vid. FX '<name>'", or "Vid. FX '<name>'" without d; to the base, the slider and the
    // enable button; the pop-up gets "<that> -> Comp. Mode".
    void setUIItemDescription(const QString& description) override;

    // ---- control actions (any thread the control outputs on)
    void wetDrySliderUsed(const std::shared_ptr<PLUIObjectProtocol>& sender);
    void compModeButtonUsed(const std::shared_ptr<PLUIObjectProtocol>& sender);
    void enableButtonUsed(const std::shared_ptr<PLUIObjectProtocol>& sender);

    // ---- fields
    QSizeF size() const;
    // Kinds call the base first, then hand the size to their engine.
    virtual void setSize(const QSizeF& size);
    QString resourcePath() const;
    double opacity() const { return opacity_.load(); }
    // Quartz Composer effects answer true.
    virtual bool usesQC() const { return false; }
    // Only effects that read the layer's file use it.
    virtual void setLayerFilePath(const QString& path) { (void)path; }
    // A new effect of the same kind and resource with this one's settings and name, not in a
    // chain; null when the kind cannot copy or the effect is deleted.
    virtual Ptr copy() const { return nullptr; }

    const std::shared_ptr<ButtonUIObject>& enableButton() const { return enableButton_; }
    const std::shared_ptr<SliderUIObject>& wetDrySlider() const { return wetDrySlider_; }
    const std::shared_ptr<PopUpButtonUIObject>& compModeButton() const { return compModeButton_; }
    const std::shared_ptr<Compositee>& topCompositee() const { return topCompositee_; }
    const std::shared_ptr<Compositee>& bottomCompositee() const { return bottomCompositee_; }
    // Whether the next effect of the chain that will act answers usesQC; false out of a chain.
    bool nextEnabledEffectUsesQC() const;
    // The same, asked of the chain passing the message (no lock) when one does.
    bool nextEnabledEffectUsesQC(const VidFXChainMsgPtr& message) const;

    void prepareToBeDeleted() override;

    // The application-wide Quartz Composer warning setting read at creation: 0 none, 1 warn,
    // 2 disabled.
    qint64 localCIQCWarningType() const { return localCIQCWarningType_; }
    // The panel showing the effect (held weakly; any thread reads it, main sets it).
    std::shared_ptr<VidFXObjectViewDelegate> viewDelegate() const;
    void setViewDelegate(const std::weak_ptr<VidFXObjectViewDelegate>& delegate);
    // What the render pass hands the panel's preview: the input and the output of each frame,
    // only while the panel watches.
    const std::shared_ptr<VidFXPreviewTap>& previewTap() const { return previewTap_; }

    // The kind's own controls, shown in its panel under the wet/dry row one row each, in order;
    // kinds with a panel of their own answer none (the panel folder knows those).
    virtual QList<std::shared_ptr<PLUIObjectProtocol>> _contentItems() const { return {}; }

    // Whether running it again on the picture of its last run could give another picture: it
    // was switched on or off or its amount or mode changed since, or, while it acts, its kind
    // says so. Any thread; no lock.
    bool wouldRedrawSameInput() const;

protected:
    // The kind's part of that: its output moves by itself, or a value of its own changed since
    // its last run. Kinds that cannot tell answer true.
    virtual bool kindWouldRedrawSameInput() const { return true; }

    // Builds the controls (they need the effect's shared pointer for their actions) and runs
    // the creation steps that output: wet/dry 1, enabled, "Addition.metal". Kinds call the base
    // first when they override it.
    void awakeFromNib() override;

    void setResourcePath(const QString& path);
    // Kinds whose resource tells two effects of a class apart match with these: the base match
    // and an equal resource path (matches) or an equal last path component (very similar); an
    // item without "resourcePath" matches neither.
    bool resourceMatchesSnap(const QVariantMap& item) const;
    bool resourceVerySimilarToSnap(const QVariantMap& item) const;

    // The engine of one frame: renders from `input` and puts its output into the frame
    // (setTexture), or leaves the frame alone when it cannot.
    using Engine = std::function<void(VidFXChainMsgPtr& message, const std::shared_ptr<PLMTLTextureImage>& input)>;
    // The frame contract around the engine. needsInput: process only when the frame has a texture.
    void _processFrame(ObjectChainMessage* message, const Engine& engine, bool needsInput = true);

private:
    void _setCompositeeOpacities(double amount);
    // Tells the panel on main that the effect goes.
    void _tearDownObjectView();

    std::atomic<double> opacity_{0.0};
    // What the last run saw of the base's controls (NaN: no run yet), and the count of mode and
    // snapshot changes then.
    std::atomic<quint64> modeChanges_{0};
    std::atomic<quint64> ranModeChanges_{0};
    std::atomic<double> ranOpacity_{std::numeric_limits<double>::quiet_NaN()};
    std::atomic<bool> ranBypass_{false};
    mutable std::mutex sizeLock_;
    PLAtomicRect size_{QRectF(0.0, 0.0, 320.0, 240.0)};   // origin 0, 0; each frame reads it
    QString resourcePath_;
    std::shared_ptr<Compositor> compositor_;
    std::shared_ptr<Compositee> topCompositee_;
    std::shared_ptr<Compositee> bottomCompositee_;
    std::shared_ptr<MutLockArray<std::shared_ptr<CompositeeProtocol>>> compositeeArray_;
    std::shared_ptr<ButtonUIObject> enableButton_;
    std::shared_ptr<SliderUIObject> wetDrySlider_;
    std::shared_ptr<PopUpButtonUIObject> compModeButton_;
    std::shared_ptr<CompModeButtonController> compModeButtonController_;
    qint64 localCIQCWarningType_ = 2;
    const std::shared_ptr<VidFXPreviewTap> previewTap_ = std::make_shared<VidFXPreviewTap>();
    std::weak_ptr<VidFXObjectViewDelegate> viewDelegate_;   // under sizeLock_
};
