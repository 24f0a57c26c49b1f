#pragma once
// "Number FX & Chain Asset Inspector": edits one entry of the value-effect library. Inspecting an
// asset builds a temporary chain from its stored chain (or one modifier of its kind), shows it in
// the value-effect chain inspector and runs a test value through it: the test slider's value on
// every value-effect tick that needs it, the result shown in the level view. Ending the
// inspection (Save, another asset, the page going away) stores the chain's snapshot in the asset
// and saves the library when it changed; Close and Revert put back the chain the inspection began
// with; Save As files the edits as a new "Chain %d" and leaves the asset as it was. A stored
// chain of which some modifiers cannot be made is never written back by this inspection.
//
// Threads: inspection, commands and fields on main; numFXEvalCallback on the "NumFX" queue, inside
// the tick list's lock. Ending an inspection holds inspectLock_ while it leaves that list, so the
// tick only try-locks inspectLock_ and skips when busy. listLock_ is a leaf (the two pointers).
#include "assets/AssetRef.h"
#include "assets/panels/AssetRefChainInsp.h"
#include "control/routing/NumFXChainManager.h"
#include "control/routing/NumFXChainProtocol.h"

#include <QPointer>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class AssetMgrNumFX;
class NumFXChain;
#include <QLineEdit>
#include <QProgressBar>
class QPushButton;
#include <QSlider>

class AssetRefNumFXChainInspector : public AssetRefChainInsp<AssetRefNumFXChainInspector, AssetMgrNumFX, AssetRefNumFXChain, NumFXChain>,
                                    public NumFXEvalCallbackProtocol {
public:
    AssetRefNumFXChainInspector();
    ~AssetRefNumFXChainInspector() override;
    QString className() const override { return QStringLiteral("AssetRefNumFXChainInspector"); }

    // Ends the current inspection (stored), then inspects the asset; null only ends.
    void inspectAsset(const AssetRef::Ptr& asset);
    std::shared_ptr<NumFXChain> tmpNumFXChain() const { return _chain(); }
    std::shared_ptr<MirxObject> firstInspectedObject() const override { return nullptr; }
    bool hasSomethingInspected() const override { return inspectedAsset() != nullptr; }
    bool refresh() override;

    // ---- the test value (any thread)
    double lastReceivedVal() const { return lastReceivedVal_.load(); }
    // Sets the test input and evaluates at once.
    void setLastReceivedVal(double value);
    // The chain's last output, as the level view shows it.
    double levelValue() const { return level_.load(); }
    void evaluateNumFXAndOutput();
    void numFXEvalCallback() override;

    // ---- commands (main thread; nothing without an inspected asset)
    void selectedItemNameUsed(const QString& name);
    void sliderUsed(int position);

    QSlider* testSlider() const { return slider_; }
    QProgressBar* levelView() const { return levelView_; }

    void prepareToBeDeleted() override;

private:
    // The value carried through the chain: reads the test input, each modifier replaces it.
    struct Carrier : NumFXValueCarrier {
        std::atomic<double> in{1.0}, value{1.0};
        double persistentNumFXVal() const override { return value.load(); }
        void setPersistentNumFXVal(double v) override { value.store(v); }
        double lastReceivedVal() const override { return in.load(); }
    };

    void _begin(const AssetRefNumFXChain::Ptr& asset);
    bool _end() override;
    void _showFields();
    void _showLevel();

    std::mutex evalLock_;   // serialises the tick's and the slider's passes; a leaf above the chain's
    Carrier carrier_;
    std::atomic<double> lastReceivedVal_{1.0};
    std::atomic<double> level_{1.0};

    QPointer<QSlider> slider_;
    QPointer<QProgressBar> levelView_;
};
