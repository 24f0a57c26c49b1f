#pragma once
// The search field of the file browser window: typing builds a search node of the media library
// (PLSearchFile) over the metadata index and the library's own sources, as the scope pop-up says
// ("fbSearchScopeMode", 0..6), and shows it in the browser like a folder; clearing the field
// steps back once in the history. The typed text is a literal: quotes, asterisks, backslashes
// and brackets in it match themselves.
//
// Main thread, except the browser's current-path observation, which only empties the field.
#include "media/library/PLSearchFile.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class FileBrowserBrowserController;
class FileBrowserMenuController;
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

class FileBrowserSearchController : public std::enable_shared_from_this<FileBrowserSearchController> {
public:
    static inline const QString kScopeDefaultsKey = QStringLiteral("fbSearchScopeMode");

    static std::shared_ptr<FileBrowserSearchController> create();
    ~FileBrowserSearchController();
    void prepareToBeDeleted();

    // Outlets.
    void setTarget(const std::shared_ptr<FileBrowserBrowserController>& target);
    void setMenuController(const std::shared_ptr<FileBrowserMenuController>& menu) { menuController_ = menu; }
    void setSearchField(QLineEdit* field) { searchField_ = field; }
    void setSearchFieldMenu(QMenu* menu) { searchFieldMenu_ = menu; }
    void setScopePUB(QComboBox* popUp) { scopePUB_ = popUp; }
    void setSideBarTableView(QAbstractItemView* sidebar) { sideBarTableView_ = sidebar; }
    // Reads the stored mode, selects its pop-up item, observes the browser's current path.
    void awakeFromNib();

    void searchFieldUsed();
    void searchFieldDidEndSearching() { searchFieldUsed(); }
    void searchKindChanged(const QString& title);
    void searchScopeChanged();
    void updateFilter();

    int searchKind() const { return searchKind_; }
    int fileBrowserSearchScopeMode() const { return scopeMode_; }
    QString lastSearchString() const;
    void setLastSearchString(const QString& text);
    QString lastSearchPath() const;
    void setLastSearchPath(const QString& path);
    // The last search node shown (null before the first).
    std::shared_ptr<PLSearchFile> lastSearchFile() const { return lastSearchFile_.lock(); }

    // ---- The search's parts (pure) ----
    // The metadata query of a text: each searched attribute holds it anywhere, case- and
    // diacritic-insensitively; the text is escaped so it matches literally. Empty for "".
    static QString queryStringForText(const QString& text);
    // The library's own test of the same; the true predicate for "".
    static PLPredicatePtr localPredicateForText(const QString& text);
    // The search-file scope and the search scopes of a mode (anything outside 1..6 is mode 0); the
    // home mode names the home folder itself, so that the index reads it when it has not yet.
    static qint32 searchFileScopeForMode(int mode);
    static QStringList searchScopesForMode(int mode);
    // The live-input folder's path.
    static QString liveInputFolderPath();

private:
    FileBrowserSearchController() = default;
    QString fieldText() const;
    int selectedScopeTag() const;

    std::weak_ptr<FileBrowserBrowserController> target_;
    std::weak_ptr<FileBrowserMenuController> menuController_;
    int observerToken_ = 0;
    QPointer<QLineEdit> searchField_;
    QPointer<QMenu> searchFieldMenu_;
    QPointer<QComboBox> scopePUB_;
    QPointer<QAbstractItemView> sideBarTableView_;
    int searchKind_ = 0;
    int scopeMode_ = 0;
    bool searchedBefore_ = false;
    mutable std::mutex stringLock_;   // the two strings; a leaf
    QString lastSearchString_;
    QString lastSearchPath_;
    std::weak_ptr<PLSearchFile> lastSearchFile_;
};
