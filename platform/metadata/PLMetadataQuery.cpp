/*
 * Runs a metadata search on a detached thread and keeps its rows for callers on other threads.
 * startQuery copies the settings into a Search, publishes it in query_ and starts the thread,
 * which gathers scope by scope, posts notifications and, for a live query, turns index changes
 * into updates. Callers read rows through currentSearch under the Search's lock; the thread posts
 * and asks the index without it. The thread holds Core and Search strongly but the query weakly,
 * so the query can go first. When the thread ends it clears query_, and the rows are no longer
 * reachable through the query.
 */
#include "platform/metadata/PLMetadataQuery.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/metadata/PLMetadataIndex.h"
#include "platform/metadata/PLMetadataItem.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/metadata/PLPredicateParser.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <thread>

using namespace PLMetadataKeys;

// Outlives the query while a search thread is still running, since the thread holds a share of it.
// One Core serves all searches of a query, so threadLock lets one run at a time.
struct PLMetadataQuery::Core {
    std::mutex threadLock;   // held by a search thread for its whole life
    std::atomic<bool> searchThreadRunning{false};
    std::atomic<quint64> initialSearchCount{0};
};

// One run of the query. The settings are written before the thread starts and not changed after,
// so the thread reads them without the lock; stopping only sets cancelled and wakes the thread.
struct PLMetadataQuery::Search {
    std::atomic<bool> cancelled{false};
    // The settings as they were at the start.
    QString queryString;
    PLPredicatePtr predicate;
    QStringList scopes;
    QStringList sortAttributes;
    qint32 flags = 0;
    double batching = 1.0;
    std::shared_ptr<PLMetadataIndex> index;

    std::mutex lock;   // everything below; never held while posting or calling the index
    std::condition_variable wake;
    QList<QVariantMap> results;
    QHash<QString, qsizetype> rowOfPath;
    QSet<QString> pendingChanged;   // paths the index added or changed
    QSet<QString> pendingRemoved;   // paths the index dropped, with what lay below them
    int updatesDisabled = 0;

    void reindex()
    {
        rowOfPath.clear();
        for (qsizetype i = 0; i < results.size(); ++i)
            rowOfPath.insert(results.at(i).value(kMDItemPath).toString(), i);
    }
    void sortResults()
    {
        if (sortAttributes.isEmpty())
            return;
        // Keys are tried in order and the first difference decides. Strings compare without case,
        // numbers by value, and a row lacking a number comes after those that have one: widths
        // 1920, none, 640 become 640, 1920, none. Equal rows fall back to the path, so their order
        // stays the same from one update to the next.
        std::stable_sort(results.begin(), results.end(), [this](const QVariantMap& a, const QVariantMap& b) {
            for (const QString& key : sortAttributes) {
                const QVariant x = a.value(key), y = b.value(key);
                int c = 0;
                if (x.typeId() == QMetaType::QString || y.typeId() == QMetaType::QString)
                    c = QString::compare(x.toString(), y.toString(), Qt::CaseInsensitive);
                else if (x.isValid() && y.isValid())
                    c = x.toDouble() < y.toDouble() ? -1 : (x.toDouble() > y.toDouble() ? 1 : 0);
                else
                    c = x.isValid() ? -1 : (y.isValid() ? 1 : 0);
                if (c != 0)
                    return c < 0;
            }
            return a.value(kMDItemPath).toString() < b.value(kMDItemPath).toString();
        });
    }
};

namespace {

constexpr auto kCancelCheck = std::chrono::microseconds(1000000 / 30);
constexpr auto kPreviousSearchWait = std::chrono::seconds(1);

// The character after the folder must be a slash: /a/b covers /a/b/c.mov but not /a/bc. The root
// is handled apart, because its own slash is its last character and the next one belongs to a
// name.
bool isBelowOrAt(const QString& path, const QString& folder)
{
    if (path == folder)
        return true;
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

} // namespace

std::shared_ptr<PLMetadataQuery> PLMetadataQuery::create()
{
    return std::shared_ptr<PLMetadataQuery>(new PLMetadataQuery());
}

PLMetadataQuery::PLMetadataQuery() : core_(std::make_shared<Core>()) {}

PLMetadataQuery::~PLMetadataQuery()
{
    if (!deleted_.load())
        prepareToBeDeleted();
    if (core_->searchThreadRunning.load())
        PLLog("err: PLMetadataQuery search thread still running on dealloc");
}

void PLMetadataQuery::prepareToBeDeleted()
{
    // The mark comes last, because disableUpdates goes through currentSearch, which gives null
    // once deleted_ is set. Afterwards startQuery refuses.
    disableUpdates();
    stopQuery();
    deleted_.store(true);
}

// Puts a backslash before each quote, wildcard and backslash, so a*b becomes a\*b. The backslash
// itself is included so that one in the text is not taken for an escape.
QString PLMetadataQuery::escapedQueryText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('*') || c == QLatin1Char('?'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

PLPredicatePtr PLMetadataQuery::predicateForQueryString(const QString& queryString)
{
    if (queryString.isEmpty())
        return nullptr;
    return PLPredicateParser::parse(queryString, PLPredicateParser::Grammar::MetadataQuery);
}

// Rewrites direct comparisons so that they also work on attributes holding lists. An exact test on
// the content type becomes a test on its tree, so == public.image also finds a public.png file. !=
// becomes NOT ANY ==, because ANY != already holds when one element differs: the tree public.png,
// public.image has such an element and would match != public.image. Comparisons with another
// quantifier stay as they are.
PLPredicatePtr PLMetadataQuery::spotlightFriendlyPredicate(const PLPredicatePtr& predicate)
{
    return PLPredicate::transformed(predicate, [](const PLPredicatePtr& c) -> PLPredicatePtr {
        if (c->quantifier() != PLPredicate::Quantifier::Direct)
            return c;
        QString key = c->keyPath();
        const bool exactType = key == kMDItemContentType && c->value().typeId() == QMetaType::QString
            && (c->op() == PLPredicate::Operator::Equal || c->op() == PLPredicate::Operator::NotEqual);
        if (exactType)
            key = kMDItemContentTypeTree;
        if (c->op() == PLPredicate::Operator::NotEqual)
            return PLPredicate::notPredicate(PLPredicate::comparison(key, PLPredicate::Operator::Equal, c->value(),
                                                                     c->options(), PLPredicate::Quantifier::Any));
        return PLPredicate::comparison(key, c->op(), c->value(), c->options(), PLPredicate::Quantifier::Any);
    });
}

// Hands out a share of the search, so a caller can finish with it even if query_ is replaced or
// cleared meanwhile. Null before a start, after the thread has ended and once the query is
// deleted.
std::shared_ptr<PLMetadataQuery::Search> PLMetadataQuery::currentSearch() const
{
    if (deleted_.load())
        return nullptr;
    std::lock_guard g(queryLock_);
    return query_;
}

// Counted, so nested pairs work. The count belongs to the current search: without one the call
// does nothing, and a new search starts at zero.
void PLMetadataQuery::disableUpdates()
{
    if (auto s = currentSearch()) {
        std::lock_guard g(s->lock);
        ++s->updatesDisabled;
    }
}

void PLMetadataQuery::enableUpdates()
{
    if (auto s = currentSearch()) {
        {
            std::lock_guard g(s->lock);
            s->updatesDisabled = std::max(0, s->updatesDisabled - 1);
        }
        s->wake.notify_all();
    }
}

qsizetype PLMetadataQuery::indexOfResult(const QVariantMap& result) const
{
    auto s = currentSearch();
    if (!s)
        return -1;
    std::lock_guard g(s->lock);
    return s->rowOfPath.value(result.value(kMDItemPath).toString(), -1);
}

std::shared_ptr<PLMetadataItem> PLMetadataQuery::resultAtIndex(qsizetype index) const
{
    auto s = currentSearch();
    if (!s)
        return nullptr;
    QVariantMap record;
    {
        std::lock_guard g(s->lock);
        if (index < 0 || index >= s->results.size())
            return nullptr;
        record = s->results.at(index);
    }
    return PLMetadataItem::createWithRecord(record);
}

qsizetype PLMetadataQuery::resultCount() const
{
    auto s = currentSearch();
    if (!s)
        return 0;
    std::lock_guard g(s->lock);
    return s->results.size();
}

QList<QVariantMap> PLMetadataQuery::resultRecords() const
{
    auto s = currentSearch();
    if (!s)
        return {};
    std::lock_guard g(s->lock);
    return s->results;
}

QList<std::shared_ptr<PLMetadataItem>> PLMetadataQuery::results() const
{
    QList<std::shared_ptr<PLMetadataItem>> out;
    for (const QVariantMap& r : resultRecords())
        out.append(PLMetadataItem::createWithRecord(r));
    return out;
}

bool PLMetadataQuery::startQuery()
{
    if (deleted_.load())
        return false;
    // A running search is stopped even if the settings are then refused, which happens without a
    // query string or predicate, or without scopes.
    stopQuery();
    auto search = std::make_shared<Search>();
    {
        // A snapshot: later setter calls reach the next start, not this search. The sort keys come
        // from valueListAttributes_.
        std::lock_guard g(fieldLock_);
        if ((queryString_.isEmpty() && !predicate_) || searchScopes_.isEmpty())
            return false;
        search->queryString = queryString_;
        search->predicate = predicate_;
        search->scopes = searchScopes_;
        search->sortAttributes = valueListAttributes_;
        search->flags = queryOptionFlags_;
        search->batching = notificationBatchingInterval_;
        search->index = index_;
    }
    {
        // Published before the thread starts, so that its forget finds the search in query_ and
        // can clear it.
        std::lock_guard g(queryLock_);
        query_ = search;
    }
    std::thread(&PLMetadataQuery::threadedStartQuery, weak_from_this(), core_, search).detach();
    return true;
}

void PLMetadataQuery::stopQuery()
{
    std::shared_ptr<Search> s;
    {
        std::lock_guard g(queryLock_);
        s = query_;
    }
    if (!s)
        return;
    // Only asks the thread to end. query_ is left in place, so the rows stay readable until the
    // thread clears it.
    s->cancelled.store(true);
    s->wake.notify_all();
}

bool PLMetadataQuery::isStarted() const
{
    return currentSearch() != nullptr;
}

void PLMetadataQuery::threadedStartQuery(std::weak_ptr<PLMetadataQuery> weakQuery, std::shared_ptr<Core> core,
                                         std::shared_ptr<Search> search)
{
    // Clears query_ only if it still holds this search; a restart may have put a newer one there.
    // The guard is released before q, so if q is the last reference the destructor can take
    // queryLock_ in stopQuery.
    auto forget = [&] {
        if (auto q = weakQuery.lock()) {
            std::lock_guard g(q->queryLock_);
            if (q->query_ == search)
                q->query_.reset();
        }
    };
    auto stillWanted = [&] {
        auto q = weakQuery.lock();
        return q && !q->deleted() && !search->cancelled.load();
    };
    // Posts with the query as object; false when the query is gone or the search was stopped.
    auto post = [&](const QString& name, const QVariantMap& info = {}) {
        auto q = weakQuery.lock();
        if (!q || q->deleted() || search->cancelled.load())
            return false;
        NotificationCenter::defaultCenter().post(name, q.get(), info);
        return true;
    };
    if (!stillWanted()) {
        forget();
        return;
    }
    std::unique_lock<std::mutex> threadLock(core->threadLock, std::defer_lock);
    // A search being stopped ends within 1/30 s; this one waits for it rather than giving up.
    const auto giveUp = std::chrono::steady_clock::now() + kPreviousSearchWait;
    while (!threadLock.try_lock() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!threadLock.owns_lock()) {
        PLLog("err: Attempted to start meta search while already running");
        forget();
        return;
    }
    core->searchThreadRunning.store(true);
    // A predicate wins over the query string and is rewritten first; the string is used as parsed.
    // Without a resulting predicate or an index, the thread ends and posts no notification.
    const PLPredicatePtr predicate = search->predicate ? spotlightFriendlyPredicate(search->predicate)
                                                       : predicateForQueryString(search->queryString);
    // The program's index is opened (and checked) here rather than on the caller's thread.
    const std::shared_ptr<PLMetadataIndex> index = search->index ? search->index : PLMetadataIndex::mainIndex();
    PLObserverToken indexChanges;
    // The flags are compared as a whole: a value other than kLiveUpdates gathers once and ends.
    const bool live = search->flags == kLiveUpdates;
    if (predicate && index) {
        // Observed before gathering begins, so changes made meanwhile wait in the pending sets and
        // are worked off after the finish notification instead of being lost.
        if (live) {
            std::weak_ptr<Search> weakSearch = search;
            indexChanges = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
                PLMetadataIndex::PLMetadataIndexChangedNotification, index.get(), [weakSearch](const PLNotification& n) {
                    auto s = weakSearch.lock();
                    if (!s)
                        return;
                    {
                        std::lock_guard g(s->lock);
                        for (const QString& p : n.userInfo.value(QStringLiteral("added")).toStringList())
                            s->pendingChanged.insert(p);
                        for (const QString& p : n.userInfo.value(QStringLiteral("changed")).toStringList())
                            s->pendingChanged.insert(p);
                        for (const QString& p : n.userInfo.value(QStringLiteral("removed")).toStringList())
                            s->pendingRemoved.insert(p);
                    }
                    s->wake.notify_all();
                }));
        }
        core->initialSearchCount.store(0);
        // Gathering, one scope at a time: a folder never crawled is crawled first (on this
        // thread), then the index answers. Progress goes out whenever the count changed.
        bool gathered = true;
        for (const QString& scope : search->scopes) {
            if (!stillWanted()) {
                gathered = false;
                break;
            }
            // A stopped search leaves the crawl between two folders; the next one goes on with it.
            if (QDir::isAbsolutePath(scope) && !index->isIndexed(scope))
                index->indexFolder(scope, PLMetadataIndex::kDefaultDepth, [&] { return !stillWanted(); });
            const QList<QVariantMap> found = index->recordsMatching(predicate, {scope});
            qsizetype n;
            {
                std::lock_guard g(search->lock);
                // Scopes may overlap: with /a and /a/b, the file /a/b/c.mov is found twice and the
                // second is skipped. The row numbers entered here hold only until the sort.
                for (const QVariantMap& r : found) {
                    const QString p = r.value(kMDItemPath).toString();
                    if (search->rowOfPath.contains(p))
                        continue;
                    search->rowOfPath.insert(p, search->results.size());
                    search->results.append(r);
                }
                search->sortResults();
                search->reindex();
                n = search->results.size();
            }
            // Posts only when rows were added. Counts of 0, 3, 3 and 5 after four scopes give
            // nothing, the start notification, nothing and a progress one; a search that finds
            // nothing posts only the finish.
            if (quint64(n) != core->initialSearchCount.load()) {
                const bool first = core->initialSearchCount.load() == 0;
                core->initialSearchCount.store(quint64(n));
                post(first ? NSMetadataQueryDidStartGatheringNotification : NSMetadataQueryGatheringProgressNotification);
            }
        }
        if (gathered && stillWanted()) {
            {
                std::lock_guard g(search->lock);
                core->initialSearchCount.store(quint64(search->results.size()));
            }
            post(NSMetadataQueryDidFinishGatheringNotification);
            // Live: index changes become updates, at most one batch per 1/30 s.
            while (live && stillWanted()) {
                QSet<QString> changed, removed;
                {
                    // The timeout bounds how long a stop or a change goes unnoticed if its notify
                    // comes while the thread is not waiting. Wakes without cause do no harm, as
                    // empty sets end the round. While updates are disabled the sets are left to
                    // grow and are handled as one batch later.
                    std::unique_lock l(search->lock);
                    search->wake.wait_for(l, kCancelCheck);
                    if (search->updatesDisabled > 0)
                        continue;
                    changed.swap(search->pendingChanged);
                    removed.swap(search->pendingRemoved);
                }
                if (changed.isEmpty() && removed.isEmpty())
                    continue;
                const QList<QVariantMap> matching =
                    index->recordsMatching(predicate, search->scopes, QStringList(changed.cbegin(), changed.cend()));
                QVariantList added, updated, dropped;
                {
                    std::lock_guard g(search->lock);
                    // Splits the rows into kept, updated, dropped and added. With rows a, b, c,
                    // changes to b, c, d and matches b and d, a is kept, b updated, c dropped and
                    // d added.
                    QHash<QString, QVariantMap> now;
                    for (const QVariantMap& r : matching)
                        now.insert(r.value(kMDItemPath).toString(), r);
                    QList<QVariantMap> kept;
                    for (const QVariantMap& r : std::as_const(search->results)) {
                        const QString p = r.value(kMDItemPath).toString();
                        bool gone = false;
                        // Walks up the parents, as a removed folder stands for everything below
                        // it: /a/b/c.mov, then /a/b, then /a.
                        for (QString a = p; !gone && !a.isEmpty();) {
                            gone = removed.contains(a);
                            const qsizetype slash = a.lastIndexOf(QLatin1Char('/'));
                            a = slash > 0 ? a.left(slash) : QString();
                        }
                        if (!gone && changed.contains(p) && !now.contains(p))
                            gone = true;   // no longer matches
                        if (gone) {
                            dropped.append(r);
                        } else if (now.contains(p)) {
                            // Read before the take below, which removes the record from now. What
                            // is left in now after the loop are matches that were not rows before.
                            updated.append(now.value(p));
                            kept.append(now.take(p));
                        } else {
                            kept.append(r);
                        }
                    }
                    for (const QVariantMap& r : std::as_const(now)) {
                        bool underRemoved = false;
                        for (const QString& rm : removed)
                            underRemoved = underRemoved || isBelowOrAt(r.value(kMDItemPath).toString(), rm);
                        if (underRemoved)
                            continue;
                        added.append(r);
                        kept.append(r);
                    }
                    search->results = kept;
                    search->sortResults();
                    search->reindex();
                }
                if (added.isEmpty() && updated.isEmpty() && dropped.isEmpty())
                    continue;
                // Posted after the lock is released, since a handler that reads the results takes
                // the same lock.
                post(NSMetadataQueryDidUpdateNotification, {{kMDQueryUpdateAddedItems, added},
                                                            {kMDQueryUpdateChangedItems, updated},
                                                            {kMDQueryUpdateRemovedItems, dropped}});
            }
        }
    }
    // The flag drops while threadLock is still held, so it cannot overwrite the flag of a
    // following search.
    core->searchThreadRunning.store(false);
    indexChanges.reset();
    // From here the query no longer holds this search or its rows. Without live updates this comes
    // right after the finish notification.
    forget();
}

std::shared_ptr<void> PLMetadataQuery::delegate() const
{
    std::lock_guard g(fieldLock_);
    return delegate_.lock();
}

void PLMetadataQuery::setDelegate(const std::shared_ptr<void>& delegate)
{
    std::lock_guard g(fieldLock_);
    delegate_ = delegate;
}

QString PLMetadataQuery::queryString() const
{
    std::lock_guard g(fieldLock_);
    return queryString_;
}

void PLMetadataQuery::setQueryString(const QString& queryString)
{
    std::lock_guard g(fieldLock_);
    queryString_ = queryString;
}

PLPredicatePtr PLMetadataQuery::predicate() const
{
    std::lock_guard g(fieldLock_);
    return predicate_;
}

void PLMetadataQuery::setPredicate(const PLPredicatePtr& predicate)
{
    std::lock_guard g(fieldLock_);
    predicate_ = predicate;
}

QStringList PLMetadataQuery::searchScopes() const
{
    std::lock_guard g(fieldLock_);
    return searchScopes_;
}

void PLMetadataQuery::setSearchScopes(const QStringList& scopes)
{
    std::lock_guard g(fieldLock_);
    searchScopes_ = scopes;
}

QList<PLSortDescriptor> PLMetadataQuery::sortDescriptors() const
{
    std::lock_guard g(fieldLock_);
    return sortDescriptors_;
}

void PLMetadataQuery::setSortDescriptors(const QList<PLSortDescriptor>& descriptors)
{
    std::lock_guard g(fieldLock_);
    sortDescriptors_ = descriptors;
}

QStringList PLMetadataQuery::valueListAttributes() const
{
    std::lock_guard g(fieldLock_);
    return valueListAttributes_;
}

void PLMetadataQuery::setValueListAttributes(const QStringList& attributes)
{
    std::lock_guard g(fieldLock_);
    valueListAttributes_ = attributes;
}

double PLMetadataQuery::notificationBatchingInterval() const
{
    std::lock_guard g(fieldLock_);
    return notificationBatchingInterval_;
}

void PLMetadataQuery::setNotificationBatchingInterval(double seconds)
{
    // The finite test is needed because NaN < 0 is false. A refused value leaves the old interval
    // in place.
    if (!std::isfinite(seconds) || seconds < 0)
        return;
    std::lock_guard g(fieldLock_);
    notificationBatchingInterval_ = seconds;
}

qint32 PLMetadataQuery::queryOptionFlags() const
{
    std::lock_guard g(fieldLock_);
    return queryOptionFlags_;
}

void PLMetadataQuery::setQueryOptionFlags(qint32 flags)
{
    std::lock_guard g(fieldLock_);
    queryOptionFlags_ = flags;
}

std::shared_ptr<PLMetadataIndex> PLMetadataQuery::index() const
{
    std::lock_guard g(fieldLock_);
    return index_;
}

void PLMetadataQuery::setIndex(const std::shared_ptr<PLMetadataIndex>& index)
{
    std::lock_guard g(fieldLock_);
    index_ = index;
}

// Kept in Core, so it stays readable after the search is gone. Live updates do not change it; the
// next gathering sets it back to zero.
quint64 PLMetadataQuery::initialSearchCount() const
{
    return core_->initialSearchCount.load();
}

bool PLMetadataQuery::searchThreadRunning() const
{
    return core_->searchThreadRunning.load();
}

QString PLMetadataQuery::description() const
{
    return QStringLiteral("<PLMetadataQuery %1>").arg(queryString());
}
