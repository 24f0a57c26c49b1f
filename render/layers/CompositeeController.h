#pragma once
// The "composition" tab of a layer's window. It owns the layer's Compositee and the UI items that
// set it: the composition-mode pop-up (with the settings panel of a Core Image mode), opacity,
// the show toggle, the crop rectangle, and either sizing and position (sizing mode Fit / Fill /
// Stretch / Copy, position mode Offscreen / Center / Onscreen, x and y position, width and height
// multipliers) or the free quad. From these it computes the layer rectangle the compositor uses
// and tells its delegate (the layer) about opacity and mode changes. Its parts: the items with
// their titles, ranges and marks (CompositeeItems), the arithmetic of the layer rectangle
// (CompositeeLayerGeometry), the blend mode with a Core Image mode's settings items
// (CompositeeCompMode), the local presets with the tab views' snapshots
// (CompositeeLocalPresets) and the file attributes (CompositeeFileAttributes); the last two reach
// the tab through CompositeeTabModel.
//
// Its widgets are a panel (CompositeeControllerPanel) made by whoever shows the tab; the model
// holds it weakly and tells it on main what to show (the size/quad tab, the tab views' snapshots,
// the settings panel's items).
//
// Threads: made and torn down on main. UI items fire their actions on the
// thread that changed them: main for the performer, a control thread for OSC or MIDI, so actions,
// quad reports and the layer's calls may arrive on any thread. The controller takes no lock of its
// own for the model: what it writes goes into the compositee (which has its locks) and into the
// thread-safe UI items; its own few fields are atomics or sit behind fieldLock_ (a leaf).
// Teardown: prepareToBeDeleted tears down the compositee, the mode pop-up controller, every UI
// item, both quads and the quad editor; afterwards every action and call does nothing.
#include "media/library/FileAttributeDescriptor.h"
#include "platform/foundation/PLObserverToken.h"
#include "render/layers/CompositeeFileAttributes.h"
#include "render/layers/CompositeeCompMode.h"
#include "render/layers/CompositeeItems.h"
#include "render/layers/CompositeeLocalPresets.h"
#include "render/layers/CompositeePanelDelegate.h"
#include "render/layers/CompositeeQuad.h"
#include "render/layers/CompositeeTabModel.h"
#include "render/layers/LayerTabController.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class Canvas;
class CompModeButtonController;
class Compositee;
class CompositeeQuadSpriteView;
class Layer;
class PLMenuItemRep;
class RectangleElement;
class ButtonUIObjectProtocol;
class PopUpButtonUIObjectProtocol;
class SliderUIObjectProtocol;
class LocalPresetUIObject;

// Attribute values that are objects (a UI item, an element) travel as this.
Q_DECLARE_METATYPE(std::shared_ptr<MirxObject>)

// What the composition tab tells its layer. Any thread (the thread of the change).
class CompositeeControllerDelegate {
public:
    virtual ~CompositeeControllerDelegate() = default;
    // The effective opacity: the slider's value while shown, 0 while hidden.
    virtual void opacityChanged(double opacity) = 0;
    virtual void compModeChanged() = 0;
};

class CompositeeController : public LayerTabController, public CompositeeQuadDelegate,
                             public LayerTabModelInspection<CompositeeController>, private CompositeeTabModel,
                             private CompositeeCompModeHost {
public:
    enum PosMode : qint64 { Offscreen = 0, Center = 1, Onscreen = 2 };

    // initWithLayer: — the layer may be none (the file inspector's controller). Main thread.
    static std::shared_ptr<CompositeeController> createWithLayer(const std::shared_ptr<Layer>& layer);
    ~CompositeeController() override;

    bool isACompositeeController() const override { return true; }
    QString description() const override;

    // ---- model
    std::shared_ptr<Compositee> compositee() const override;
    std::shared_ptr<CompositeeControllerDelegate> delegate() const;
    // Ignored once deleted; the delegate is held weakly.
    void setDelegate(const std::weak_ptr<CompositeeControllerDelegate>& delegate);
    bool behaveAsLayer() const { return behaveAsLayer_.load(); }
    void setBehaveAsLayer(bool on) { behaveAsLayer_.store(on); }
    QSizeF sizeMultiplier() const;
    qint64 posMode() const { return posMode_.load(); }
    QPointF position() const;
    void setPosMarksNeedUpdating() { posMarksNeedUpdating_.store(true); }
    bool posMarksNeedUpdating() const { return posMarksNeedUpdating_.load(); }
    std::shared_ptr<CompositeeQuad> compQuadQuad() const;   // none once deleted
    std::shared_ptr<CompositeeQuad> compQuadRect() const;
    std::shared_ptr<CompositeeQuadSpriteView> quadSpriteView() const;

    // ---- calls from the layer and the system
    void setLayerSize(const QSizeF& size);
    void setCleanApertureSettings(const QRectF& rect);
    void setLastCanvasSize(const QSizeF& size);
    void parentLayerChanged();
    void canvasSizeChangedNotification();
    void updateCompModeButton();
    void setLayerRectFromNonQuad(const QRectF& rect);
    void setLayerRectFromQuad(const QRectF& rect);
    void calculateLayerRect() override;
    // The selected size/quad tab: 0 size and position, else the quad.
    qint64 sizeAndPosStyle() const override;
    // Selects the tab (the panel's too, on main).
    void setSizeAndPosStyle(const QVariant& style) override;
    // 1...4: bottom-left, bottom-right, top-right, top-left corner of the quad in use.
    bool _inspectStateOfQuadSpriteAtIndex(qint64 index) const;
    void resetToDefault();
    void updateUIItemDescriptionsWithLayerName(const QString& name) override;

    // ---- actions of the UI items (any thread)
    void compModeButtonUsed(const std::shared_ptr<PLMenuItemRep>& selectedItem);
    void alphaSliderUsed();
    void hideButtonUsed();
    // Which slider moved: 0 x, 1 y, 2 width, 3 height.
    void sizeSliderUsed(int which);
    // 0 the sizing-mode pop-up, 1 the position-mode pop-up.
    void sizePopUpButtonUsed(int which);
    void rectangleElementUsed() override;
    void tabViewElementChanged();
    // The panel's size/quad tab view selected a tab.
    void sizeQuadTabSelected(int index);

    // ---- CompositeeQuadDelegate
    void compositeeQuadUpdated(const std::shared_ptr<CompositeeQuad>& quad) override;
    void compositeeQuadNeedsRedraw(const std::shared_ptr<CompositeeQuad>& quad) override;
    std::optional<QSizeF> quadSurfaceSize() const override;

    // ---- slider delegate: may this receiver follow `path`
    bool isReceiverPathSafe(const SliderUIObjectProtocol* slider, const QString& path) const;

    // ---- presets, snapshots, file attributes
    // Key "compController", preset type "CC". Empty once deleted.
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    FileAttributeDescriptorList fileAttributes() const;
    QVariant valueForAttributeKey(const QString& key) const;   // invalid for none
    void setValue(const QVariant& value, const QString& forAttributeKey);
    void loadAttributesFromDictionary(const QVariantMap& dict);

    // ---- what the panel shows (any thread)
    std::shared_ptr<RectangleElement> rectElement() const;
    std::shared_ptr<LocalPresetUIObject> localPresetItem() const;
    std::shared_ptr<PopUpButtonUIObjectProtocol> compModeItem() const;
    std::shared_ptr<SliderUIObjectProtocol> alphaItem() const;
    std::shared_ptr<ButtonUIObjectProtocol> hideItem() const;
    std::shared_ptr<PopUpButtonUIObjectProtocol> sizeModeItem() const;
    std::shared_ptr<PopUpButtonUIObjectProtocol> posModeItem() const;
    std::shared_ptr<SliderUIObjectProtocol> xPosItem() const;
    std::shared_ptr<SliderUIObjectProtocol> yPosItem() const;
    std::shared_ptr<SliderUIObjectProtocol> widthItem() const;
    std::shared_ptr<SliderUIObjectProtocol> heightItem() const;
    std::shared_ptr<ButtonUIObjectProtocol> zoomInItem() const { return items_.zoomIn; }
    std::shared_ptr<ButtonUIObjectProtocol> zoomOutItem() const { return items_.zoomOut; }
    std::shared_ptr<ButtonUIObjectProtocol> zoomResetItem() const { return items_.zoomReset; }
    // The Core Image mode's settings, one slider item each (main thread).
    QList<std::shared_ptr<SliderUIObjectProtocol>> settingsItems() const { return compMode_.settingsItems(); }
    // The tab views' last snapshots (outer, size/quad), kept by the panel (and by presets loaded
    // without one).
    std::pair<QVariantMap, QVariantMap> tabViewSnapshots() const;
    void setTabViewSnapshots(const QVariantMap& outer, const QVariantMap& inner);
    // "<description>, Tab View", or empty before the layer was named.
    QString tabViewDescription() const;

    // ---- inspection (the one class-wide inspector, registered by the layer panels)
    // Class set-up: registers the class's uninspectAll with the application's uninspect family.
    // Once; main thread.
    static void initialize();
    static constexpr const char* kInspectorClassName = "CompositeeControllerInspector";
    void setControllerTabTitle(const QString& title) override;

    void prepareToBeDeleted() override;

protected:
    explicit CompositeeController(const std::shared_ptr<Layer>& layer);

private:
    void _initController();   // the rest of initWithLayer:, once the shared pointer exists
    QSizeF _surfaceSize() const;
    void _onCompPanel(std::function<void(CompositeePanelDelegate&)> f);
    bool _deletedOrGone() const;
    // As the parts' tab model.
    const CompositeeItems& tabItems() const override;
    void ensureSliderMarks() override;
    void showTabViewSnapshots(const QVariant& outer, const QVariant& inner) override;
    // As the blend mode's host.
    void onMainWhileLive(std::function<void()> f) override;
    void onPanel(std::function<void(CompositeePanelDelegate&)> f) override;
    void _notifyLayerOfSizePosChange();
    std::shared_ptr<Layer> _layer() const;

    std::atomic<bool> behaveAsLayer_{false};
    std::atomic<qint64> posMode_{Offscreen};
    std::atomic<bool> posMarksNeedUpdating_{true};
    std::atomic<quint64> ciqcWarningType_{0};

    mutable std::mutex fieldLock_;   // sizeMultiplier_, position_, delegate_ (leaf)
    QSizeF sizeMultiplier_{1.0, 1.0};
    QPointF position_{0.5, 0.5};
    std::weak_ptr<CompositeeControllerDelegate> delegate_;

    // Set in _initController, fixed afterwards (read from any thread).
    std::shared_ptr<Compositee> compositee_;
    std::shared_ptr<CompModeButtonController> compModeButtonController_;
    CompositeeItems items_;
    std::shared_ptr<CompositeeQuadSpriteView> quadSpriteView_;
    std::shared_ptr<void> link_;   // the delegate of the items, elements and tab views (held weakly by them)
    std::atomic<qint64> sizeQuadTabIndex_{0};   // mirrors sizeQuadTabView's selection for other threads

    CompositeeCompMode compMode_;
    CompositeeFileAttributes attributes_;
    CompositeeLocalPresets presets_;

    PLObserverToken canvasSizeObserver_;
};
