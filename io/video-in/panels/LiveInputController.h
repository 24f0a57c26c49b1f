#pragma once
// What the live inputs' tab controllers (capture, window, display) and their inspectors share.
// Each input gets one controller, made on first request and kept while the input lives; each kind
// has one inspector, made and registered on first use. Inspecting a controller first closes the
// other kinds' inspections and the asset inspectors that share the workspace chain with them, and
// brings the shared preview pane to the chain's end; on every inspector render pass the pane shows
// the inspected input's tap (a blank picture with nothing inspected).
//
// Threads: controllers, their table and inspection on main; the render callback on the render
// thread, where it reads the shown controller through a published pointer.
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MainThread.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/DragTabViewControllerInsp.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <map>
#include <memory>
#include <mutex>

class LiveInputInspector;
class PLTapSend;

class LiveInputController : public DragTabViewController, public InspectableObjectProtocol {
public:
    ~LiveInputController() override;

    bool inspected() const override;
    // Under the inspect lock: inspected, the shared preview pane shows this controller at the end
    // of its chain; uninspected, the pane lets go and the content view leaves the panel.
    void setInspected(bool inspected) override;
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    virtual std::shared_ptr<LiveInputInspector> inspector() const = 0;
    // The tap the preview draws; null without one. Render thread.
    virtual std::shared_ptr<PLTapSend> previewTap() const = 0;
    // The controls show the input again.
    virtual void refresh() {}

    QVariantMap createSnapshot() override { return {}; }
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

protected:
    LiveInputController() = default;

private:
    mutable std::recursive_mutex inspectLock_;
    bool inspected_ = false;
};

// A controller of one input In (held weakly: a controller never keeps its input alive).
template <class In>
class LiveInputControllerOf : public LiveInputController {
public:
    std::shared_ptr<In> videoInput() const { return input_.lock(); }
    std::shared_ptr<PLTapSend> previewTap() const override
    {
        const auto in = input_.lock();
        return in ? in->sTap() : nullptr;
    }

protected:
    LiveInputControllerOf(const std::shared_ptr<In>& input, const QString& unknownTitle) : input_(input), unknownTitle_(unknownTitle) {}
    // The tab title follows the input's name; answers the input while the controls may show it.
    std::shared_ptr<In> refreshTitle()
    {
        const auto in = videoInput();
        setControllerTabTitle(in ? in->MirxName() : unknownTitle_);
        return deleted() ? nullptr : in;
    }

private:
    const std::weak_ptr<In> input_;
    const QString unknownTitle_;
};

class LiveInputInspector : public DragTabViewControllerInspector {
public:
    LiveInputInspector(const QString& name, const QString& className);
    QString className() const override { return className_; }

    // The name becomes the first inspected controller's tab title.
    bool refresh() override;
    // A controller in a tab window of its own stays there.
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    // Without the window test.
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void inspectorRenderCallback() override;

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    const QString className_;
    PLPublished<LiveInputController> shown_;
};

// Closes the inspections that a live input's inspection replaces: the value-effect chain,
// composition-mode and text/image asset inspectors, and every live-input kind's but `keep`.
void LiveInputCloseOtherInspections(const InspectorPaneProtocol* keep);
// Each kind's inspector joins the ones closed above when it is made.
void LiveInputAddKindInspector(const std::shared_ptr<InspectorPaneProtocol>& inspector);

// The class side of a kind, a base of its controller C: its inspector Insp (built with no
// arguments) and the controllers of its inputs In (C is made from a shared input).
template <class C, class Insp, class In>
class LiveInputKind {
public:
    static std::shared_ptr<Insp> mainInspector()
    {
        static const std::shared_ptr<Insp> made = [] {
            auto i = std::make_shared<Insp>();
            InspectorChainManager::registerInspectorObject(i);
            LiveInputAddKindInspector(i);
            return i;
        }();
        return made;
    }
    static void inspectThisObject(const std::shared_ptr<C>& controller)
    {
        const auto i = mainInspector();
        LiveInputCloseOtherInspections(i.get());
        if (controller && !controller->dragTabWindow())
            i->inspectThisObject(controller);
    }
    static void inspectThisObjectToo(const std::shared_ptr<C>& controller)
    {
        const auto i = mainInspector();
        LiveInputCloseOtherInspections(i.get());
        if (controller)
            i->inspectThisObjectToo(controller);
    }
    static void uninspectThisObject(const std::shared_ptr<C>& controller)
    {
        if (controller)
            mainInspector()->uninspectThisObject(controller);
    }
    static void uninspectAll() { mainInspector()->uninspectAll(); }
    static std::shared_ptr<C> firstInspectedObject() { return std::dynamic_pointer_cast<C>(mainInspector()->firstInspectedObject()); }

    // The input's controller, made on first request (main thread). Controllers of inputs that
    // are gone or torn down are dropped on the way.
    static std::shared_ptr<C> controllerFor(const std::shared_ptr<In>& input)
    {
        Q_ASSERT(isMainThread());
        auto& table = controllers();
        for (auto it = table.begin(); it != table.end();) {
            const auto in = it->second.first.lock();
            if (!in || in->deleted()) {
                it->second.second->prepareToBeDeleted();
                it = table.erase(it);
            } else {
                ++it;
            }
        }
        if (!input || input->deleted())
            return nullptr;
        auto& entry = table[input.get()];
        if (!entry.second) {
            entry = {input, std::make_shared<C>(input)};
            entry.second->refresh();
        }
        return entry.second;
    }
    // Tears every controller down (tests, termination).
    static void dropControllers()
    {
        auto table = std::move(controllers());
        controllers().clear();
        for (auto& [key, entry] : table)
            entry.second->prepareToBeDeleted();
    }

private:
    using Table = std::map<const void*, std::pair<std::weak_ptr<In>, std::shared_ptr<C>>>;
    static Table& controllers()
    {
        static auto* table = new Table;   // kept past exit: controllers hold widgets
        return *table;
    }
};
