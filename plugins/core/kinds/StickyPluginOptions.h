#pragma once
// The options of one sticky note as the inspector sees them: the note (held weakly) and its text
// view. All options share one StickyPluginOptionsInspector ("Sticky Inspector"), made and
// registered with the inspector chains at its first use (on main: the first note makes it, after
// the controls can make their items); it shows one note's options at a time.
//
// Threads: main only.
#include "platform/foundation/MirxObject.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QPointer>
#include <QTextEdit>

#include <memory>

class StickyPlugin;
class StickyPluginOptionsInspector;

class StickyPluginOptions : public MirxObject,
                            public InspectableObjectProtocol,
                            public std::enable_shared_from_this<StickyPluginOptions> {
public:
    StickyPluginOptions(const std::shared_ptr<StickyPlugin>& plugin, QTextEdit* textView);
    ~StickyPluginOptions() override;

    QString description() const override { return QStringLiteral("<StickyPluginOptions>"); }

    std::shared_ptr<StickyPlugin> plugin() const { return plugin_.lock(); }
    QTextEdit* textView() const { return textView_.data(); }

    // ---- InspectableObjectProtocol
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    // A change hands the options to the shared inspector (or takes them back).
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_; }
    QString inspClassName() const override { return QStringLiteral("StickyPluginOptions"); }

    // ---- class operations on the shared inspector (a missing object is ignored)
    // The shared inspector, made and registered at the first call.
    static void classSetUp();
    static std::shared_ptr<StickyPluginOptionsInspector> sharedInspector();
    static void inspectThisObject(const std::shared_ptr<StickyPluginOptions>& options);
    static void inspectThisObjectToo(const std::shared_ptr<StickyPluginOptions>& options);
    static void uninspectThisObject(const std::shared_ptr<StickyPluginOptions>& options);
    static void uninspectAll();
    static std::shared_ptr<MirxObject> firstInspectedObject();

private:
    std::weak_ptr<StickyPlugin> plugin_;
    QPointer<QTextEdit> textView_;
    bool inspected_ = false;
};
