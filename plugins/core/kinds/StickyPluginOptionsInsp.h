#pragma once
// "Sticky Inspector": the workspace inspector of a sticky note's options. Its panel carries the
// note's editable check box and the load-template view of the "StickyPlugin" templates; its title
// bar names the note "(%@)". One note's options are shown at a time: inspecting another replaces
// them, also through inspectThisObjectToo.
//
// Threads: inspect and uninspect from any thread (they only mark); the panel and refresh on main.
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/controls/views/PLNSButton.h"
#include "ui/workspace/InspObject.h"

#include <QPointer>

class StickyPluginOptions;

class StickyPluginOptionsInspector : public InspectorObject {
public:
    static constexpr const char* kInspectorName = "Sticky Inspector";

    StickyPluginOptionsInspector();
    ~StickyPluginOptionsInspector() override;
    QString className() const override { return QStringLiteral("StickyPluginOptionsInspector"); }

    // Builds the panel (nothing without a widget application).
    void awakeFromNib();
    bool refresh() override;
    void isEditableButtonUsed();

    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;

    PLNSButton* isEditableButton() const { return isEditableButton_.data(); }
    PLPluginInspectorLoadTemplateView* loadTemplateView() const { return loadTemplateView_.data(); }
    void setLoadTemplateView(PLPluginInspectorLoadTemplateView* view) { loadTemplateView_ = view; }

private:
    std::shared_ptr<StickyPluginOptions> firstOptions() const;

    QPointer<PLNSButton> isEditableButton_;
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
};
