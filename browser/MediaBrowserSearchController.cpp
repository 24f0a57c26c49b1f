/*
 * Builds a query string and a predicate over the same keys, and hands the resulting search node to
 * the target table. Text that is not empty, or a changed kind, is stored first; updateFilter then
 * works from that stored state alone. The target is held weakly, so once the table is gone the
 * state still changes but nothing is listed.
 */
#include "browser/MediaBrowserSearchController.h"

#include "browser/MediaBrowserTableViewController.h"
#include "media/library/PLSearchFile.h"
#include "platform/metadata/PLMetadataQuery.h"
#include "platform/metadata/PLPredicate.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QHash>

MediaBrowserSearchController::MediaBrowserSearchController() = default;

QStringList MediaBrowserSearchController::keysForSearchKind(int kind)
{
    switch (kind) {
    case 0: return {QStringLiteral("kMDItemDisplayName"), QStringLiteral("fileName")};
    case 1: return {QStringLiteral("kMDItemFinderComment")};
    case 2: return {QStringLiteral("kMDItemDescription")};
    case 3: return {QStringLiteral("*")};
    default: return {};
    }
}

QString MediaBrowserSearchController::escapedQueryText(const QString& text)
{
    return PLMetadataQuery::escapedQueryText(text);
}

QString MediaBrowserSearchController::queryStringForKeys(const QStringList& keys, const QString& text)
{
    QString query;
    if (text.isEmpty())
        return query;
    const QString escaped = escapedQueryText(text);
    // Keys A and B with the text kick give (A = "*kick*"cd)||(B = "*kick*"cd). Key and text go
    // into one arg call, so a %1 or %2 typed by the user is not taken for a placeholder.
    for (qsizetype i = 0; i < keys.size(); ++i)
        query += (i == 0 ? QStringLiteral("(%1 = \"*%2*\"cd)") : QStringLiteral("||(%1 = \"*%2*\"cd)")).arg(keys.at(i), escaped);
    return query;
}

void MediaBrowserSearchController::searchFieldUsed(const QString& text)
{
    const QString t = text.isNull() ? QStringLiteral("") : text;
    if (!t.isEmpty()) {
        // The same text sent twice in a row does nothing. Clearing the field makes
        // lastSearchString_ null again, so the same word typed afterwards searches anew.
        if (lastSearchString_.isNull() || t != lastSearchString_) {
            lastSearchString_ = t;
            searchText_ = t;
            updateFilter();
        }
        return;
    }
    searchText_ = t;
    if (const auto table = target_.lock())
        table->setCurrentDirectoryFile(nullptr);
    lastSearchString_ = QString();
}

void MediaBrowserSearchController::searchKindChanged(const QString& title)
{
    const int old = searchKind_;
    if (searchFieldMenu_)
        for (qint64 i = 0; i < searchFieldMenu_->numberOfItems(); ++i)
            if (const auto item = searchFieldMenu_->itemAtIndex(i)) {
                const bool on = item->title() == title;
                item->setState(on ? 1 : 0);
                if (on)
                    searchKind_ = int(i);
            }
    if (searchKind_ != old)
        updateFilter();
}

void MediaBrowserSearchController::updateFilter()
{
    const QStringList keys = keysForSearchKind(searchKind_);
    const QString text = searchText_;
    const QString query = queryStringForKeys(keys, text);
    PLPredicatePtr predicate = PLPredicate::truePredicate();
    if (!text.isEmpty() && !keys.isEmpty()) {
        QList<PLPredicatePtr> clauses;
        // The predicate gets the text as typed; the escaped form belongs to the query string.
        for (const QString& key : keys)
            clauses.append(PLPredicate::comparison(key, PLPredicate::Operator::Contains, text,
                                                   PLPredicate::CaseInsensitive | PLPredicate::DiacriticInsensitive));
        predicate = PLPredicate::orPredicate(clauses);
    }
    predicate = PLPredicate::andPredicate({predicate});

    // An earlier search with the same query is listed again. The query is typed text, so it is
    // never looked up as a path on disk.
    static QHash<QString, std::weak_ptr<PLFile>> earlierSearches;   // main only
    // The query contains the keys as well as the text, so one word searched under two kinds makes
    // two entries. The entries are weak and do not keep a node alive; an expired or deleted one is
    // built again.
    PLFilePtr node = earlierSearches.value(query).lock();
    if (!node || node->deleted()) {
        node.reset();
        if (const auto search = PLSearchFile::createWithQueryString(query)) {
            search->setPredicate(predicate);
            search->setFileName(QStringLiteral("search: %1").arg(text));
            node = search;
            // Expired entries are swept before each insert, so the hash does not fill up with dead
            // queries.
            earlierSearches.removeIf([](const auto& entry) { return entry.value().expired(); });
            earlierSearches.insert(query, node);
        }
    }
    if (const auto table = target_.lock())
        table->setCurrentDirectoryFile(node);
}
