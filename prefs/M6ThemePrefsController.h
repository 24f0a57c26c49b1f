#pragma once
// The Themes pane: the theme pop-up (the current theme) and the buttons that revert, save, save
// under a new title, copy, import, rename and delete themes, over M6ThemeStore. The live colour
// families it applies to and captures from are those of the colour owners it knows. Main thread.
#include "prefs/M6PrefsPaneController.h"

#include "prefs/models/M6ThemeStore.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>

class ColorManagerProtocol;
class QComboBox;
class QPushButton;
class QVBoxLayout;

class M6ThemePrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    explicit M6ThemePrefsController(QWidget* parent = nullptr);
    ~M6ThemePrefsController() override;

    // The families the pane works on: the theme colour store's and the other colour owners'.
    static QList<M6ThemeFamily> liveFamilies();

    void awakeFromNib() override;
    void clearPreferences() override;
    void loadPreferencesForceRestoreDefaults(bool force) override;
    QStringList paneKeys() const override;
    bool hasUnsavedChanged() const override { return store_->editorDirtyState(); }
    void revertToLastSavedState() override { store_->revertCurrentTheme(); }
    bool showUnsavedChangesAlertIfNeededWithCompletionHandler(AlertCompletion completion) override;
    // With unsaved edits: "Save" (or "Save As…" for the factory theme), "Don't Save" or "Review
    // Changes"; a given new title is loaded after Save or Don't Save. False when nothing was asked.
    bool showSaveChangesAlertIfNeededSelectNewTitleWhenDone(const QString& newTitle, AlertCompletion completion);

    M6ThemeStore& store() { return *store_; }
    QComboBox* themePopUpButton() const { return themePopUp_; }
    QPushButton* editorRevertButton() const { return revertButton_; }
    QPushButton* editorSaveButton() const { return saveButton_; }

    void populateThemePopUpButton();
    void themePopUpButtonUsed();
    // Asks for a title (a dialog) unless one is given.
    void saveColorsAsUsed(const QString& title = QString());
    void renameThemeUsed(const QString& title = QString());
    // Asks for files unless given; the last one stored becomes the current theme.
    void importThemeUsed(const QStringList& paths = QStringList());
    // Asks first; the factory theme is never deleted.
    void deleteCurrentThemeUsed();
    void updateEditorEnabledStates();

    // The colour editors by tag (0 inspectors ... 14 sticky notes); none for 3 and for tags past 14.
    static ColorManagerProtocol* colorManagerForTag(int tag);
    // Whether the tag has an editor, without building it.
    static bool hasEditorForTag(int tag);
    QComboBox* editorPopUpButton() const { return editorPopUp_; }
    // Shows the selected editor in the holder and lets it show the live colours. The editors are
    // built when first shown: until the pane is, the choice waits.
    void editorPopUpButtonUsed();
    ColorManagerProtocol* shownEditor() const { return shownEditor_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<M6ThemeStore> store_;
    QComboBox* themePopUp_;
    QPushButton* revertButton_;
    QPushButton* saveButton_;
    QPushButton* saveAsButton_;
    QPushButton* duplicateButton_;
    QPushButton* importButton_;
    QPushButton* renameButton_;
    QPushButton* deleteButton_;
    QComboBox* editorPopUp_;
    QWidget* holderView_;
    QVBoxLayout* holderLayout_;
    ColorManagerProtocol* shownEditor_ = nullptr;
    bool editorPending_ = false;
    std::vector<PLObserverToken> observers_;
};
