#pragma once
// The search field of a media bin table: the typed text and the chosen kind (0 names, 1 comments,
// 2 descriptions, 3 every attribute) become a search node of the media library that the table
// lists. The text is searched for literally: the query language's special characters in it are
// escaped.
//
// Threads: main.
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class MediaBrowserTableViewController;
class PLPredicate;
class PLMenuRep;

class MediaBrowserSearchController {
public:
    MediaBrowserSearchController();

    void setTarget(const std::weak_ptr<MediaBrowserTableViewController>& target) { target_ = target; }
    std::shared_ptr<MediaBrowserTableViewController> target() const { return target_.lock(); }
    // The menu of kinds, one item per kind in kind order; the chosen one is checked.
    void setSearchFieldMenu(const std::shared_ptr<PLMenuRep>& menu) { searchFieldMenu_ = menu; }
    std::shared_ptr<PLMenuRep> searchFieldMenu() const { return searchFieldMenu_; }

    // The field's action with its text.
    void searchFieldUsed(const QString& text);
    // An item of the kinds menu was chosen (by its title).
    void searchKindChanged(const QString& title);
    void updateFilter();

    int searchKind() const { return searchKind_; }
    QString searchText() const { return searchText_; }
    QString lastSearchString() const { return lastSearchString_; }
    void setLastSearchString(const QString& text) { lastSearchString_ = text; }

    // The attribute keys of a kind; none outside 0-3.
    static QStringList keysForSearchKind(int kind);
    // The query string of the text over the keys; empty for empty text.
    static QString queryStringForKeys(const QStringList& keys, const QString& text);
    // The text with the query language's special characters escaped.
    static QString escapedQueryText(const QString& text);

private:
    std::weak_ptr<MediaBrowserTableViewController> target_;
    std::shared_ptr<PLMenuRep> searchFieldMenu_;
    int searchKind_ = 0;
    QString searchText_;
    QString lastSearchString_;
};
