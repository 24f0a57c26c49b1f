#pragma once
// Leads one TouchOSC import into a control surface: a window-modal file panel for the layout, the
// parse (an alert on failure), then a settings sheet for the page and the receiver and echo
// options, and the page build that replaces the surface's content. The inspector keeps one
// controller while it runs; the dismiss handler runs once, however the import ends. Main thread.
#include "plugins/control-surface/models/ControlSurfaceView.h"
#include "platform/foundation/PLObserverToken.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>


class TouchOSCImportWindowController : public std::enable_shared_from_this<TouchOSCImportWindowController> {
public:
    static constexpr const char* kNoOutputsTitle = "No OSC outputs- start using TouchOSC and/or create an output in the OSC prefs!";

    static std::shared_ptr<TouchOSCImportWindowController> create();
    ~TouchOSCImportWindowController();

    // The sheets are window-modal to this window (the inspector's).
    void setHostWindow(QWidget* window) { host_ = window; }
    void presentImportForControlSurfaceView(const ControlSurfaceView::Ptr& view);
    void setTargetCSV(const ControlSurfaceView::Ptr& view) { targetCSV_ = view; }
    void setDismissHandler(std::function<void()> handler) { dismissHandler_ = std::move(handler); }

    void refreshTOSCImportPanel();
    void oscOutputsChangedNotification();
    void toscImportClicked();
    void toscCancelClicked();
    void _parseAndPresentSettingsForPath(const QString& path);

    // ---- widgets (tests)
    QFileDialog* openPanel() const { return openPanel_.data(); }
    QDialog* window() const { return window_.data(); }
    QComboBox* pagePopUp() const { return toscPagePUB_.data(); }
    QComboBox* echoPopUp() const { return toscEchoPUB_.data(); }
    QCheckBox* createReceiversButton() const { return toscCreateReceiversButton_.data(); }
    QCheckBox* ignoreReceiversButton() const { return toscIgnoreReceiversButton_.data(); }
    QCheckBox* enableEchoButton() const { return toscEchoButton_.data(); }

private:
    TouchOSCImportWindowController() = default;
    void _runOpenPanel();
    bool _loadWindow();
    void _endSheet(int code);
    void _fireDismissHandler();

    std::weak_ptr<ControlSurfaceView> targetCSV_;
    std::optional<QVariantMap> importLayout_;
    std::function<void()> dismissHandler_;
    QPointer<QWidget> host_;
    QPointer<QFileDialog> openPanel_;
    QPointer<QDialog> window_;
    QPointer<QComboBox> toscPagePUB_, toscEchoPUB_;
    QPointer<QCheckBox> toscNamePluginButton_, toscProcessOtherPagesButton_, toscCreateReceiversButton_, toscIgnoreReceiversButton_,
        toscEchoButton_;
    QPointer<QLineEdit> toscNamePluginField_;
    PLObserverToken outputsObserver_;
};
