/*
 * Shows a media page in two tabs: a clip table with editable names, and the settings of the folder
 * the page syncs with. The inspector holds the inspected objects and a flag saying the tabs are
 * stale. Both controllers ask it for the page on every use and get null unless exactly one page is
 * inspected. A change of inspected objects raises the flag, the next refresh rebuilds both tabs,
 * and an edit goes from its control's handler straight to the page. Selected clips are passed on
 * to the file inspector.
 */
#include "browser/inspectors/MediaPageInsp.h"

#include "app/services/ApplicationSeams.h"
#include "browser/inspectors/MBInspAction.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Returns a reference to one process-wide chooser, which setFolderChooser assigns through. It
// starts empty, and doFolderBrowse then falls back to runFolderPanel.
MediaPageInspectorSyncFolderController::FolderChooser& folderChooser()
{
    static MediaPageInspectorSyncFolderController::FolderChooser chooser;
    return chooser;
}

// Runs a modal folder dialog and returns the chosen path, or an empty string when it is cancelled.
// Without a widget application no dialog can be made, so the result is empty there too.
QString runFolderPanel(const QString& message)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    QFileDialog panel;
    panel.setFileMode(QFileDialog::Directory);
    // Keeps a chosen symbolic link as the path the user picked instead of the path it points to.
    panel.setOption(QFileDialog::DontResolveSymlinks, true);
    panel.setWindowTitle(message);
    panel.setLabelText(QFileDialog::LookIn, message);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return {};
    return panel.selectedFiles().constFirst();
}

// The file inspector, reached by its class name; clearing and filling it as the clip class does.
std::shared_ptr<InspectorPaneProtocol> fileInspector()
{
    return InspectionSeams::inspectorNamed(QStringLiteral("FileInspector")).value_or(nullptr);
}

// Kind filter items: tag 0 every kind, else a media kind number.
const QList<QPair<QString, qint64>>& kindItems()
{
    // A position here is also the pop-up's item index, and both refresh and
    // fileTypePopUpButtonUsed index this list. The page stores the tag, never the position, so
    // reordering entries does not change a page's setting.
    static const QList<QPair<QString, qint64>> items = {
        {QStringLiteral("All Files"), 0},      {QStringLiteral("Movies"), PLFile::typeMovie},
        {QStringLiteral("Images"), PLFile::typeImage}, {QStringLiteral("Compositions"), PLFile::typeQC},
        {QStringLiteral("Text"), PLFile::typeText},    {QStringLiteral("GIFs"), PLFile::typeGIF},
        {QStringLiteral("PDFs"), PLFile::typePDF},     {QStringLiteral("ISF Generators"), PLFile::typeISFGenerator},
    };
    return items;
}

// The order carries meaning: titles come in pairs, ascending then descending, and pair number n
// stands for sort mode n. sortModeForIndex and indexForSortMode compute with these positions, so a
// single title inserted in the middle would shift every mode after it.
const QStringList& sortTitles()
{
    static const QStringList titles = {
        QStringLiteral("Unsorted, Append"), QStringLiteral("Unsorted, Prepend"), QStringLiteral("Name, Ascending"),
        QStringLiteral("Name, Descending"), QStringLiteral("Kind, Ascending"),   QStringLiteral("Kind, Descending"),
        QStringLiteral("Date, Ascending"),  QStringLiteral("Date, Descending"),
    };
    return titles;
}

} // namespace

// ============================================================ clip table

MediaPageInspectorTableViewController::MediaPageInspectorTableViewController(MediaPageInspector* inspector)
    : inspector_(inspector)
{
}

MediaPageInspectorTableViewController::~MediaPageInspectorTableViewController() = default;

// The model keeps no clips of its own: its three callbacks come back to this controller, which
// looks the page up again each time. They capture this, so the controller has to outlive the
// table.
QWidget* MediaPageInspectorTableViewController::awakeFromNib(QWidget* parent)
{
    tableView_ = new PLNSTableView(parent);
    tableView_->setObjectName(QStringLiteral("clipTable"));
    CellInspTableModel::Source source;
    source.rows = [this] { return numberOfRows(); };
    source.value = [this](int column, int row) { return objectValue(column, row); };
    source.setValue = [this](const QVariant& value, int column, int row) { setObjectValue(value, column, row); };
    // Made with the table as parent, so deleting the table deletes the model too.
    model_ = new CellInspTableModel({QStringLiteral("Name"), QStringLiteral("Icon")}, std::move(source), tableView_);
    model_->setEditableColumns({NameColumn});
    tableView_->setModel(model_);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableView_->horizontalHeader()->setStretchLastSection(true);
    QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, tableView_, [this] {
        QList<int> rows;
        for (const QModelIndex& index : tableView_->selectionModel()->selectedRows())
            rows << index.row();
        selectionDidChange(rows);
    });
    return tableView_;
}

// Zero rows when no page, or more than one object, is inspected; the table then empties on the
// next reload.
int MediaPageInspectorTableViewController::numberOfRows() const
{
    const auto page = inspector_->inspectedPage();
    return page ? int(page->contentsCount()) : 0;
}

QVariant MediaPageInspectorTableViewController::objectValue(int column, int row) const
{
    const auto page = inspector_->inspectedPage();
    // A row can outlive its clip when the page changes between two reloads, so a null clip gives
    // an empty value.
    const PLFilePtr clip = page ? page->fileAtIndex(row) : nullptr;
    if (!clip)
        return {};
    if (column == NameColumn)
        return clip->fileName();
    if (column == IconColumn)
        return clip->copyLockRetainedIcon();
    return {};
}

void MediaPageInspectorTableViewController::setObjectValue(const QVariant& value, int column, int row)
{
    const auto page = inspector_->inspectedPage();
    const PLFilePtr clip = page ? page->fileAtIndex(row) : nullptr;
    // An edit counts only in the name column and with a real value; anything else leaves the clip
    // untouched.
    if (!clip || !value.isValid() || value.isNull() || column != NameColumn)
        return;
    clip->setFileName(value.toString());
}

void MediaPageInspectorTableViewController::refresh()
{
    if (model_)
        model_->reload();
}

// Makes the file inspector mirror the selected rows. It is cleared before the page and row checks,
// so an empty selection also empties it.
void MediaPageInspectorTableViewController::selectionDidChange(const QList<int>& rows)
{
    const auto inspector = fileInspector();
    if (!inspector)
        return;
    inspector->uninspectAll();
    const auto page = inspector_->inspectedPage();
    if (!page || rows.isEmpty())
        return;
    QList<int> sorted = rows;
    // Rows arrive in the selection model's order; sorting hands the clips over in table order.
    // Rows 7, 2, 4 are inspected as 2, 4, 7.
    std::sort(sorted.begin(), sorted.end());
    for (int row : sorted) {
        const PLFilePtr clip = page->fileAtIndex(row);
        // Empty slots are nothing to inspect.
        if (clip && !clip->isEmptyFile())
            inspector->inspectThisObjectToo(clip);
    }
}

// ============================================================ sync folder

std::pair<int, bool> MediaPageInspectorSyncFolderController::sortModeForIndex(int index)
{
    // Two neighbouring indexes share a mode and the even one is ascending: index 5, "Kind,
    // Descending", gives 5 / 2 = 2 and false.
    return {index / 2, index % 2 == 0};
}

int MediaPageInspectorSyncFolderController::indexForSortMode(int mode, bool ascending)
{
    // The inverse of sortModeForIndex: mode 2 descending gives 4 - 0 + 1 = 5, mode 2 ascending
    // gives 4 - 1 + 1 = 4. Change the two together.
    return 2 * mode - (ascending ? 1 : 0) + 1;
}

// Replaces the folder dialog for every instance; an empty chooser brings the dialog back.
void MediaPageInspectorSyncFolderController::setFolderChooser(FolderChooser chooser)
{
    folderChooser() = std::move(chooser);
}

MediaPageInspectorSyncFolderController::MediaPageInspectorSyncFolderController(MediaPageInspector* inspector)
    : inspector_(inspector)
{
}

MediaPageInspectorSyncFolderController::~MediaPageInspectorSyncFolderController() = default;

QWidget* MediaPageInspectorSyncFolderController::awakeFromNib(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* grid = new QGridLayout(panel);
    folderPathField_ = new QLineEdit(panel);
    autoAddButton_ = new QCheckBox(QStringLiteral("Add new files"), panel);
    autoDeleteButton_ = new QCheckBox(QStringLiteral("Remove vanished files"), panel);
    browseButton_ = new PLButton(panel);
    browseButton_->setTitle(QStringLiteral("Browse..."));
    refreshButton_ = new PLButton(panel);
    refreshButton_->setTitle(QStringLiteral("Refresh"));
    fileTypePopUpButton_ = new PLPopUpButton(panel);
    for (const auto& [title, tag] : kindItems())
        fileTypePopUpButton_->addItemWithTitle(title, tag);
    fileSortPopUpButton_ = new PLPopUpButton(panel);
    fileSortPopUpButton_->addItemsWithTitles(sortTitles());
    grid->addWidget(folderPathField_, 0, 0, 1, 2);
    grid->addWidget(browseButton_, 0, 2);
    grid->addWidget(autoAddButton_, 1, 0);
    grid->addWidget(autoDeleteButton_, 1, 1);
    grid->addWidget(refreshButton_, 1, 2);
    grid->addWidget(fileTypePopUpButton_, 2, 0);
    grid->addWidget(fileSortPopUpButton_, 2, 1);

    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{browseButton_, refreshButton_, fileTypePopUpButton_, fileSortPopUpButton_})
        c->setPreventClickInspect(true);
    // First selections are made before the actions are attached below, so building the panel
    // cannot write to a page.
    fileTypePopUpButton_->selectItemAtIndex(0, false);
    fileSortPopUpButton_->selectItemAtIndex(0, false);

    browseButton_->setAction(mbInspAction(inspector_, [this] { browseButtonUsed(); }));
    refreshButton_->setAction(mbInspAction(inspector_, [this] { refreshButtonUsed(); }));
    fileTypePopUpButton_->setAction(mbInspAction(inspector_, [this] { fileTypePopUpButtonUsed(); }));
    fileSortPopUpButton_->setAction(mbInspAction(inspector_, [this] { fileSortPopUpButtonUsed(); }));
    // The handlers hang on clicked, which setChecked does not emit, so refresh can set the boxes
    // from the page without writing back to it.
    QObject::connect(autoAddButton_.data(), &QCheckBox::clicked, panel, [this] { autoAddButtonUsed(); });
    QObject::connect(autoDeleteButton_.data(), &QCheckBox::clicked, panel, [this] { autoDeleteButtonUsed(); });
    QObject::connect(folderPathField_.data(), &QLineEdit::editingFinished, panel, [this] { folderPathFieldUsed(); });
    return panel;
}

void MediaPageInspectorSyncFolderController::setUIItemDescription(const QString& description)
{
    if (browseButton_)
        browseButton_->setUIItemDescription(description);
    if (refreshButton_)
        refreshButton_->setUIItemDescription(description);
    if (fileTypePopUpButton_)
        fileTypePopUpButton_->setUIItemDescription(QStringLiteral("%1 -> File Type").arg(description));
}

// Copies the page's settings into the controls. With no single page it returns early and the
// controls keep what they showed.
void MediaPageInspectorSyncFolderController::refresh()
{
    const auto page = inspector_->inspectedPage();
    if (!page)
        return;
    const PLFilePtr sync = page->syncFile();
    if (folderPathField_)
        folderPathField_->setText(sync ? sync->filePath() : QString());
    if (autoAddButton_)
        autoAddButton_->setChecked(page->autoLoadOnSyncFileChange());
    if (autoDeleteButton_)
        autoDeleteButton_->setChecked(page->autoDeleteOnSyncFileChange());
    if (fileTypePopUpButton_) {
        // Selecting by tag outputs, as the pop-up's own choice would.
        const qint64 tag = page->autoLoadFileType();
        // Finds the item by its tag, since the page knows nothing of positions: a page set to
        // PLFile::typeImage selects index 2, "Images".
        for (int i = 0; i < kindItems().size(); ++i)
            if (kindItems().at(i).second == tag)
                fileTypePopUpButton_->selectItemAtIndex(i, true);
    }
    // Has to follow the setChecked on the auto-add box, because the enabled states are read from
    // that box and not from the page.
    updateEnabledStates();
    if (fileSortPopUpButton_)
        fileSortPopUpButton_->selectItemAtIndex(indexForSortMode(int(page->sortMode()), page->sortDirection()), false);
}

// The folder settings can be edited only while auto-add is checked. Browse stays enabled because
// choosing a folder is another way to turn auto-add on, and Refresh because it also works with no
// single page.
void MediaPageInspectorSyncFolderController::updateEnabledStates()
{
    const bool on = autoAddButton_ && autoAddButton_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{autoDeleteButton_, fileTypePopUpButton_, folderPathField_, fileSortPopUpButton_})
        if (w)
            w->setEnabled(on);
    for (QWidget* w : std::initializer_list<QWidget*>{browseButton_, refreshButton_})
        if (w)
            w->setEnabled(true);
}

void MediaPageInspectorSyncFolderController::autoAddButtonUsed()
{
    const auto page = inspector_->inspectedPage();
    if (!page || !autoAddButton_)
        return;
    const bool on = autoAddButton_->isChecked();
    page->setAutoLoadOnSyncFileChange(on);
    // The page is refreshed only on switching on; switching off just stores the setting.
    if (on)
        page->refresh();
    updateEnabledStates();
}

void MediaPageInspectorSyncFolderController::autoDeleteButtonUsed()
{
    const auto page = inspector_->inspectedPage();
    if (!page || !autoDeleteButton_)
        return;
    const bool on = autoDeleteButton_->isChecked();
    page->setAutoDeleteOnSyncFileChange(on);
    if (on)
        page->refresh();
    updateEnabledStates();
}

void MediaPageInspectorSyncFolderController::folderPathFieldUsed()
{
    const auto page = inspector_->inspectedPage();
    if (!page || !folderPathField_)
        return;
    const QString path = folderPathField_->text();
    // An empty field clears the page's sync folder instead of looking up an empty path.
    page->setSyncFile(path.isEmpty() ? nullptr : PLFileManager::defaultManager()->fileAtPath(path));
}

void MediaPageInspectorSyncFolderController::doFolderBrowse()
{
    const auto page = inspector_->inspectedPage();
    if (!page)
        return;
    const QString message = QStringLiteral("Choose a sync folder for page %1").arg(page->fileName());
    const QString path = folderChooser() ? folderChooser()(message) : runFolderPanel(message);
    PLFilePtr node = path.isEmpty() ? nullptr : PLFileManager::defaultManager()->fileAtPath(path);
    if (node && !node->isDirectory()) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        // A chosen file stands for the folder it lies in: for "/a/b/c.mov" the last slash is at 4,
        // which gives "/a/b". A file directly under the root has its slash at 0 and gives no
        // folder.
        node = slash > 0 ? PLFileManager::defaultManager()->fileAtPath(path.left(slash)) : nullptr;
    }
    page->setSyncFile(node);
    // Turning it on here loads nothing yet: the page's next refresh does.
    if (node && !page->autoLoadOnSyncFileChange())
        page->setAutoLoadOnSyncFileChange(true);
    else if (!node)
        page->setAutoLoadOnSyncFileChange(false);
    // Reads everything back from the page, so the path field, the auto-add box and the enabled
    // states follow the new folder.
    refresh();
}

// Updates the inspected page, preparing it before its refresh. Without a single inspected page the
// button acts on all pages through the page controller, if there is one.
void MediaPageInspectorSyncFolderController::refreshButtonUsed()
{
    if (const auto page = inspector_->inspectedPage()) {
        page->prepareToUpdateContentsWithSyncFile();
        page->refresh();
        return;
    }
    if (const auto pages = PLPageController::defaultController())
        pages->forceUpdateAllPageContentsSync();
}

void MediaPageInspectorSyncFolderController::fileTypePopUpButtonUsed()
{
    const auto page = inspector_->inspectedPage();
    if (!page || !fileTypePopUpButton_)
        return;
    const qint64 index = fileTypePopUpButton_->indexOfSelectedItem();
    // Guards the lookup below: QList::at must not be given an index outside the list, such as a
    // negative one for no selection.
    if (index < 0 || index >= kindItems().size())
        return;
    page->setAutoLoadFileType(kindItems().at(int(index)).second);
    page->refresh();
}

void MediaPageInspectorSyncFolderController::fileSortPopUpButtonUsed()
{
    const auto page = inspector_->inspectedPage();
    if (!page || !fileSortPopUpButton_)
        return;
    const qint64 index = fileSortPopUpButton_->indexOfSelectedItem();
    if (index < 0 || index >= sortTitles().size())
        return;
    const auto [mode, ascending] = sortModeForIndex(int(index));
    // Mode and direction are both stored before the one refresh, so the page never refreshes with
    // a new mode and an old direction.
    page->setSortMode(mode);
    page->setSortDirection(ascending);
    page->refresh();
}

// ============================================================ inspector

std::shared_ptr<MediaPageInspector> MediaPageInspector::registerInstance()
{
    // The shared pointer is allocated and never freed, so the inspector is not destroyed during
    // static teardown at exit. Later calls return the same object; awakeFromNib does nothing once
    // the panel exists, but can still build it if the first call came before the QApplication.
    static const auto* instance = new std::shared_ptr<MediaPageInspector>(std::make_shared<MediaPageInspector>());
    (*instance)->awakeFromNib();
    InspectorChainManager::registerInspectorObject(*instance);
    // Registers the page class's uninspectAll under its class name, so callers can reach it
    // through the seam without including the class.
    ApplicationSeams::uninspectAll.set(QStringLiteral("PLMediaPage"), [] { PLMediaPage::uninspectAll(); });
    return *instance;
}

MediaPageInspector::MediaPageInspector() : InspectorObject(QStringLiteral("Page Inspector"))
{
    setWorkspaceInspector(true);
}

MediaPageInspector::~MediaPageInspector()
{
    // Widgets must not be deleted once the application object is gone, so the view is let go first
    // and the delete below gets null.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    // Deleted here in the body, while the controller members still exist, because the panel's
    // callbacks point into them.
    delete objectView();
}

void MediaPageInspector::awakeFromNib()
{
    // Makes repeated calls harmless and skips the panel where widgets cannot exist. The control
    // pointers then stay null, which is why the controllers test them before use.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    view->setTitle(QStringLiteral("Page Inspector"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    tabView_ = new PLNSTabView(view);
    tabView_->addTabViewItem(clipController_.awakeFromNib(tabView_), QStringLiteral("Clips"));
    tabView_->addTabViewItem(folderSyncController_.awakeFromNib(tabView_), QStringLiteral("Sync Folder"));
    // Attached after both tabs are added, so adding them cannot start a rebuild halfway through
    // construction.
    tabView_->setAction([this](PLNSTabView*) { tabViewElementChanged(); });
    column->addWidget(tabView_);
    setObjectView(view);
}

void MediaPageInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    // Reads the description back from the base class, so the tab view and the folder controls
    // build on the stored text.
    const QString d = this->description();
    if (tabView_)
        tabView_->setUIItemDescription(QStringLiteral("%1, Tab View").arg(d));
    folderSyncController_.setUIItemDescription(d);
}

void MediaPageInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (deleted() || !object)
        return;
    // Raised before the base call, so a refresh started from within that call already finds the
    // tabs stale.
    tablesNeedRefresh_.store(true);
    InspectorObject::inspectThisObject(object);
}

// Takes the same path as inspectThisObject, so both calls treat the object alike.
void MediaPageInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    inspectThisObject(object);
}

void MediaPageInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (deleted() || !object)
        return;
    tablesNeedRefresh_.store(true);
    InspectorObject::uninspectThisObject(object);
}

void MediaPageInspector::uninspectAll()
{
    if (deleted())
        return;
    tablesNeedRefresh_.store(true);
    InspectorObject::uninspectAll();
}

// The page the controllers work on. Two inspected pages, none, or a single object of another class
// all give null, which turns the edit handlers into no-ops.
std::shared_ptr<PLMediaPage> MediaPageInspector::inspectedPage() const
{
    const auto objects = inspectedObjects();
    return objects.size() == 1 ? std::dynamic_pointer_cast<PLMediaPage>(objects.constFirst()) : nullptr;
}

bool MediaPageInspector::refresh()
{
    if (deleted())
        return false;
    const bool result = InspectorObject::refresh();
    const auto objects = inspectedObjects();
    if (objects.isEmpty()) {
        // With nothing inspected the clip table reloads to zero rows. The flag is left as it is,
        // so a pending rebuild waits until something is inspected.
        clipController_.refresh();
        return result;
    }
    QStringList names;
    // The title joins the names of all inspected files, for example "Intro, Loops"; objects that
    // are not files are left out.
    for (const auto& object : objects)
        if (const auto file = std::dynamic_pointer_cast<PLFile>(object))
            names << file->fileName();
    title_ = names.join(QStringLiteral(", "));
    if (objectView())
        objectView()->setRightJustifiedTitle(title_);
    // The tabs are rebuilt only after the flag was raised, so an ordinary refresh updates the
    // title and leaves the controls alone.
    if (tablesNeedRefresh_.load())
        tabViewElementChanged();
    return result;
}

// Rebuilds both tabs whichever one is showing, then marks them current. It serves both the tab
// view's action and refresh.
void MediaPageInspector::tabViewElementChanged()
{
    clipController_.refresh();
    folderSyncController_.refresh();
    tablesNeedRefresh_.store(false);
}
