#pragma once
// The Permissions pane: one row per permission module, stacked in a scroll view, each with its
// status light, status, explanation, error and remedy, and the module's button. The rows' state
// lives in the modules (prefs/models); a row only shows it. Main thread.
#include "prefs/M6PrefsPaneController.h"

#include "prefs/models/PermissionModulesManager.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class PermissionModuleView : public QFrame {
    Q_OBJECT
public:
    PermissionModuleView(std::shared_ptr<PermissionModule> module, QWidget* parent = nullptr);
    ~PermissionModuleView() override;
    const std::shared_ptr<PermissionModule>& module() const { return module_; }

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QLabel* descriptionLabel() const { return descriptionLabel_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QLabel* statusIndicator() const { return statusIndicator_; }
    QPushButton* actionButton() const { return actionButton_; }
    QColor indicatorColor() const { return indicatorColor_; }

    // Shows what the module says now.
    void refresh();

private:
    std::shared_ptr<PermissionModule> module_;
    QLabel* titleLabel_;
    QLabel* statusLabel_;
    QLabel* descriptionLabel_;
    QLabel* errorLabel_;
    QLabel* statusIndicator_;
    QPushButton* actionButton_;
    QColor indicatorColor_;
};

class M6PermissionsPrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    explicit M6PermissionsPrefsController(QWidget* parent = nullptr);
    void awakeFromNib() override;
    void refreshStatus() override { modulesManager_.updateAllStatuses(); }
    bool canRestoreDefaults() const override { return false; }

    PermissionModulesManager& modulesManager() { return modulesManager_; }
    QList<PermissionModuleView*> rows() const;

private:
    PermissionModulesManager modulesManager_;
    QScrollArea* scrollView_;
    QVBoxLayout* stack_;
};
