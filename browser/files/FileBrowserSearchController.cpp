/*
 * Turns the text of the search field and the chosen scope into a search node and has the browser
 * load it. Field, kind and scope changes meet in updateFilter(), which builds an index query and a
 * matching local predicate from the same attribute list. The query string is also remembered as
 * the search's path, and the path observer compares against it to tell the controller's own search
 * from a move elsewhere, which empties the field. setTarget() must run before awakeFromNib(),
 * because the observer is added only when a target is already set.
 */
#include "browser/files/FileBrowserSearchController.h"

#include "browser/files/FileBrowserBrowserController.h"
#include "browser/files/FileBrowserMenuController.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/metadata/PLMetadataKeys.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>

using namespace PLMetadataKeys;

namespace {

// The searched attributes, in order.
const QStringList& searchedAttributes()
{
    // Both the index query and the local predicate loop over this list, so a key added here widens
    // both.
    static const QStringList keys{kMDItemDisplayName, kMDItemKeywords, QStringLiteral("fileName")};
    return keys;
}

// The text inside a quoted pattern of the query language, matching itself: quotes and
// backslashes are escaped for the string, asterisks so they are no wildcard.
QString escapedForPattern(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        // For example, 5"* becomes 5\"\* and so matches just those three characters.
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('*'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

std::shared_ptr<FileBrowserSearchController> FileBrowserSearchController::create()
{
    return std::shared_ptr<FileBrowserSearchController>(new FileBrowserSearchController());
}

FileBrowserSearchController::~FileBrowserSearchController()
{
    prepareToBeDeleted();
}

void FileBrowserSearchController::prepareToBeDeleted()
{
    if (auto target = target_.lock())
        target->removeCurrentPathObserver(observerToken_);
    // Cleared so that the destructor's repeated call does not hand in a token that was already
    // given back.
    observerToken_ = 0;
}

void FileBrowserSearchController::setTarget(const std::shared_ptr<FileBrowserBrowserController>& target)
{
    target_ = target;
}

void FileBrowserSearchController::awakeFromNib()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QVariant stored = defaults.objectForKey(kScopeDefaultsKey);
    bool ok = false;
    const qint64 mode = stored.isValid() ? stored.toLongLong(&ok) : -1;
    // A missing value, text that is no number, and a number such as 7 all end in mode 0. The ok
    // flag is what tells a stored 0 from a failed conversion.
    if (ok && mode >= 0 && mode <= 6) {
        scopeMode_ = int(mode);
        if (QComboBox* popUp = scopePUB_.data()) {
            const int i = popUp->findData(int(mode));
            if (i >= 0) {
                // Restoring the saved choice must not look like the user changing the scope. If
                // the pop-up has no item for the mode, its index stays as it was while scopeMode_
                // still takes the stored value.
                const QSignalBlocker block(popUp);
                popUp->setCurrentIndex(i);
            }
        }
    } else {
        scopeMode_ = 0;
    }
    if (auto target = target_.lock()) {
        // The target holds the callback, so a strong pointer would let it keep this controller
        // alive.
        std::weak_ptr<FileBrowserSearchController> weak = weak_from_this();
        observerToken_ = target->addCurrentPathObserver([weak](const QString& newPath, const QString&) {
            auto self = weak.lock();
            if (!self || newPath == self->lastSearchPath())
                return;
            // Gone somewhere else: the field empties; the last search text stays.
            QPointer<QLineEdit> field = self->searchField_;
            // The field is captured by guarded pointer because it may be gone when the block runs.
            // Signals are blocked so that the clearing is not reported as an edit; in
            // searchFieldUsed() an empty field means going back.
            runOnMain([field] {
                if (field) {
                    const QSignalBlocker block(field);
                    field->setText(QString(""));
                }
            }, true);
        });
    }
}

QString FileBrowserSearchController::fieldText() const
{
    QLineEdit* field = searchField_.data();
    return field ? field->text() : QString();
}

int FileBrowserSearchController::selectedScopeTag() const
{
    QComboBox* popUp = scopePUB_.data();
    // The tag is the item's data, not its position, so items can be reordered freely. No pop-up,
    // no selection or data that is no number gives 0.
    if (!popUp || popUp->currentIndex() < 0)
        return 0;
    bool ok = false;
    const int tag = popUp->currentData().toInt(&ok);
    return ok ? tag : 0;
}

QString FileBrowserSearchController::lastSearchString() const
{
    std::lock_guard g(stringLock_);
    return lastSearchString_;
}

void FileBrowserSearchController::setLastSearchString(const QString& text)
{
    std::lock_guard g(stringLock_);
    lastSearchString_ = text;
}

QString FileBrowserSearchController::lastSearchPath() const
{
    // Returned as a copy made under the lock, since the path observer may call this from another
    // thread than the one that sets it.
    std::lock_guard g(stringLock_);
    return lastSearchPath_;
}

void FileBrowserSearchController::setLastSearchPath(const QString& path)
{
    std::lock_guard g(stringLock_);
    lastSearchPath_ = path;
}

void FileBrowserSearchController::searchFieldUsed()
{
    const QString text = fieldText();
    if (!text.isEmpty()) {
        // Entering "cat" twice in a row searches once. Emptying the field resets the flag and the
        // text, so "cat" then searches again.
        if (searchedBefore_ && text == lastSearchString())
            return;
        setLastSearchString(text);
        updateFilter();
        return;
    }
    // An emptied field ends the search: the browser goes one step back in its history, then the
    // remembered text and path are forgotten.
    if (auto menu = menuController_.lock())
        menu->goBack();
    setLastSearchString(QString());
    setLastSearchPath(QString());
    searchedBefore_ = false;
}

void FileBrowserSearchController::searchKindChanged(const QString& title)
{
    QMenu* menu = searchFieldMenu_.data();
    if (!menu)
        return;
    const int before = searchKind_;
    int position = 0;
    for (QAction* item : menu->actions()) {
        // Separators take no position: with an item, a separator and another item, the second item
        // is kind 1. A title that matches no item unchecks them all and leaves searchKind_
        // unchanged.
        if (item->isSeparator())
            continue;
        item->setCheckable(true);
        const bool on = item->text() == title;
        item->setChecked(on);
        if (on)
            searchKind_ = position;
        ++position;
    }
    if (searchKind_ != before)
        updateFilter();
}

void FileBrowserSearchController::searchScopeChanged()
{
    const int tag = selectedScopeTag();
    if (tag == scopeMode_)
        return;
    // Set before updateFilter(), which reads it. With an empty field the new scope is only saved
    // and takes effect at the next search.
    scopeMode_ = tag;
    UserDefaults::standardUserDefaults().setInteger(tag, kScopeDefaultsKey);
    UserDefaults::standardUserDefaults().synchronize();
    if (!fieldText().isEmpty())
        updateFilter();
}

QString FileBrowserSearchController::queryStringForText(const QString& text)
{
    if (text.isEmpty())
        return QString("");
    const QString value = escapedForPattern(text);
    QString query;
    bool first = true;
    for (const QString& attribute : searchedAttributes()) {
        // For "cat" the last part reads ||(fileName = "*cat*"cd), where c and d ignore case and
        // accents. All three values go in through one arg() call, so a typed "%1" is not mistaken
        // for a placeholder.
        query += QStringLiteral("%1(%2 = \"*%3*\"cd)").arg(first ? QString() : QStringLiteral("||"), attribute, value);
        first = false;
    }
    return query;
}

PLPredicatePtr FileBrowserSearchController::localPredicateForText(const QString& text)
{
    // Empty text matches every node here, whereas queryStringForText() gives an empty query for
    // it.
    if (text.isEmpty())
        return PLPredicate::truePredicate();
    QList<PLPredicatePtr> parts;
    // The text goes in unescaped, because it is passed as a value of its own and not inside a
    // quoted pattern.
    for (const QString& attribute : searchedAttributes())
        parts.append(PLPredicate::comparison(attribute, PLPredicate::Operator::Contains, text,
                                             PLPredicate::CaseInsensitive | PLPredicate::DiacriticInsensitive));
    return PLPredicate::orPredicate(parts);
}

qint32 FileBrowserSearchController::searchFileScopeForMode(int mode)
{
    // Takes the same mode numbers as searchScopesForMode(). A new mode needs a case in both, and
    // the range check in awakeFromNib() has to admit it.
    switch (mode) {
    case 1:
    case 2: return PLSearchFile::scopeDisk;
    case 3:
    case 4:
    case 5:
    case 6: return PLSearchFile::scopeLibrary;
    default: return PLSearchFile::scopeDiskAndLibrary;
    }
}

QString FileBrowserSearchController::liveInputFolderPath()
{
    return QStringLiteral("vide");
}

QStringList FileBrowserSearchController::searchScopesForMode(int mode)
{
    const QString ndi = QStringLiteral("/NDI\u00AE");
    switch (mode) {
    // The home folder by its path: the index crawls a folder scope it has not read yet, which it
    // does not do for the symbolic home scope.
    case 2: return {QDir::homePath()};
    case 3:
        return {QStringLiteral("/ISFSources"), QStringLiteral("/QCSources"), QStringLiteral("/VuoSources"),
                QStringLiteral("/TouchDesignerSources"), QStringLiteral("/CISources"), QStringLiteral("/Text"),
                QStringLiteral("/Syphon"), ndi, QStringLiteral("/DisplayInputs"), QStringLiteral("/kWindowsInputs"),
                QStringLiteral("/Layers"), QStringLiteral("/Plugins")};
    case 4:
        // The first six folders of mode 3; a folder meant for both modes has to be added to both
        // lists.
        return {QStringLiteral("/ISFSources"), QStringLiteral("/QCSources"), QStringLiteral("/VuoSources"),
                QStringLiteral("/TouchDesignerSources"), QStringLiteral("/CISources"), QStringLiteral("/Text")};
    case 5:
        return {liveInputFolderPath(), QStringLiteral("/Syphon"), ndi, QStringLiteral("/DisplayInputs"),
                QStringLiteral("/kWindowsInputs")};
    case 6: return {liveInputFolderPath(), QStringLiteral("/Layers"), QStringLiteral("/Plugins")};
    // Modes 0 and 1 both land here and differ only in searchFileScopeForMode(), where 0 covers
    // disk and library and 1 the disk alone.
    default: return {kMDQueryScopeComputer};
    }
}

void FileBrowserSearchController::updateFilter()
{
    const QString text = fieldText();
    const QString query = queryStringForText(text);
    const PLPredicatePtr local = PLPredicate::orPredicate({localPredicateForText(text)});
    const std::shared_ptr<PLSearchFile> search = PLSearchFile::createWithQueryString(query);
    // Leaves before anything is remembered, so the previous search's path and state stay in force.
    if (!search)
        return;
    search->setLocalPredicate(local);
    search->setFileName(QStringLiteral("search: %1").arg(text));
    // Must be set before the target loads the search, or the path observer would take the arrival
    // for a move elsewhere and empty the field. The scopes are likewise set before loading.
    setLastSearchPath(query);
    search->setSearchFileScope(searchFileScopeForMode(scopeMode_));
    search->setSearchScopes(searchScopesForMode(scopeMode_));
    searchedBefore_ = true;
    lastSearchFile_ = search;
    if (auto target = target_.lock())
        target->loadFile(search);
    QPointer<QAbstractItemView> table = sideBarTableView_;
    runOnMain([table] {
        // A view without a model can have no selection model, hence the double test.
        if (table && table->selectionModel())
            table->selectionModel()->clearSelection();
    }, true);
}
