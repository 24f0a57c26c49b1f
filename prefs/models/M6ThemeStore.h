#pragma once
// The store side of the Themes pane: where theme files live, the current theme in the user
// defaults ("colors", "colorTheme"), and loading, applying, capturing, writing, listing, copying,
// renaming, importing and deleting themes. The fourteen live colour dictionaries belong to view
// classes above this folder; the store reaches them only through the families it is handed.
//
// Titles are file names inside the themes folder: every operation that takes a title refuses one
// M6ThemeFile::isAcceptableTitle refuses, and every file is decoded whole before "colors" changes.
// Main thread only.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class UserDefaults;

// One colour family: its key in theme data and its owner's live dictionary.
struct M6ThemeFamily {
    QString key;
    std::function<QVariantMap()> live;
    std::function<void(const QVariantMap&)> setLive;
};

class M6ThemeStore {
public:
    struct Folders {
        QString resources;   // the bundle's themes (the factory theme's file may sit here)
        QString user;        // the user folder; themes in "<user>/themes"
        QString system;      // read-only themes installed for every user
    };
    // resources/, the user folder (TheApplication::customUserPath), <prefix>/share/mirx/themes.
    static Folders standardFolders();

    M6ThemeStore(UserDefaults& defaults, Folders folders, QList<M6ThemeFamily> families);

    // ---- locations
    QString themesFolder() const;   // "<user>/themes", created by the constructor
    // The first existing file for the title: resources, then the themes folder, then the system
    // folder. Empty for no title, a refused title or no file.
    QString pathForThemeTitled(const QString& title) const;
    QString pathForCurrentTheme() const { return pathForThemeTitled(currentTitle_); }

    // ---- the factory theme: its file when there is one, else the built-in colours
    QVariantMap defaultThemeDict() const;
    QVariantMap defaultColorsDictForKey(const QString& key) const;

    // ---- titles
    QStringList allThemeTitles() const;
    QString uniqueTitleForString(const QString& title) const;
    static QString generateUniqueFileName(const QString& name, const QStringList& existingNames);

    // The pop-up's selection (the current theme) and its mirror "colorTheme".
    QString currentTitle() const { return currentTitle_; }
    void selectTitle(const QString& title) { currentTitle_ = title; }
    QString lastSelectedThemeTitle() const { return lastSelectedThemeTitle_; }
    void updateLastSelectedThemeTitleTo(const QString& title);
    void updateLastSelectedThemeTitleToCurrent() { updateLastSelectedThemeTitleTo(currentTitle_); }

    // ---- operations (false when refused or failed; nothing changed then)
    bool loadThemeWithTitle(const QString& title);
    bool revertCurrentTheme();
    bool pushCurrentThemeToPrefs();
    bool writeCurrentThemeToDiskAtPath(const QString& path);
    bool saveCurrentThemeToDiskAs(const QString& title);
    bool saveCurrentThemeToDisk();
    bool duplicatedCurrentTheme();
    bool importThemeFromPath(const QString& path);
    QString lastImportedTitle() const { return lastImportedTitle_; }   // the title the last import stored under
    // Why the last import stored nothing, in words for the user; empty after one that stored.
    QString lastImportRefusal() const { return lastImportRefusal_; }
    bool renameCurrentThemeToTitle(const QString& title);
    bool deleteCurrentTheme();

    // ---- pane state
    bool editorDirtyState() const { return editorDirtyState_; }
    void setEditorDirtyState(bool dirty) { editorDirtyState_ = dirty; }
    bool ignoreColorChangeNotifications() const { return ignoreColorChangeNotifications_; }
    bool skipNextSaveChangesAlert() const { return skipNextSaveChangesAlert_; }
    void setSkipNextSaveChangesAlert(bool skip) { skipNextSaveChangesAlert_ = skip; }

    // Set by the pane: refill the theme pop-up; show applied colours and update its buttons;
    // the theme-selection action after a delete (loads the factory theme without asking).
    std::function<void()> onTitlesChanged;
    std::function<void()> onApplied;
    std::function<void()> onSelectFirstTheme;

private:
    std::optional<QVariantMap> readTheme(const QString& path) const;
    void mergeFamily(const QString& key, const QVariantMap& stored);
    void titlesChanged();
    QString userThemePath(const QString& title) const;

    UserDefaults& defaults_;
    Folders folders_;
    QList<M6ThemeFamily> families_;
    QString currentTitle_;
    QString lastSelectedThemeTitle_;
    QString lastImportedTitle_;
    QString lastImportRefusal_;
    bool editorDirtyState_ = false;
    bool ignoreColorChangeNotifications_ = false;
    bool skipNextSaveChangesAlert_ = false;
};
