#pragma once
// A metadata search that runs on a thread of its own and answers from the metadata index
// (PLMetadataIndex): a query string in the metadata query language, or a predicate, over the
// files below its search scopes. Scope folders the index has not crawled yet are crawled first,
// on the search thread (a stopped search leaves that crawl between two folders); after that a
// search never walks the disk. The program's index is opened on the search thread too.
//
// Query language: comparisons `attribute op value` joined with && || ! and parentheses, and the
// constants true / false. op is = == != < <= > >=; a value is a number or a quoted string that
// may end in modifier letters: c (ignore case), d (ignore diacritics); w and t are accepted and
// ignored. "*" in a string matches any run of characters ("\*" a literal one); the attribute "*"
// means any attribute. A comparison tests each element of a list attribute; a file without the
// attribute fails "=" and passes "!=". An exact content type ("kMDItemContentType =
// \"public.image\"") matches every type that conforms to it.
//
// Progress is posted as the NSMetadataQuery… notifications of PLMetadataKeys.h, with the query as
// object, on the search thread: started gathering and gathering progress whenever the result
// count changed, finished gathering once; with queryOptionFlags 4 (live) the search goes on
// after that and posts NSMetadataQueryDidUpdateNotification for index changes (at most 30 a
// second; user info kMDQueryUpdateAddedItems / ChangedItems / RemovedItems: lists of records).
// Results exist only while the search thread runs: without live updates the thread ends after
// the finish notification, whose observers read the results while handling it.
//
// Threads: made in a shared_ptr (create()) on any thread; startQuery and stopQuery from any
// thread; one search thread per query at a time (a start while the previous search is ending
// waits up to a second for it). Locks: queryLock_ guards the running search, whose own lock
// guards its results; neither is held while posting. Teardown: prepareToBeDeleted() stops the
// search (it ends within 1/30 s) and marks the query deleted; the destructor runs it when needed.
#include "platform/foundation/MirxObject.h"
#include "platform/metadata/PLPredicate.h"
#include "platform/metadata/PLSortDescriptor.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class PLMetadataIndex;
class PLMetadataItem;

class PLMetadataQuery : public MirxObject, public std::enable_shared_from_this<PLMetadataQuery> {
public:
    static constexpr qint32 kLiveUpdates = 4;   // queryOptionFlags: keep updating after gathering

    // A stopped query: no string, no scopes, flags 0, batching interval 1.0.
    static std::shared_ptr<PLMetadataQuery> create();
    ~PLMetadataQuery() override;
    PLMetadataQuery(const PLMetadataQuery&) = delete;
    PLMetadataQuery& operator=(const PLMetadataQuery&) = delete;
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // The query language as a predicate; null when the text does not parse.
    static PLPredicatePtr predicateForQueryString(const QString& queryString);
    // The text with the query language's special characters (\\ \" * ?) escaped, to be matched
    // literally inside a quoted value.
    static QString escapedQueryText(const QString& text);
    // A predicate made for objects (files, records) turned into one the index answers the way a
    // query string would: every comparison tests each element of a list attribute, and an exact
    // content-type comparison tests the type tree. Null for null.
    static PLPredicatePtr spotlightFriendlyPredicate(const PLPredicatePtr& predicate);

    // Pause / resume applying index changes to the results (ignored when deleted or stopped).
    void disableUpdates();
    void enableUpdates();
    // -1 when deleted, stopped or absent (results compare by path).
    qsizetype indexOfResult(const QVariantMap& result) const;
    std::shared_ptr<PLMetadataItem> resultAtIndex(qsizetype index) const;
    qsizetype resultCount() const;
    QList<std::shared_ptr<PLMetadataItem>> results() const;
    // The raw results (records), in result order.
    QList<QVariantMap> resultRecords() const;

    // False when deleted, or without a query string (or predicate) or scopes; otherwise stops a
    // running search and starts a new one.
    bool startQuery();
    void stopQuery();
    bool isStarted() const;
    bool isGathering() const { return isStarted(); }
    bool isStopped() const { return !isStarted(); }

    // An owner-chosen delegate, held weakly for its owner; the query never calls it.
    std::shared_ptr<void> delegate() const;
    void setDelegate(const std::shared_ptr<void>& delegate);

    QString queryString() const;
    void setQueryString(const QString& queryString);
    // Used instead of the query string when set.
    PLPredicatePtr predicate() const;
    void setPredicate(const PLPredicatePtr& predicate);
    QStringList searchScopes() const;
    void setSearchScopes(const QStringList& scopes);
    QList<PLSortDescriptor> sortDescriptors() const;          // stored only
    void setSortDescriptors(const QList<PLSortDescriptor>& descriptors);
    QStringList valueListAttributes() const;                  // results sort by these, then by path
    void setValueListAttributes(const QStringList& attributes);
    double notificationBatchingInterval() const;
    void setNotificationBatchingInterval(double seconds);
    qint32 queryOptionFlags() const;
    void setQueryOptionFlags(qint32 flags);
    // The index searched; the program's (PLMetadataIndex::mainIndex) when unset.
    std::shared_ptr<PLMetadataIndex> index() const;
    void setIndex(const std::shared_ptr<PLMetadataIndex>& index);

    quint64 initialSearchCount() const;
    bool searchThreadRunning() const;

    QString description() const override;

    struct Search;   // one run: its cancellation, results and pending changes
    struct Core;     // what the search thread shares with the query and may outlive it

private:
    PLMetadataQuery();
    static void threadedStartQuery(std::weak_ptr<PLMetadataQuery> weakQuery, std::shared_ptr<Core> core,
                                   std::shared_ptr<Search> search);
    std::shared_ptr<Search> currentSearch() const;

    mutable std::mutex queryLock_;   // query_
    std::shared_ptr<Search> query_;  // the running search; null when stopped
    mutable std::mutex fieldLock_;   // the settings below
    std::weak_ptr<void> delegate_;
    QString queryString_;
    PLPredicatePtr predicate_;
    QStringList searchScopes_;
    QList<PLSortDescriptor> sortDescriptors_;
    QStringList valueListAttributes_;
    double notificationBatchingInterval_ = 1.0;
    qint32 queryOptionFlags_ = 0;
    std::shared_ptr<PLMetadataIndex> index_;

    std::atomic<bool> deleted_{false};
    std::shared_ptr<Core> core_;   // the thread lock and the search thread's flags
};
