/*
 * Runs the outline of workspace and plugin templates, and the commands that rename, apply, save
 * and update them. A change notice from either template manager leads to reloadData(), which notes
 * the outline's state, fetches both trees, filters them for the search and builds all rows anew.
 * Since rows do not survive this, selection, expansion and scroll position are carried over as
 * string keys. Selection changes go through a guard, so that unsaved edits in the metadata editor
 * are not dropped without asking. Reading, writing and converting the templates themselves is left
 * to helper classes.
 */
#include "project/templates/windows/TemplateWCAllTemplatesController.h"

#include "app/services/TheApplication.h"
#include "platform/files/PLFileReveal.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "plugins/core/ProjPlugins.h"
#include "project/templates/PluginTemplateManager.h"
#include "project/templates/WorkspaceTemplateManager.h"
#include "project/templates/windows/TemplateFileOps.h"
#include "project/templates/windows/TemplateMetadataEditorController.h"
#include "project/templates/windows/TemplateOldMidiConversion.h"
#include "project/templates/windows/TemplateProject.h"
#include "project/templates/windows/TemplateWindowController.h"
#include "project/templates/windows/TemplateWorkspaceApplier.h"
#include "project/templates/windows/TemplateWorkspaceWriter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

namespace {
QString pathOf(const QUrl& url)
{
    // A URL that is not a local file gives an empty string, which the save command takes to mean
    // that there is no folder. Cleaning turns "/a/b/../c" into "/a/c".
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}
} // namespace

TemplateWCAllTemplatesController::TemplateWCAllTemplatesController(TemplateWindowController* windowController,
                                                                   QTreeWidget* outline, QLineEdit* searchField,
                                                                   QObject* parent)
    : QObject(parent), windowController_(windowController), outline_(outline), searchField_(searchField)
{
    // The menu callbacks hold a guarded pointer, so a choice that arrives after the controller is
    // destroyed does nothing.
    QPointer<TemplateWCAllTemplatesController> self(this);
    menus_ = new TemplateMenus({[self](const QUrl& url) {
                                    if (self)
                                        self->workspaceTemplateItemChosen(url);
                                },
                                [self](const QUrl& url) {
                                    if (self)
                                        self->newProjectFromWorkspaceTemplateItemChosen(url);
                                }},
                               this);
    if (outline_) {
        outline_->setHeaderHidden(true);
        outline_->setIndentation(16);
        outline_->setColumnCount(3);
        outline_->header()->setStretchLastSection(false);
        outline_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        outline_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
        outline_->header()->setSectionResizeMode(2, QHeaderView::Fixed);
        outline_->header()->resizeSection(1, 20);
        outline_->header()->resizeSection(2, 20);
        outline_->setIconSize(QSize(16, 16));
        outline_->setSelectionMode(QAbstractItemView::SingleSelection);
        outline_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        connect(outline_, &QTreeWidget::itemSelectionChanged, this, [this] { outlineViewSelectionDidChange(); });
        connect(outline_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
            // itemChanged reports changes made by code as well as names typed by the user. The
            // flag keeps the controller's own changes from being taken for a rename, and only
            // column 0 holds a name.
            if (isReloadingOutline_ || column != 0)
                return;
            const TemplateObject::Ptr node = nodeForItem(item);
            if (node && node->isTemplateFile())
                renameTemplate(node, item->text(0));
        });
    }
    if (searchField_)
        connect(searchField_, &QLineEdit::textChanged, this, [this] { searchFieldChanged(); });
    const auto changed = [this](const PLNotification&) {
        // The pointer is checked again when the reload runs, because the controller may be gone
        // between the notice and that moment.
        QPointer<TemplateWCAllTemplatesController> self(this);
        runOnMain([self] {
            if (self)
                self->_templatesChanged();
        }, true);
    };
    workspaceObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(WorkspaceTemplateManager::kWorkspaceTemplatesChangedNotificationName), nullptr, changed));
    pluginObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(PluginTemplateManager::kPluginTemplatesChangedNotificationName), nullptr, changed));
    // The managers are first asked for their trees in reloadData(), so until then the outline
    // shows just its two group rows.
    _invisiblyReloadOutline();
}

TemplateWCAllTemplatesController::~TemplateWCAllTemplatesController() = default;

// ---- outline

void TemplateWCAllTemplatesController::_templatesChanged()
{
    reloadData();
}

void TemplateWCAllTemplatesController::reloadData()
{
    // The state has to be noted first, while the old rows still exist; rebuilding the outline
    // deletes them.
    _captureOutlineExpandStates();
    _reloadDataModel();
    _invisiblyReloadOutline();
    updateAllRelevantMenus();
}

QString TemplateWCAllTemplatesController::keyForItem(const QTreeWidgetItem* item) const
{
    return item ? item->data(0, kKeyRole).toString() : QString();
}

QTreeWidgetItem* TemplateWCAllTemplatesController::itemForKey(const QString& key) const
{
    if (!outline_ || key.isEmpty())
        return nullptr;
    // Walks the rows from the top and returns the first match. An empty key finds nothing, which
    // is how selectKey() can be used to clear the selection.
    for (QTreeWidgetItemIterator it(outline_); *it; ++it)
        if (keyForItem(*it) == key)
            return *it;
    return nullptr;
}

TemplateObject::Ptr TemplateWCAllTemplatesController::nodeForItem(const QTreeWidgetItem* item) const
{
    // Group rows are not entered in the map, so they give null here, just like a null or unknown
    // item.
    return nodes_.value(item);
}

TemplateObject::Ptr TemplateWCAllTemplatesController::selectedNode() const
{
    if (!outline_)
        return nullptr;
    const QList<QTreeWidgetItem*> selected = outline_->selectedItems();
    return selected.size() == 1 ? nodeForItem(selected.first()) : nullptr;
}

TemplateMetadataFile* TemplateWCAllTemplatesController::selectedTemplateFile() const
{
    const TemplateObject::Ptr node = selectedNode();
    // The pointer does not own the file. The row map and the tree keep it alive, so it must not be
    // held across a reload.
    return node && node->isTemplateFile() ? dynamic_cast<TemplateMetadataFile*>(node.get()) : nullptr;
}

void TemplateWCAllTemplatesController::_captureOutlineExpandStates()
{
    selectedKey_.clear();
    topVisibleKey_.clear();
    if (!outline_)
        return;
    // A search forces all matching folders open. Recording the expansion then would overwrite what
    // the user had open before, so those keys are left alone until the search ends.
    if (!searchActive_) {
        QSet<QString> expanded;
        for (QTreeWidgetItemIterator it(outline_); *it; ++it)
            if ((*it)->isExpanded())
                expanded.insert(keyForItem(*it));
        expandedKeys_ = expanded;
    }
    const QList<QTreeWidgetItem*> selected = outline_->selectedItems();
    if (!selected.isEmpty())
        selectedKey_ = keyForItem(selected.first());
    // The row under the outline's top left corner serves as the scroll anchor for the rebuilt
    // outline.
    if (QTreeWidgetItem* top = outline_->itemAt(QPoint(1, 1)))
        topVisibleKey_ = keyForItem(top);
}

void TemplateWCAllTemplatesController::_reloadDataModel()
{
    localWorkspace_ = WorkspaceTemplateManager::global()->workspaceTemplates();
    localPlugin_ = PluginTemplateManager::global()->pluginTemplates();
    _rebuildDisplayModel();
}

void TemplateWCAllTemplatesController::_rebuildDisplayModel()
{
    const auto filtered = [this](const TemplateDir::Ptr& local) -> TemplateDir::Ptr {
        // Without a search the manager's tree is shown as it is. With one, a new tree is built
        // from filtered copies and the local trees stay whole, so clearing the search needs no new
        // fetch. When nothing matches, the result is an empty folder, not null.
        if (!local || !searchActive_)
            return local;
        QList<TemplateObject::Ptr> kept;
        for (const TemplateObject::Ptr& child : local->contents())
            if (TemplateObject::Ptr k = child->createFilteredCopyForSearchString(searchString_, false))
                kept.append(k);
        return MakeTemplateDir(local->url(), kept);
    };
    displayWorkspace_ = filtered(localWorkspace_);
    displayPlugin_ = filtered(localPlugin_);
}

void TemplateWCAllTemplatesController::addChildren(QTreeWidgetItem* parent, const TemplateDir::Ptr& dir,
                                                   const QString& parentKey)
{
    if (!dir)
        return;
    for (const TemplateObject::Ptr& child : dir->contents()) {
        auto* item = new QTreeWidgetItem(parent);
        // The key is the path of names below the group: parent key "A/B" and child "C" give
        // "A/B/C". It is the same after a rebuild as long as no name on the way changes, so a
        // renamed item counts as a new one.
        const QString key = parentKey + QLatin1Char('/') + child->name();
        item->setData(0, kKeyRole, key);
        item->setText(0, child->name());
        nodes_.insert(item, child);
        if (child->isTemplateDir()) {
            // Folders lack the editable flag, so only template files can be renamed in place.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            addChildren(item, std::static_pointer_cast<TemplateDir>(child), key);
            continue;
        }
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        if (auto* file = dynamic_cast<TemplateMetadataFile*>(child.get())) {
            const QImage thumb = file->templateThumbnail();
            if (!thumb.isNull())
                item->setIcon(0, QIcon(QPixmap::fromImage(thumb)));
        }
        item->setToolTip(0, child->path());
        auto* reveal = new QToolButton;
        reveal->setObjectName(QStringLiteral("TWCRevealButton"));
        reveal->setAutoRaise(true);
        reveal->setFixedSize(16, 16);
        reveal->setIcon(outline_->style()->standardIcon(QStyle::SP_DirOpenIcon));
        reveal->setToolTip(QStringLiteral("Show in File Manager"));
        // The button's handler holds a shared pointer to the node, so the node lives at least as
        // long as its button. Capturing the row instead would leave a dangling pointer after a
        // rebuild.
        connect(reveal, &QToolButton::clicked, this, [this, child] { revealTemplate(child); });
        auto* apply = new QToolButton;
        apply->setObjectName(QStringLiteral("TWCTriggerButton"));
        apply->setAutoRaise(true);
        apply->setFixedSize(16, 16);
        QIcon play = QIcon::fromTheme(QStringLiteral("media-playback-start"));
        apply->setIcon(play.isNull() ? outline_->style()->standardIcon(QStyle::SP_MediaPlay) : play);
        apply->setToolTip(QStringLiteral("Apply template"));
        apply->setAccessibleDescription(QStringLiteral("Apply template"));
        connect(apply, &QToolButton::clicked, this, [this, child] { triggerTemplate(child); });
        // The outline takes ownership of both buttons and deletes them with their row.
        outline_->setItemWidget(item, 1, reveal);
        outline_->setItemWidget(item, 2, apply);
    }
}

void TemplateWCAllTemplatesController::_invisiblyReloadOutline()
{
    if (!outline_)
        return;
    isReloadingOutline_ = true;
    // The rows go and come back: only the final selection reaches the editor.
    const QSignalBlocker blocker(outline_);
    outline_->clear();
    // The map is keyed by row address and clear() has just deleted those rows. Keeping old entries
    // would let a new row at a reused address find the wrong node.
    nodes_.clear();
    const struct {
        const char* title;
        TemplateDir::Ptr tree;
    } groups[] = {{kWorkspaceGroup, displayWorkspace_}, {kPluginGroup, displayPlugin_}};
    for (const auto& g : groups) {
        auto* item = new QTreeWidgetItem(outline_);
        const QString title = QString::fromLatin1(g.title);
        item->setText(0, title.toUpper());
        // The key keeps the title's own spelling and only the visible text is in capitals. The
        // keys of all rows below begin with it, as do the expansion keys seeded further down.
        item->setData(0, kKeyRole, title);
        // Group rows can be opened and closed but not selected, so they never reach the editor.
        item->setFlags(Qt::ItemIsEnabled);
        QFont font = item->font(0);
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        item->setFont(0, font);
        item->setForeground(0, outline_->palette().brush(QPalette::PlaceholderText));
        item->setFirstColumnSpanned(true);
        addChildren(item, g.tree, title);
    }
    // The first rebuild that has a tree opens both groups and their top-level folders; deeper
    // folders start closed. This happens once, because repeating it would reopen what the user has
    // closed since. The local trees are used, so an active search does not narrow the seed.
    if (!hasSeededInitialExpansion_ && (localWorkspace_ || localPlugin_)) {
        expandedKeys_.insert(QString::fromLatin1(kWorkspaceGroup));
        expandedKeys_.insert(QString::fromLatin1(kPluginGroup));
        const std::pair<const char*, TemplateDir::Ptr> tops[] = {{kWorkspaceGroup, localWorkspace_}, {kPluginGroup, localPlugin_}};
        for (const auto& [title, tree] : tops)
            if (tree)
                for (const TemplateObject::Ptr& child : tree->contents())
                    if (child->isTemplateDir())
                        expandedKeys_.insert(QStringLiteral("%1/%2").arg(QString::fromLatin1(title), child->name()));
        hasSeededInitialExpansion_ = true;
    }
    QTreeWidgetItem* selected = nullptr;
    QTreeWidgetItem* top = nullptr;
    for (QTreeWidgetItemIterator it(outline_); *it; ++it) {
        QTreeWidgetItem* item = *it;
        const QString key = keyForItem(item);
        if (key.isEmpty())
            continue;
        // During a search each row with children is opened, so that matches deep in the tree show.
        // Otherwise only the recorded keys are opened.
        if (item->childCount() > 0 && !item->isExpanded() && (searchActive_ || expandedKeys_.contains(key)))
            item->setExpanded(true);
        if (!selected && !selectedKey_.isEmpty() && key == selectedKey_)
            selected = item;
        if (!top && !topVisibleKey_.isEmpty() && key == topVisibleKey_)
            top = item;
    }
    outline_->clearSelection();
    // A selected template that was deleted, renamed or filtered out has no row with its key, and
    // the outline is then left with nothing selected.
    if (selected)
        selected->setSelected(true);
    if (top)
        outline_->scrollToItem(top, QAbstractItemView::PositionAtTop);
    // The outline's signals are still blocked, so its selection handler has not run and the editor
    // must be told directly.
    _syncEditorToSelectionDuringReload();
    isReloadingOutline_ = false;
}

void TemplateWCAllTemplatesController::_syncEditorToSelectionDuringReload()
{
    const TemplateObject::Ptr node = selectedNode();
    const bool isFile = node && node->isTemplateFile();
    // With no file selected the bound key becomes empty and the editor is given null. Both must
    // change together, because the selection handler compares against this key to tell whether the
    // selection has really moved.
    editorBoundKey_ = isFile && outline_ ? keyForItem(outline_->selectedItems().value(0)) : QString();
    if (TemplateMetadataEditorController* editor = windowController_ ? windowController_->metadataEditorController() : nullptr)
        editor->rebindAfterReloadToTemplate(isFile ? std::dynamic_pointer_cast<TemplateMetadataFile>(node) : nullptr);
}

void TemplateWCAllTemplatesController::selectKey(const QString& key)
{
    if (!outline_)
        return;
    {
        // The steps in between (nothing selected) must not reach the editor.
        const QSignalBlocker blocker(outline_);
        outline_->clearSelection();
        if (QTreeWidgetItem* item = itemForKey(key)) {
            // NoUpdate moves the current row, which the keyboard starts from, without touching the
            // selection; the next line then selects the row.
            outline_->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            item->setSelected(true);
        }
    }
    // Called by hand because the signals were blocked above. The handler thus runs once, with the
    // final selection, and also when the key was not found and nothing is selected.
    outlineViewSelectionDidChange();
}

void TemplateWCAllTemplatesController::outlineViewSelectionDidChange()
{
    TemplateMetadataEditorController* editor = windowController_ ? windowController_->metadataEditorController() : nullptr;
    if (!editor || !outline_)
        return;
    const TemplateObject::Ptr node = selectedNode();
    const bool isFile = node && node->isTemplateFile();
    const QString newKey = isFile ? keyForItem(outline_->selectedItems().value(0)) : QString();
    const auto file = isFile ? std::dynamic_pointer_cast<TemplateMetadataFile>(node) : nullptr;
    // Here the change comes from a rebuild or from the guard below, not from the user. The editor
    // simply follows, and asking about unsaved edits would be wrong.
    if (isReloadingOutline_ || suppressSelectionGuard_) {
        editorBoundKey_ = newKey;
        editor->rebindAfterReloadToTemplate(file);
        return;
    }
    // Nothing is loaded when the selection is still on the bound template, so edits in progress
    // stay.
    if (newKey == editorBoundKey_)
        return;
    if (editor->hasUnsavedChanges()) {
        // Say A is bound and has edits, and the user clicks B. The selection first goes back to A,
        // so that outline and editor agree while the question is open, and only an answer to
        // proceed moves it to B. The flag keeps these moves from raising the question again.
        suppressSelectionGuard_ = true;
        selectKey(editorBoundKey_);
        suppressSelectionGuard_ = false;
        QPointer<TemplateWCAllTemplatesController> self(this);
        // The target is remembered as a key rather than a row, since the outline may be rebuilt
        // before the answer comes and the row would be gone.
        editor->presentUnsavedGuardWithContinuation([self, newKey](bool proceed) {
            if (!self || !proceed)
                return;
            self->suppressSelectionGuard_ = true;
            self->selectKey(newKey);
            self->suppressSelectionGuard_ = false;
        });
        return;
    }
    editorBoundKey_ = newKey;
    editor->loadTemplate(file);
}

void TemplateWCAllTemplatesController::searchFieldChanged()
{
    const QString text = searchField_ ? searchField_->text().trimmed() : QString();
    // This must run before searchActive_ changes below. On the first search text the flag is still
    // false, so the capture records the expansion too. On later text, and when the search is
    // cleared, it is true and the recorded expansion is kept; the rebuild after clearing then
    // restores it.
    if (!searchActive_ && !text.isEmpty())
        _captureOutlineExpandStates();
    else if (searchActive_) {
        // The expansion from before the search stays; only the selection is carried.
        selectedKey_.clear();
        topVisibleKey_.clear();
        if (outline_ && !outline_->selectedItems().isEmpty())
            selectedKey_ = keyForItem(outline_->selectedItems().first());
    }
    searchString_ = text.isEmpty() ? QString() : text;
    searchActive_ = !text.isEmpty();
    _rebuildDisplayModel();
    _invisiblyReloadOutline();
}

// ---- rename, delete, reveal, apply

void TemplateWCAllTemplatesController::renameTemplate(const TemplateObject::Ptr& node, const QString& newName,
                                                      QLineEdit* field)
{
    if (!node || !node->isTemplateFile())
        return;
    // The folder watcher reports a move and the outline reloads under the new name.
    if (TemplateFileOps::rename(*node, newName))
        return;
    // The rename failed, but the row already shows the typed name, so the old one is put back in
    // the field, if there is one, and in the row.
    const QString oldName = node->name();
    if (field)
        field->setText(oldName);
    for (auto it = nodes_.cbegin(); it != nodes_.cend(); ++it)
        if (it.value() == node) {
            // Setting the text reports another item change, which would start a second rename; the
            // flag stops that. Its former value is restored rather than false, in case a rebuild
            // is under way.
            const bool was = isReloadingOutline_;
            isReloadingOutline_ = true;
            const_cast<QTreeWidgetItem*>(it.key())->setText(0, oldName);
            isReloadingOutline_ = was;
        }
}

void TemplateWCAllTemplatesController::deleteSelectedTemplate()
{
    if (const TemplateObject::Ptr node = selectedNode())
        TemplateFileOps::moveToTrash(*node);
}

void TemplateWCAllTemplatesController::revealTemplate(const TemplateObject::Ptr& node)
{
    if (node && !node->path().isEmpty())
        PLFileReveal::revealURLsInFileManager({node->url()});
}

void TemplateWCAllTemplatesController::triggerTemplate(const TemplateObject::Ptr& node)
{
    if (!node)
        return;
    // A workspace template is applied to the project, while a plugin template adds one plugin to
    // the plugin list. A folder is neither, so nothing happens for it.
    if (node->isWorkspaceTemplateFile()) {
        _triggerTemplateAtURL(node->url());
    } else if (node->isPluginTemplateFile()) {
        if (const auto list = ProjPlugins::mainInstance())
            list->createPluginFromTemplateAtURL(node->url());
    }
}

bool TemplateWCAllTemplatesController::validateUpdateSelectedTemplateItem() const
{
    const TemplateObject::Ptr node = selectedNode();
    // Updating writes the open workspace over the template, so a plugin template or a folder does
    // not qualify.
    return node && node->isWorkspaceTemplateFile();
}

// ---- menus

void TemplateWCAllTemplatesController::setMenuHosts(const MenuHosts& hosts)
{
    menus_->setHosts(hosts);
}

const TemplateWCAllTemplatesController::MenuHosts& TemplateWCAllTemplatesController::menuHosts() const
{
    return menus_->hosts();
}

void TemplateWCAllTemplatesController::updateAllRelevantMenus()
{
    menus_->reloadAll();
}

QList<std::pair<QString, QUrl>> TemplateWCAllTemplatesController::flattenedWorkspaceTemplates()
{
    return TemplateMenus::flattenedWorkspaceTemplates();
}

// ---- workspace templates

void TemplateWCAllTemplatesController::_updateLayerSnapForTemplate(QVariantMap& snap)
{
    TemplateWorkspaceWriter::updateLayerSnapshot(snap);
}

void TemplateWCAllTemplatesController::_updatePluginSnapForTemplate(QVariantMap& snap)
{
    TemplateWorkspaceWriter::updatePluginSnapshot(snap);
}

void TemplateWCAllTemplatesController::createTemplateWriteToPath(const QString& path)
{
    TemplateWorkspaceWriter::write(path);
}

void TemplateWCAllTemplatesController::createNewWorkspaceTemplate()
{
    _openSaveTemplateWindow();
}

void TemplateWCAllTemplatesController::_openSaveTemplateWindow()
{
    // Another round comes only after the user declines to overwrite a file, and it shows the panel
    // again. Every other outcome returns, and the screen checks are made anew each time.
    for (;;) {
        if (TemplateWindowController::willFullscreenHideAModal() || TemplateWindowController::isLockScreenActive())
            return;
        const QString folder = pathOf(WorkspaceTemplateManager::userLibraryWorkspaceTemplatesURL());
        if (folder.isEmpty()) {
            PLLog("\t\terr: templatesPath is nil, customUserPath is %s in %s", PLLogBoundedPath(TheApplication::customUserPath()).constData(),
                  "-[TemplateWCAllTemplatesController _openSaveTemplateWindow]");
            return;
        }
        std::optional<QString> chosen;
        // A panel function that has been set replaces the file dialog; an empty answer counts as
        // Cancel, like none at all.
        if (savePanel_) {
            chosen = savePanel_(folder);
        } else {
            QWidget* parent = windowController_ && windowController_->windowIsVisible() ? windowController_->window() : nullptr;
            const QString picked = QFileDialog::getSaveFileName(parent, QStringLiteral("Save Workspace Template"), folder,
                                                                QStringLiteral("Templates (*.plist)"), nullptr,
                                                                QFileDialog::DontConfirmOverwrite);
            if (!picked.isEmpty())
                chosen = picked;
        }
        if (!chosen || chosen->isEmpty())
            return;
        const QString target = TemplateFileOps::withPlistExtension(*chosen);
        // The check uses the final name, after the extension step. That is why the dialog's own
        // overwrite question is turned off: it would judge the name as typed, and the user might
        // be asked twice.
        if (QFileInfo::exists(target)) {
            const int answer = PLRunAlertPanel(QStringLiteral("Warning"),
                                               QStringLiteral("A file already exists at that location- are you sure you want "
                                                              "to erase it and save your template over it?"),
                                               QStringLiteral("Yes"), QStringLiteral("No"));
            if (answer != 1000)
                continue;
        }
        QPointer<TemplateWCAllTemplatesController> self(this);
        // The file is written a quarter of a second later from the event loop, so it does not
        // exist yet when this method returns. If the controller is destroyed before that, nothing
        // is written.
        QTimer::singleShot(250, this, [self, target] {
            if (self)
                self->createTemplateWriteToPath(target);
        });
        return;
    }
}

void TemplateWCAllTemplatesController::updateSelectedWorkspaceTemplate()
{
    const TemplateObject::Ptr node = selectedNode();
    // Writes straight over the template's file without a question, unlike saving a new one.
    if (node && node->isWorkspaceTemplateFile())
        createTemplateWriteToPath(node->path());
}

void TemplateWCAllTemplatesController::workspaceTemplateItemChosen(const QUrl& url)
{
    _triggerTemplateAtURL(url);
}

void TemplateWCAllTemplatesController::_triggerTemplateAtURL(const QUrl& url)
{
    PLLog("%s", "-[TemplateWCAllTemplatesController _triggerTemplateAtURL:]");
    if (TemplateWindowController::isLockScreenActive())
        return;
    // On another thread the whole method is run again on the main thread, so the lock screen is
    // checked once more at the time the template would be applied.
    if (!isMainThread()) {
        QPointer<TemplateWCAllTemplatesController> self(this);
        runOnMain([self, url] {
            if (self)
                self->_triggerTemplateAtURL(url);
        });
        return;
    }
    TemplateWorkspaceApplier::apply(pathOf(url), this);
}

QVariantMap TemplateWCAllTemplatesController::_convertOldMidiChOldTemplateSnap(const QVariantMap& snap)
{
    return TemplateOldMidiConversion::convertTemplate(snap);
}

void TemplateWCAllTemplatesController::newProjectFromWorkspaceTemplateItemChosen(const QUrl& url)
{
    PLLog("%s", "-[TemplateWCAllTemplatesController newProjectFromWorkspaceTemplateItemChosen:]");
    const int answer = PLRunAlertPanel(QStringLiteral("Warning!"),
                                       QStringLiteral("This will close the current project.  Are you sure you want to continue?"),
                                       QStringLiteral("Yes"), QStringLiteral("No"));
    if (answer != 1000)
        return;
    // newProject() does not ask, hence the question above. It has to come before the template,
    // which would otherwise be applied to the project about to be closed.
    TemplateProject::current().newProject();
    workspaceTemplateItemChosen(url);
}
