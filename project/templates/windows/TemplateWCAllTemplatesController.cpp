#include "project/templates/windows/TemplateWCAllTemplatesController.h"

#include "app/services/TheApplication.h"
#include "browser/BrowserReveal.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCStringAdditions.h"
#include "plugins/core/ProjPlugins.h"
#include "project/templates/PluginTemplateManager.h"
#include "project/templates/TemplateSnapshots.h"
#include "project/templates/WorkspaceTemplateManager.h"
#include "project/templates/windows/TemplateMetadataEditorController.h"
#include "project/templates/windows/TemplateWindowController.h"
#include "project/templates/windows/TemplateProject.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QPixmap>
#include <QStyle>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

const QString kRestWin = QStringLiteral("RestWin");
const QString kRestContent = QStringLiteral("RestContent");

QString pathOf(const QUrl& url)
{
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

// "Show.txt" and "Show" both give "Show.plist".
QString withPlistExtension(const QString& path)
{
    const QFileInfo info(path);
    const QString file = info.fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? file.left(dot) : file;
    return QDir(info.path()).filePath(base + QStringLiteral(".plist"));
}

void addRestoreFlags(QVariantMap& dict)
{
    if (!dict.contains(kRestWin))
        dict.insert(kRestWin, true);
    if (!dict.contains(kRestContent))
        dict.insert(kRestContent, true);
}

bool userCanChange(const TemplateObject& node)
{
    const QString path = node.path();
    return pathHasRootDirPath(path, pathOf(WorkspaceTemplateManager::userLibraryWorkspaceTemplatesURL()))
           || pathHasRootDirPath(path, pathOf(PluginTemplateManager::userLibraryPluginTemplatesURL()));
}

QVariant convertOldMidi(const QVariant& value);

QVariantMap convertOldMidiMap(const QVariantMap& map)
{
    QVariantMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariant v = convertOldMidi(it.value());
        if (v.isValid())
            out.insert(it.key(), v);
    }
    const QVariant src = out.value(QStringLiteral("src"));
    if (src.typeId() != QMetaType::QString)
        return out;
    const QString path = src.toString();
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.startsWith(QLatin1Char('/')))
        parts.prepend(QStringLiteral("/"));
    if (parts.size() <= 3 || parts[1].compare(QLatin1String("MIDI"), Qt::CaseInsensitive) != 0)
        return out;
    static const QRegularExpression channel(QStringLiteral("[^0-9]*([0-9]+)[^0-9]*"));
    QRegularExpressionMatchIterator matches = channel.globalMatch(parts[2]);
    QList<QRegularExpressionMatch> found;
    while (matches.hasNext())
        found.append(matches.next());
    if (found.size() != 1)
        return out;
    const QRegularExpressionMatch& m = found.first();
    bool ok = false;
    const qlonglong number = m.captured(1).toLongLong(&ok);
    if (!ok)
        return out;
    parts[2] = parts[2].left(m.capturedStart(1)) + QString::number(number + 1) + parts[2].mid(m.capturedEnd(1));
    QString rebuilt;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i == 0 && parts[i] == QLatin1String("/")) {
            rebuilt = QStringLiteral("/");
            continue;
        }
        if (!rebuilt.isEmpty() && !rebuilt.endsWith(QLatin1Char('/')))
            rebuilt += QLatin1Char('/');
        rebuilt += parts[i];
    }
    const QString sanitised = stringBySanitizingForOSCPath(rebuilt);
    if (!sanitised.isNull())
        out.insert(QStringLiteral("src"), sanitised);
    return out;
}

QVariant convertOldMidi(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant& v : value.toList()) {
            const QVariant c = convertOldMidi(v);
            if (c.isValid())
                out.append(c);
        }
        return out;
    }
    case QMetaType::QVariantMap:
        return convertOldMidiMap(value.toMap());
    case QMetaType::QByteArray: {
        PLError error;
        const QVariant inner = PLKeyedArchive::unarchiveObjectWithData(value.toByteArray(), &error);
        if (!inner.isValid())
            return value;
        const QByteArray again = PLKeyedArchive::archivedDataWithRootObject(convertOldMidi(inner));
        return again.isEmpty() ? value : QVariant(again);
    }
    default:
        return value;
    }
}

// Folders become submenus; choosing a workspace template calls `chosen` with its URL.
void populateMenu(QMenu* menu, const TemplateDir::Ptr& dir, const std::function<void(const QUrl&)>& chosen)
{
    if (!menu || !dir || !chosen)
        return;
    for (const TemplateObject::Ptr& child : dir->contents()) {
        if (child->isTemplateDir()) {
            QMenu* sub = menu->addMenu(child->name());
            sub->setTitle(child->name());
            populateMenu(sub, std::static_pointer_cast<TemplateDir>(child), chosen);
        } else if (child->isWorkspaceTemplateFile()) {
            auto* a = new QAction(child->name(), menu);
            const QUrl url = child->url();
            a->setData(url);
            QObject::connect(a, &QAction::triggered, [chosen, url] { chosen(url); });
            menu->addAction(a);
        }
    }
}

void flattenTemplates(const TemplateDir::Ptr& dir, const QString& prefix, QList<std::pair<QString, QUrl>>& out)
{
    if (!dir)
        return;
    for (const TemplateObject::Ptr& child : dir->contents()) {
        if (child->isTemplateDir())
            flattenTemplates(std::static_pointer_cast<TemplateDir>(child), prefix + child->name() + QLatin1Char('/'), out);
        else if (child->isWorkspaceTemplateFile())
            out.append({prefix + child->name(), child->url()});
    }
}

} // namespace

TemplateWCAllTemplatesController::TemplateWCAllTemplatesController(TemplateWindowController* windowController,
                                                                   QTreeWidget* outline, QLineEdit* searchField,
                                                                   QObject* parent)
    : QObject(parent), windowController_(windowController), outline_(outline), searchField_(searchField)
{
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
    for (QTreeWidgetItemIterator it(outline_); *it; ++it)
        if (keyForItem(*it) == key)
            return *it;
    return nullptr;
}

TemplateObject::Ptr TemplateWCAllTemplatesController::nodeForItem(const QTreeWidgetItem* item) const
{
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
    return node && node->isTemplateFile() ? dynamic_cast<TemplateMetadataFile*>(node.get()) : nullptr;
}

void TemplateWCAllTemplatesController::_captureOutlineExpandStates()
{
    selectedKey_.clear();
    topVisibleKey_.clear();
    if (!outline_)
        return;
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
        const QString key = parentKey + QLatin1Char('/') + child->name();
        item->setData(0, kKeyRole, key);
        item->setText(0, child->name());
        nodes_.insert(item, child);
        if (child->isTemplateDir()) {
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
        reveal->setToolTip(QStringLiteral("Reveal in Finder"));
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
    nodes_.clear();
    const struct {
        const char* title;
        TemplateDir::Ptr tree;
    } groups[] = {{kWorkspaceGroup, displayWorkspace_}, {kPluginGroup, displayPlugin_}};
    for (const auto& g : groups) {
        auto* item = new QTreeWidgetItem(outline_);
        const QString title = QString::fromLatin1(g.title);
        item->setText(0, title.toUpper());
        item->setData(0, kKeyRole, title);
        item->setFlags(Qt::ItemIsEnabled);
        QFont font = item->font(0);
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        item->setFont(0, font);
        item->setForeground(0, outline_->palette().brush(QPalette::PlaceholderText));
        item->setFirstColumnSpanned(true);
        addChildren(item, g.tree, title);
    }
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
        if (item->childCount() > 0 && !item->isExpanded() && (searchActive_ || expandedKeys_.contains(key)))
            item->setExpanded(true);
        if (!selected && !selectedKey_.isEmpty() && key == selectedKey_)
            selected = item;
        if (!top && !topVisibleKey_.isEmpty() && key == topVisibleKey_)
            top = item;
    }
    outline_->clearSelection();
    if (selected)
        selected->setSelected(true);
    if (top)
        outline_->scrollToItem(top, QAbstractItemView::PositionAtTop);
    _syncEditorToSelectionDuringReload();
    isReloadingOutline_ = false;
}

void TemplateWCAllTemplatesController::_syncEditorToSelectionDuringReload()
{
    const TemplateObject::Ptr node = selectedNode();
    const bool isFile = node && node->isTemplateFile();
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
            outline_->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            item->setSelected(true);
        }
    }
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
    if (isReloadingOutline_ || suppressSelectionGuard_) {
        editorBoundKey_ = newKey;
        editor->rebindAfterReloadToTemplate(file);
        return;
    }
    if (newKey == editorBoundKey_)
        return;
    if (editor->hasUnsavedChanges()) {
        suppressSelectionGuard_ = true;
        selectKey(editorBoundKey_);
        suppressSelectionGuard_ = false;
        QPointer<TemplateWCAllTemplatesController> self(this);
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

void TemplateWCAllTemplatesController::showAlert(const QString& message, const QString& text) const
{
    PLRunAlertPanel(message, text, QStringLiteral("OK"));
}

void TemplateWCAllTemplatesController::renameTemplate(const TemplateObject::Ptr& node, const QString& newName,
                                                      QLineEdit* field)
{
    if (!node || !node->isTemplateFile())
        return;
    const QString oldName = node->name();
    QTreeWidgetItem* item = nullptr;
    for (auto it = nodes_.cbegin(); it != nodes_.cend(); ++it)
        if (it.value() == node)
            item = const_cast<QTreeWidgetItem*>(it.key());
    const auto restore = [&] {
        if (field)
            field->setText(oldName);
        if (item) {
            const bool was = isReloadingOutline_;
            isReloadingOutline_ = true;
            item->setText(0, oldName);
            isReloadingOutline_ = was;
        }
    };
    if (newName.isEmpty() || newName == oldName) {
        restore();
        return;
    }
    if (newName.contains(QLatin1Char('/')) || newName.contains(QLatin1Char(':'))) {
        const bool slash = newName.contains(QLatin1Char('/'));
        showAlert(QStringLiteral("Couldn’t rename template."),
                  (slash ? QStringLiteral("The name “%1” can’t contain a slash.") : QStringLiteral("The name “%1” can’t contain a colon."))
                      .arg(newName));
        restore();
        return;
    }
    const QString from = node->path();
    if (from.isEmpty()) {
        restore();
        return;
    }
    const QString to = withPlistExtension(QFileInfo(from).dir().filePath(newName));
    if (to == from) {
        restore();
        return;
    }
    QFile file(from);
    if (QFileInfo::exists(to) || !file.rename(to)) {
        const QString why = QFileInfo::exists(to) ? QStringLiteral("“%1” couldn’t be moved because an item with the same name already exists.")
                                                        .arg(QFileInfo(from).fileName())
                                                  : (file.errorString().isEmpty() ? QStringLiteral("Unknown error.") : file.errorString());
        showAlert(QStringLiteral("Couldn’t rename template."), why);
        restore();
        return;
    }
    // The folder watcher reports the move and the outline reloads under the new name.
}

void TemplateWCAllTemplatesController::deleteSelectedTemplate()
{
    const TemplateObject::Ptr node = selectedNode();
    if (!node || !node->isTemplateFile() || node->path().isEmpty())
        return;
    if (!userCanChange(*node)) {
        PLLog("\t\trefusing to delete system-library template at %s %s", PLLogBoundedPath(node->path()).constData(),
              "-[TemplateWCAllTemplatesController bar:minusSpriteAction:]");
        return;
    }
    if (TemplateWindowController::willFullscreenHideAModal()) {
        PLLog("\t\terr: canvas is fullscreen, can't display delete confirmation %s",
              "-[TemplateWCAllTemplatesController bar:minusSpriteAction:]");
        return;
    }
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString suppressKey = QString::fromLatin1(kSuppressDeleteWarningKey);
    if (!defaults.boolForKey(suppressKey)) {
        PLAlertRequest request;
        request.title = QStringLiteral("Delete template?");
        request.message = QStringLiteral("This will move the template “%1” to the Trash. To undo, you’ll need to recover it from the Trash manually.")
                              .arg(node->name());
        request.button1 = QStringLiteral("Move to Trash");
        request.button2 = QStringLiteral("Cancel");
        request.suppressionButton = true;
        const PLAlertAnswer answer = PLRunAlert(request);
        if (answer.suppressed)
            defaults.setBool(true, suppressKey);
        if (answer.button != 1000)
            return;
    }
    QFile file(node->path());
    if (!file.moveToTrash())
        showAlert(QStringLiteral("Couldn’t move template to Trash."), file.errorString());
}

void TemplateWCAllTemplatesController::revealTemplate(const TemplateObject::Ptr& node)
{
    if (node && !node->path().isEmpty())
        BrowserReveal::revealURLsInFileManager({node->url()});
}

void TemplateWCAllTemplatesController::triggerTemplate(const TemplateObject::Ptr& node)
{
    if (!node)
        return;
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
    return node && node->isWorkspaceTemplateFile();
}

// ---- menus

void TemplateWCAllTemplatesController::setMenuHosts(const MenuHosts& hosts)
{
    hosts_ = hosts;
}

void TemplateWCAllTemplatesController::updateAllRelevantMenus()
{
    _reloadMainMenuTemplatesSubmenu();
    _reloadFileMenuTemplatesSubmenu();
    _reloadStartingPointTemplatesSubmenu();
}

void TemplateWCAllTemplatesController::_reloadMainMenuTemplatesSubmenu()
{
    QMenu* menu = hosts_.mainMenuTemplatesMenu;
    if (!menu)
        return;
    const QList<QAction*> actions = menu->actions();
    const qsizetype at = hosts_.mainMenuTemplatesMenuDisabledLoadItem
                             ? actions.indexOf(hosts_.mainMenuTemplatesMenuDisabledLoadItem.data())
                             : -1;
    for (qsizetype i = at + 1; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        if (actions[i]->parent() == menu || (actions[i]->menu() && actions[i]->menu()->parent() == menu))
            actions[i]->deleteLater();
    }
    QPointer<TemplateWCAllTemplatesController> self(this);
    populateMenu(menu, WorkspaceTemplateManager::global()->workspaceTemplates(), [self](const QUrl& url) {
        if (self)
            self->workspaceTemplateItemChosen(url);
    });
}

void TemplateWCAllTemplatesController::_reloadFileMenuTemplatesSubmenu()
{
    QMenu* menu = hosts_.fileMenuTemplatesSubmenu;
    if (!menu)
        return;
    menu->clear();
    QPointer<TemplateWCAllTemplatesController> self(this);
    populateMenu(menu, WorkspaceTemplateManager::global()->workspaceTemplates(), [self](const QUrl& url) {
        if (self)
            self->newProjectFromWorkspaceTemplateItemChosen(url);
    });
}

void TemplateWCAllTemplatesController::_reloadStartingPointTemplatesSubmenu()
{
    QComboBox* popUp = hosts_.startingPointTemplatesPUB;
    if (!popUp)
        return;
    popUp->disconnect(this);
    popUp->clear();
    popUp->addItem(QStringLiteral("-"));
    for (const auto& [title, url] : flattenedWorkspaceTemplates())
        popUp->addItem(title, url);
    popUp->setCurrentIndex(0);
    connect(popUp, &QComboBox::activated, this, [this, popUp](int index) {
        const QUrl url = popUp->itemData(index).toUrl();
        if (url.isEmpty() || !hosts_.startingPointTemplateSelected)
            return;
        hosts_.startingPointTemplateSelected(url);
    });
}

QList<std::pair<QString, QUrl>> TemplateWCAllTemplatesController::flattenedWorkspaceTemplates()
{
    QList<std::pair<QString, QUrl>> items;
    flattenTemplates(WorkspaceTemplateManager::global()->workspaceTemplates(), QString(), items);
    return items;
}

// ---- workspace templates

void TemplateWCAllTemplatesController::_updateLayerSnapForTemplate(QVariantMap& snap)
{
    for (const char* key : {"SRCCtrlr", "FXCtrlr", "CmpCtrlr", "GrpCtrlr"}) {
        const QString k = QString::fromLatin1(key);
        if (snap.value(k).typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap controller = snap.value(k).toMap();
        addRestoreFlags(controller);
        snap.insert(k, controller);
    }
    const QString lyrs = QStringLiteral("lyrs");
    if (snap.value(lyrs).typeId() != QMetaType::QVariantList)
        return;
    QVariantList layers = snap.value(lyrs).toList();
    for (QVariant& layer : layers)
        if (layer.typeId() == QMetaType::QVariantMap) {
            QVariantMap m = layer.toMap();
            _updateLayerSnapForTemplate(m);
            layer = m;
        }
    snap.insert(lyrs, layers);
}

void TemplateWCAllTemplatesController::_updatePluginSnapForTemplate(QVariantMap& snap)
{
    addRestoreFlags(snap);
}

void TemplateWCAllTemplatesController::createTemplateWriteToPath(const QString& path)
{
    static const char* const kMethod = "-[TemplateWCAllTemplatesController createTemplateWriteToPath:]";
    if (path.isEmpty())
        return;
    TemplateProject& project = TemplateProject::current();
    QVariantMap layerSnap = project.layersSnapshot();
    if (layerSnap.isEmpty()) {
        PLLog("\t\terr, bailing, layerSnap nil %s", kMethod);
        return;
    }
    QVariantMap pluginSnap = project.pluginsSnapshot();
    if (pluginSnap.isEmpty()) {
        PLLog("\t\terr, bailing, pluginSnap nil %s", kMethod);
        return;
    }
    layerSnap.insert(QStringLiteral("RestLayers"), 1);
    _updateLayerSnapForTemplate(layerSnap);
    pluginSnap.insert(QStringLiteral("RestPlugins"), 1);
    QVariantList plugins = pluginSnap.value(QStringLiteral("snapArray")).toList();
    for (QVariant& p : plugins)
        if (p.typeId() == QMetaType::QVariantMap) {
            QVariantMap m = p.toMap();
            _updatePluginSnapForTemplate(m);
            p = m;
        }
    if (pluginSnap.contains(QStringLiteral("snapArray")))
        pluginSnap.insert(QStringLiteral("snapArray"), plugins);

    QVariantMap dict;
    const QByteArray layerData = PLKeyedArchive::archivedDataWithRootObject(layerSnap);
    if (!layerData.isEmpty())
        dict.insert(QStringLiteral("layerSnapData"), layerData);
    const QByteArray pluginData = PLKeyedArchive::archivedDataWithRootObject(pluginSnap);
    if (!pluginData.isEmpty())
        dict.insert(QStringLiteral("pluginSnapData"), pluginData);
    dict.insert(QStringLiteral("tvn"), 1);
    WorkspaceTemplateFile::preserveExistingMetadataAtPath(path, dict);

    PLError error;
    if (!PLPropertyList::writeFile(path, dict, PLPropertyListFormat::XML, &error)) {
        PLLog("ERR: %s, unable to save template to %s because %s", kMethod, PLLogBoundedPath(path).constData(),
              PLLogBounded(error.localizedDescription()).constData());
        PLRunAlertPanel(QStringLiteral("Problem Saving Template"),
                        QStringLiteral("Oh no!  There was a problem saving your template (%1).\n\nPlease let us know about "
                                       "this!  \"Help\" menu -> \"Report a Bug\"")
                            .arg(error.localizedDescription()),
                        QStringLiteral("OK"));
    }
}

void TemplateWCAllTemplatesController::createNewWorkspaceTemplate()
{
    _openSaveTemplateWindow();
}

void TemplateWCAllTemplatesController::_openSaveTemplateWindow()
{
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
        const QString target = withPlistExtension(*chosen);
        if (QFileInfo::exists(target)) {
            const int answer = PLRunAlertPanel(QStringLiteral("Warning"),
                                               QStringLiteral("A file already exists at that location- are you sure you want "
                                                              "to erase it and save your template over it?"),
                                               QStringLiteral("Yes"), QStringLiteral("No"));
            if (answer != 1000)
                continue;
        }
        QPointer<TemplateWCAllTemplatesController> self(this);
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
    if (!isMainThread()) {
        QPointer<TemplateWCAllTemplatesController> self(this);
        runOnMain([self, url] {
            if (self)
                self->_triggerTemplateAtURL(url);
        });
        return;
    }
    const QString path = pathOf(url);
    if (path.isEmpty())
        return;
    const QVariant read = PLPropertyList::readFile(path);
    if (read.typeId() != QMetaType::QVariantMap)
        return;
    QVariantMap dict = read.toMap();
    const QString tvnKey = QStringLiteral("tvn");
    if (dict.contains(tvnKey)) {
        bool ok = false;
        const int tvn = dict.value(tvnKey).toInt(&ok);
        if (!ok || tvn != 1) {
            PLLog("err: Attempted to load template %s with tvn %d", PLLogBoundedPath(path).constData(), tvn);
            PLRunAlertPanel(QStringLiteral("Template Loading Error"),
                            QStringLiteral("This template file was created by an unrecognized version of Mirx, and can't be "
                                           "opened.  Please open a bug report (\"Help\" menu->\"Report a bug\")."),
                            QStringLiteral("Sorry!"));
            return;
        }
    } else {
        dict = _convertOldMidiChOldTemplateSnap(dict);
    }
    const std::optional<TemplateSnapshots> snaps = TemplateSnapshots::read(dict);
    if (!snaps)
        return;

    const QString undoName = QStringLiteral("%1 Template").arg(QFileInfo(path).fileName());
    TemplateProject& project = TemplateProject::current();
    const std::optional<QVariantMap> before = project.createWorkspaceSnapshot();
    const auto workspace = WorkspaceInspector::mainInstance();
    PLUndoManager* undo = workspace ? workspace->undoManager() : nullptr;
    if (before && undo) {
        const QVariantMap snapshot = *before;
        undo->registerUndoWithTarget(this, [snapshot, undoName] {
            TemplateProject::current().triggerWorkspaceSnapshot(snapshot, undoName);
        });
        undo->setActionName(undoName);
    }
    if (!project.triggerTemplateSnapshots(snaps->layers, snaps->plugins))
        PLLog("\t\terr: no preset list to apply the template with %s", "-[TemplateWCAllTemplatesController _triggerTemplateAtURL:]");
}

QVariantMap TemplateWCAllTemplatesController::_convertOldMidiChOldTemplateSnap(const QVariantMap& snap)
{
    QVariantMap out = convertOldMidiMap(snap);
    out.insert(QStringLiteral("tvn"), 1);
    return out;
}

void TemplateWCAllTemplatesController::newProjectFromWorkspaceTemplateItemChosen(const QUrl& url)
{
    PLLog("%s", "-[TemplateWCAllTemplatesController newProjectFromWorkspaceTemplateItemChosen:]");
    const int answer = PLRunAlertPanel(QStringLiteral("Warning!"),
                                       QStringLiteral("This will close the current project.  Are you sure you want to continue?"),
                                       QStringLiteral("Yes"), QStringLiteral("No"));
    if (answer != 1000)
        return;
    TemplateProject::current().newProject();
    workspaceTemplateItemChosen(url);
}
