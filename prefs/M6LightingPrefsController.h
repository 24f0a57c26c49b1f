#pragma once
// The DMX pane: the dedicated Art-Net input and output ports with their addresses
// ("<subnet>/<universe>"), the channel editor of the selected input (names, widths), the nodes an
// Art-Net poll found and the automatic set-up of the ports from them, the Art-Net interface and
// the default RGBW conversion. Main thread.
#include "platform/foundation/PLObserverToken.h"
#include "prefs/M6PrefsPaneController.h"
#include "prefs/models/PrefsDMX.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;

class M6LightingPrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    explicit M6LightingPrefsController(QWidget* parent = nullptr, M5DMXManager::Ptr manager = M5DMXManager::mainManager());
    void awakeFromNib() override { loadPreferences(); }
    void clearPreferences() override;
    QStringList paneKeys() const override { return PrefsDMX::keys(); }
    void loadPreferencesForceRestoreDefaults(bool force) override;
    // The launch rebuilds the ports off main while the pane loads: shown anew when put up.
    void refreshStatus() override;

    // Applies the pop-up's choice and stores it.
    void networkAddressesButtonUsed();
    // Rebuilds the interface pop-up and selects the stored choice; applies it again when the
    // stored interface's address is not the one Art-Net is bound to (and no failure is pending).
    void popuplateNetworkAddressesButton();
    // Art-Net could not start: stops it, shows "Disabled" and puts up a non-modal alert (a launch
    // must not wait on it) offering "Try Again".
    void handleArtNetError();
    bool didShowSetupWarning() const { return didShowSetupWarning_; }
    QComboBox* networkAddressesButton() const { return networkAddressesButton_; }
    void numberOfPortsFieldUsed(int kind);
    void addPortButtonUsed(int kind);
    void deleteSelectedPortButtonUsed(int kind);
    void rgbwConversionModeButtonUsed();
    void discoverButtonUsed();
    void autoSetupButtonUsed(int kind);
    // A port dragged within its table onto dropRow (see PrefsDMX::movePort).
    void portDragged(int kind, int from, int dropRow);

    QTableWidget* universeTableView() const { return universeTableView_; }
    QTableWidget* networkBrowserTableView() const { return networkBrowserTableView_; }
    QTabWidget* ioTabView() const { return ioTabView_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reloadPorts(int kind);
    void reloadChannels();
    void reloadDiscovered();
    void cellEdited(int kind, QTableWidgetItem* item);
    void channelEdited(QTableWidgetItem* item);
    // store: false keeps the stored choice (a fallback, or a retry after a failure).
    void applyInterface(const QString& choice, bool store);
    void reportFailureOnce();
    // True when the stored interface's address is not the bound one.
    bool rebuildInterfaces();
    QString selectedChoice() const;

    PrefsDMX model_;
    QComboBox* networkAddressesButton_;
    QComboBox* rgbwConversionModeButton_;
    QTabWidget* ioTabView_;
    QTableWidget* tables_[2];
    QLineEdit* countFields_[2];
    QLabel* universeTextField_;
    QVBoxLayout* channelsLayout_;
    QVBoxLayout* nodesLayout_;
    QTableWidget* universeTableView_ = nullptr;   // these two are built when the pane is first shown
    QTableWidget* networkBrowserTableView_ = nullptr;
    PLObserverToken setupObserver_;
    PLObserverToken interfacesObserver_;
    bool didShowSetupWarning_ = false;
    bool reloading_ = false;
};
