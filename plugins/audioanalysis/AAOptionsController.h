#pragma once
// The inspectable object of one Audio Analysis plugin: it links the plugin and its spectrum view
// and carries the "latent" filter index the inspector's filter list selects at its next refresh
// (set when a handle is clicked or the background deselects; -1 none). Inspected while its
// plugin is, in the one AAOptionsControllerInspector ("Audio Analysis Inspector").
//
// Threads: main.
#include "platform/foundation/MirxObject.h"
#include "plugins/audioanalysis/AAFFTGLView.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QPointer>
#include <QVariantMap>

#include <atomic>
#include <memory>

class AAOptionsControllerInspector;
class AudioAnalysisPlugin;

class AAOptionsController : public MirxObject,
                            public InspectableObjectProtocol,
                            public std::enable_shared_from_this<AAOptionsController> {
public:
    static std::shared_ptr<AAOptionsController> create();
    AAOptionsController() = default;
    ~AAOptionsController() override;

    QString description() const override { return QStringLiteral("<AAOptionsController>"); }
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    std::shared_ptr<AudioAnalysisPlugin> aaPlugin() const { return aaPlugin_.lock(); }
    void setAAPlugin(const std::shared_ptr<AudioAnalysisPlugin>& plugin) { aaPlugin_ = plugin; }
    AAFFTGLView* fftView() const { return fftView_.data(); }
    void setFFTView(AAFFTGLView* view) { fftView_ = view; }

    int latentFilterIndex() const { return latentFilterIndex_.load(); }
    // When inspected, the inspector's tables are rebuilt at its next refresh.
    void setLatentFilterIndex(int index);
    void addFilter();
    void removeFilter();

    QVariantMap createSnapshot() const { return {}; }
    void loadSnapshot(const QVariantMap& snapshot);

    // ---- InspectableObjectProtocol
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    // Going from inspected to not uninspects every band filter.
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    QString inspClassName() const override { return QStringLiteral("AAOptionsController"); }

    // ---- the one inspector; made and registered by classSetUp (harmless to repeat)
    static void classSetUp();
    static std::shared_ptr<AAOptionsControllerInspector> sharedInspector();
    static void inspectThisObject(const std::shared_ptr<AAOptionsController>& object);
    static void inspectThisObjectToo(const std::shared_ptr<AAOptionsController>& object);
    static void uninspectThisObject(const std::shared_ptr<AAOptionsController>& object);
    static void uninspectAll();
    static std::shared_ptr<AAOptionsController> firstInspectedObject();

private:
    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<int> latentFilterIndex_{0};
    std::weak_ptr<AudioAnalysisPlugin> aaPlugin_;
    QPointer<AAFFTGLView> fftView_;
};
