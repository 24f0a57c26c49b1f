/*
 * The controls are views: a load fills them from the model, and a user's action writes its value
 * back through it. Both panes take clearing and their key list from the keyed base class. The file
 * pane replaces the waking step as well, because it also prepares image files and observes the
 * canvas size.
 */
#pragma once
// The Media Files pane (what new media items take) and the Usage Graph pane: controls over
// PrefsMediaFiles and PrefsUsageGraph. Main thread.
#include "prefs/M6PrefsKeyedPane.h"
#include "prefs/models/PrefsMediaFiles.h"

#include "platform/foundation/PLObserverToken.h"

#include <map>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class M6FilePrefsController final : public M6PrefsKeyedPane<PrefsMediaFiles> {
    Q_OBJECT
public:
    explicit M6FilePrefsController(QWidget* parent = nullptr);
    ~M6FilePrefsController() override;
    void awakeFromNib() override;
    void loadPreferencesForceRestoreDefaults(bool force) override;

    void popUpButtonUsed(QComboBox* sender);
    void buttonUsed(QAbstractButton* sender);
    void textFieldUsed(QLineEdit* sender);
    void clearThumbnailCache();

private:
    void showCustomSize();
    // An index pop-up: the stored index, or (forced, absent, out of range) 0, stored.
    void loadIndex(QComboBox* box, const QString& key, bool force);

    // Filled by the constructor and used by all three handlers, which ignore a sender that is not
    // in it.
    std::map<QObject*, QString> keyOf_;
    QLineEdit* maxPreloadFilesPerPageTextField_;
    QLineEdit* baseQuantizationBPMTextField_;
    QCheckBox* lockStateButton_;
    QCheckBox* defaultRevertStateButton_;
    QCheckBox* defaultCustomFXChainStateButton_;
    QCheckBox* preloadMoviesByDefaultButton_;
    QCheckBox* precomputeDurationInMeasuresButton_;
    QComboBox* textStylePopUpButton_;
    QComboBox* imageStylePopUpButton_;
    QComboBox* renderSizePopUpButton_;
    QLineEdit* renderSizeWidthTextField_;
    QLineEdit* renderSizeHeightTextField_;
    QLineEdit* renderFPSTextField_;
    QLabel* xTextField_;
    QLabel* fpsLabelTextField_;
    QComboBox* imageSizeMaxPopUpButton_;
    QLineEdit* imageSizeMaxTextField_;
    QLabel* pixelsLabelTextField_;
    QComboBox* preloadMoviesPopUpButton_;
    // The observer's handler captures the pane and reads its image menu, so the token must not
    // outlive the pane.
    PLObserverToken canvasSizeToken_;
    // True while a load fills the controls; menu and text handlers then store nothing.
    bool loading_ = false;
};

class M6UsageGraphPrefsController final : public M6PrefsKeyedPane<PrefsUsageGraph> {
    Q_OBJECT
public:
    explicit M6UsageGraphPrefsController(QWidget* parent = nullptr);
    void loadPreferencesForceRestoreDefaults(bool force) override;
    void showUsageGraphToggleUsed();

private:
    QCheckBox* showUsageGraphToggle_;
};
