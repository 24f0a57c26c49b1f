#pragma once
// The workspace window's "Vid In" tab: the input-kind pop-up ("AVFoundation-compatible
// digitizers", "Windows in other Applications", "BlackMagic capture devices", "Displays", "NDI®")
// over the kind's list. The capture page lists the capture inputs (name, enable box, status:
// "Running!", "Ready...", "Used by other app", "Unplugged"); ticking a box starts the input,
// unticking stops it. Below the list, the selected input's format pop-up and smoothing box.
// The other kinds have no inputs in this build and show an empty list.
// Main thread; made once at launch and installed as the workspace inspector's Vid In tab.
#include "ui/workspace/InspWorkspace.h"

#include <QPointer>

#include <memory>

class CaptureInput;
class QCheckBox;
class QComboBox;
class QTableWidget;
class ProjVideoInputs;

class ProjVideoInputsPane : public WorkspaceTabList {
public:
    static std::shared_ptr<ProjVideoInputsPane> installOnWorkspaceInspector(WorkspaceInspector& workspaceInspector,
                                                                              std::shared_ptr<ProjVideoInputs> registry);
    explicit ProjVideoInputsPane(std::shared_ptr<ProjVideoInputs> registry);
    ~ProjVideoInputsPane() override;

    QWidget* listView() override { return view_; }
    void refreshForTab() override { reloadData(); }
    void showAndInspectNamed(const QString& kind, const QString& name) override;

    void reloadData();
    QTableWidget* table() const { return table_; }
    std::shared_ptr<CaptureInput> selectedInput() const;

private:
    void inputTypeChanged(int index);
    void selectionChanged();
    std::shared_ptr<ProjVideoInputs> registry_;
    QPointer<QWidget> view_;
    QPointer<QComboBox> typeButton_;
    QPointer<QTableWidget> table_;
    QPointer<QComboBox> formatButton_;
    QPointer<QCheckBox> smoothBox_;
    QList<std::shared_ptr<CaptureInput>> rows_;
    bool reloading_ = false;
    uint64_t tokens_[2] = {0, 0};
};
