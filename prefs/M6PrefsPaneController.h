#pragma once
// The base of every preferences pane and the class of the sidebar's group rows. A pane keeps its
// settings under literal keys in the user defaults, shows them in its controls, writes a setting
// as soon as its control is used (there is no apply step), applies it, and can restore its
// factory values. Panes are made and loaded at launch by M6PrefsPaneLoader, long before the
// window first shows. Main thread only.
#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>

class M6PrefsPaneController : public QWidget {
    Q_OBJECT
public:
    // With a title: both titles take it (group rows). Without: "Untitled" until the pane names
    // itself.
    explicit M6PrefsPaneController(const QString& paneTitle = QString(), QWidget* parent = nullptr);
    ~M6PrefsPaneController() override;

    // Runs once, right after the pane is made (a virtual can not run from the constructor);
    // panes load their settings here.
    virtual void awakeFromNib() {}

    // "<Class - Title>".
    QString description() const;

    // clearPreferences, then loadPreferencesForceRestoreDefaults(true). The restore button.
    void resetToDefaults();
    // Throws away edits that are not stored and shows the stored state again.
    virtual void revertToLastSavedState() {}
    // Brings live status up to date; each time the pane is put into the window and each time the
    // window becomes active.
    virtual void refreshStatus() {}
    void loadPreferences() { loadPreferencesForceRestoreDefaults(false); }
    virtual bool canRestoreDefaults() const { return true; }
    // Removes each of the pane's keys and synchronises.
    virtual void clearPreferences() {}
    // Each setting in turn: with force or an absent key the factory value goes into the control
    // and is stored (as a rule by running the control's action); otherwise the stored value shows.
    virtual void loadPreferencesForceRestoreDefaults(bool force) { (void)force; }
    virtual bool hasUnsavedChanged() const { return false; }

    // Alert answers: 1000 stored or taken over (go on), 1001 discard (revert, go on), 1002 stay.
    static constexpr int kAlertFirstButton = 1000;
    static constexpr int kAlertSecondButton = 1001;
    static constexpr int kAlertThirdButton = 1002;
    using AlertCompletion = std::function<void(int response)>;
    // True when a question is up and `completion` will be called once with the answer; false when
    // there was nothing to ask (`completion` is then never called). The base asks nothing.
    virtual bool showUnsavedChangesAlertIfNeededWithCompletionHandler(AlertCompletion completion);

    // The keys clearPreferences removes, for whoever checks what a pane owns.
    virtual QStringList paneKeys() const { return {}; }

    QString paneTitle() const { return paneTitle_; }
    void setPaneTitle(const QString& title) { paneTitle_ = title; }
    QString paneShortTitle() const { return paneShortTitle_; }
    void setPaneShortTitle(const QString& title) { paneShortTitle_ = title; }
    QIcon paneThumbnail() const { return paneThumbnail_; }
    void setPaneThumbnail(const QIcon& image) { paneThumbnail_ = image; }
    bool isGroup() const { return isGroup_; }
    void setIsGroup(bool group) { isGroup_ = group; }
    bool paneIsActive() const { return paneIsActive_; }
    void setPaneIsActive(bool active) { paneIsActive_ = active; }

protected:
    // The three identity fields at once (a pane's generalInit).
    void setIdentity(const QString& title, const QString& shortTitle, const QString& thumbnail);

private:
    QString paneTitle_;
    QString paneShortTitle_;
    QIcon paneThumbnail_;
    bool isGroup_ = false;
    bool paneIsActive_ = false;
};
