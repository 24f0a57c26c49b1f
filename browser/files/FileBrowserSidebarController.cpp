/*
 * Fills a list view with headed places and keeps its highlight in step with the file browser in
 * both directions. The rows live in locationsArray_ behind rowsLock_, and reloadTable turns a copy
 * of them into items whose flags say what can be selected or dropped on. A selection made in the
 * view goes through selectionDidChange to the browser, while updateSelectionToFilePath moves the
 * highlight without loading anything, because updatingSelection_ mutes the handler meanwhile.
 * Drops travel from the model to validateDrop and acceptDrop, which hand the paths to the
 * pasteboard code. setSidebarTV has to come before awakeFromNib, as there is no model to fill
 * until then.
 */
#include "browser/files/FileBrowserSidebarController.h"

#include "browser/files/FileBrowserBrowserController.h"
#include "browser/files/FileBrowserPasteboard.h"
#include "browser/files/FileBrowserSearchController.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/MainThread.h"
#include "platform/files/PLNativeFileName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QItemSelectionModel>
#include <QListView>
#include <QMimeData>

#include <limits>

namespace {

// Keys of the Row maps. They are built during static initialisation, so prepareStubsArray must not
// be called from another source file's static initialiser, where these strings may not exist yet.
const QString kTitle = QStringLiteral("title");
const QString kIsGroup = QStringLiteral("isGroup");
const QString kAcceptsDrop = QStringLiteral("acceptsDrop");
const QString kPath = QStringLiteral("path");
const QString kImage = QStringLiteral("image");

// Desktop icon names for the places' symbols.
QString desktopIconForSymbol(const QString& symbol)
{
    // Built on the first call and kept. A symbol that is not in the table gives a null string,
    // which imageNamed takes as "no icon", so a new place with a new symbol needs an entry here to
    // get a themed picture.
    static const QHash<QString, QString> names{
        {QStringLiteral("star.fill"), QStringLiteral("starred")},
        {QStringLiteral("externaldrive"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("house.fill"), QStringLiteral("user-home")},
        {QStringLiteral("clock"), QStringLiteral("document-open-recent")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("applications-graphics")},
        {QStringLiteral("cube.transparent"), QStringLiteral("applications-engineering")},
        {QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("network-wireless")},
        {QStringLiteral("paintpalette"), QStringLiteral("applications-graphics")},
        {QStringLiteral("square.grid.3x3.fill"), QStringLiteral("view-grid")},
        {QStringLiteral("doc.text"), QStringLiteral("text-x-generic")},
        {QStringLiteral("camera"), QStringLiteral("camera-video")},
        {QStringLiteral("arrow.left.arrow.right"), QStringLiteral("network-transmit-receive")},
        {QStringLiteral("network"), QStringLiteral("network-workgroup")},
        {QStringLiteral("display"), QStringLiteral("video-display")},
        {QStringLiteral("macwindow"), QStringLiteral("window-new")},
        {QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("view-list-details")},
        {QStringLiteral("puzzlepiece.fill"), QStringLiteral("preferences-plugin")},
    };
    return names.value(symbol);
}

FileBrowserSidebarController::Row header(const QString& title)
{
    // A header has no path or image key. Reading its path therefore gives an empty string, and the
    // methods below test isGroup before they use a row as a place.
    return {{kTitle, title}, {kIsGroup, true}, {kAcceptsDrop, false}};
}

FileBrowserSidebarController::Row place(const QString& title, const QString& path, bool acceptsDrop,
                                        const QString& symbol, const QString& appImage = QString())
{
    // The picture is resolved while the row is built, so a later change of icon theme does not
    // reach rows that already exist.
    return {{kTitle, title}, {kIsGroup, false}, {kAcceptsDrop, acceptsDrop}, {kPath, path},
            {kImage, FileBrowserSidebarController::imageNamed(appImage, symbol)}};
}

// The rows' model, whose drops go to the controller.
class SidebarModel : public QStandardItemModel {
public:
    // The model holds the controller weakly because the view owns the model and may outlive the
    // controller. Once the controller is gone every drop is refused.
    SidebarModel(std::weak_ptr<FileBrowserSidebarController> controller, QObject* parent)
        : QStandardItemModel(parent), controller_(std::move(controller))
    {
    }
    QStringList mimeTypes() const override { return FileBrowserPasteboard::acceptedDragTypes(); }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) const override
    {
        // Qt reports a drop on an item as a valid parent with row -1, and a drop between items as
        // an invalid parent with the row below the gap. On Favorites, at row 1, this passes (1,
        // true); between rows 1 and 2 it passes (2, false), which validateDrop refuses.
        const auto c = controller_.lock();
        return c && data && c->validateDrop(parent.isValid() ? parent.row() : row, row < 0 && parent.isValid());
    }
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) override
    {
        const auto c = controller_.lock();
        // The view gives one resolved action, while acceptDrop takes a set. A copy stays a copy; a
        // move or a link is passed on as both, which leaves the choice between the two to the
        // pasteboard code.
        const Qt::DropActions offered = action == Qt::CopyAction ? Qt::DropActions(Qt::CopyAction)
                                                                 : Qt::DropActions(Qt::MoveAction | Qt::LinkAction);
        return c && data && c->acceptDrop(data, parent.isValid() ? parent.row() : row, row < 0 && parent.isValid(), offered);
    }

private:
    std::weak_ptr<FileBrowserSidebarController> controller_;
};

} // namespace

std::shared_ptr<FileBrowserSidebarController> FileBrowserSidebarController::create()
{
    // The constructor is private, so std::make_shared cannot reach it. Ownership by a shared_ptr
    // is required: weak_from_this gives an empty pointer without it, and the callbacks and drops
    // would then do nothing.
    return std::shared_ptr<FileBrowserSidebarController>(new FileBrowserSidebarController());
}

FileBrowserSidebarController::FileBrowserSidebarController() : locationsArray_(prepareStubsArray()) {}

FileBrowserSidebarController::~FileBrowserSidebarController()
{
    std::lock_guard g(rowsLock_);
    locationsArray_.clear();
}

QImage FileBrowserSidebarController::imageNamed(const QString& applicationImage, const QString& symbolName)
{
    if (!applicationImage.isEmpty()) {
        // The name is used as given, extension included: "ISFGeneratorsIcon.png" looks for
        // ":/images/ISFGeneratorsIcon.png". A resource that is absent or cannot be decoded falls
        // through to the themed symbol.
        const QString path = QStringLiteral(":/images/%1").arg(applicationImage);
        if (QFile::exists(path)) {
            QImage image(path);
            if (!image.isNull())
                return image;
        }
    }
    const QString icon = desktopIconForSymbol(symbolName);
    // Icon themes and pixmaps need a QGuiApplication. In a process with only a QCoreApplication,
    // or with none yet, the row simply gets a null image, so the list of places can still be built
    // there.
    if (icon.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QImage();
    const QIcon themed = QIcon::fromTheme(icon);
    return themed.isNull() ? QImage() : themed.pixmap(QSize(32, 32)).toImage();
}

QList<FileBrowserSidebarController::Row> FileBrowserSidebarController::prepareStubsArray()
{
    const QByteArray homeBytes = qgetenv("HOME");   // QDir::homePath would lose bytes that are no UTF-8
    // An unset or empty HOME falls back to Qt's own answer. The slash is part of the stored path,
    // so "/home/user" becomes "/home/user/", and since rows are matched to paths by exact string
    // comparison the slash counts in updateSelectionToFilePath too.
    const QString home = (homeBytes.isEmpty() ? QDir::homePath() : PLNativeFileName::decode(homeBytes)) + QLatin1Char('/');
    return {
        header(QStringLiteral("General")),
        place(QStringLiteral("Favorites"), QStringLiteral("mirx:/Favorites"), true, QStringLiteral("star.fill")),
        header(QStringLiteral("Disk")),
        place(QStringLiteral("Volumes"), QStringLiteral("/Volumes"), false, QStringLiteral("externaldrive")),
        place(QStringLiteral("Home Directory"), home, false, QStringLiteral("house.fill")),
        place(QStringLiteral("Recent Files"), QStringLiteral("mirx:/Recent Files"), false, QStringLiteral("clock")),
        place(QStringLiteral("Recent Places"), QStringLiteral("mirx:/Recent Places"), false, QStringLiteral("folder.fill")),
        header(QStringLiteral("Installed")),
        place(QStringLiteral("ISF"), QStringLiteral("/ISFSources"), false, QStringLiteral("wand.and.stars"),
              QStringLiteral("ISFGeneratorsIcon.png")),
        place(QStringLiteral("Touch Designer"), QStringLiteral("/TouchDesignerSources"), false, QStringLiteral("cube.transparent")),
        place(QStringLiteral("Vuo"), QStringLiteral("/VuoSources"), false, QStringLiteral("dot.radiowaves.left.and.right")),
        place(QStringLiteral("Core Image"), QStringLiteral("/CISources"), false, QStringLiteral("paintpalette")),
        place(QStringLiteral("Quartz Composer"), QStringLiteral("/QCSources"), false, QStringLiteral("square.grid.3x3.fill")),
        place(QStringLiteral("Text"), QStringLiteral("/Text"), false, QStringLiteral("doc.text")),
        header(QStringLiteral("Video Streams")),
        place(QStringLiteral("A/V Capture"), FileBrowserSearchController::liveInputFolderPath(), false, QStringLiteral("camera")),
        place(QStringLiteral("Syphon"), QStringLiteral("/Syphon"), false, QStringLiteral("arrow.left.arrow.right")),
        place(QStringLiteral("NDI\u00AE"), QStringLiteral("/NDI\u00AE"), false, QStringLiteral("network"), QStringLiteral("NDIIcon")),
        place(QStringLiteral("Screen Capture"), QStringLiteral("/DisplayInputs"), false, QStringLiteral("display")),
        place(QStringLiteral("Window Capture"), QStringLiteral("/kWindowsInputs"), false, QStringLiteral("macwindow")),
        header(QStringLiteral("Internal Feeds")),
        place(QStringLiteral("Layers"), QStringLiteral("/Layers"), false, QStringLiteral("square.stack.3d.up.fill")),
        place(QStringLiteral("Plugins"), QStringLiteral("/Plugins"), false, QStringLiteral("puzzlepiece.fill")),
    };
}

QList<FileBrowserSidebarController::Row> FileBrowserSidebarController::locationsArray() const
{
    // Returns a copy taken under the lock. Callers check an index and read the row from the same
    // copy, so a concurrent setLocationsArray cannot shift rows between the two steps.
    std::lock_guard g(rowsLock_);
    return locationsArray_;
}

void FileBrowserSidebarController::setLocationsArray(const QList<Row>& rows)
{
    {
        // The lock must be released before reloadTable, which calls locationsArray() and takes the
        // same mutex. std::mutex is not recursive, so holding it across the call would deadlock.
        std::lock_guard g(rowsLock_);
        locationsArray_ = rows;
    }
    reloadTable();
}

void FileBrowserSidebarController::setSidebarTV(QListView* view)
{
    sidebarTV_ = view;
    if (!view)
        return;
    // The view is the model's parent, so both go together. The handlers below use the view as
    // their context object and are disconnected with it, and they capture the controller weakly so
    // that the view does not keep it alive.
    model_ = new SidebarModel(weak_from_this(), view);
    view->setModel(model_);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    std::weak_ptr<FileBrowserSidebarController> weak = weak_from_this();
    QObject::connect(view, &QAbstractItemView::pressed, view, [weak](const QModelIndex& index) {
        if (auto self = weak.lock())
            self->clickedRow_ = index.row();
    });
    // Connected after setModel on purpose: setModel gives the view a new selection model, and a
    // connection made to the earlier one would never fire for these rows.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view, [weak] {
        if (auto self = weak.lock())
            if (!self->updatingSelection_)
                self->selectionDidChange();
    });
}

void FileBrowserSidebarController::awakeFromNib()
{
    if (QListView* view = sidebarTV_.data()) {
        view->setAcceptDrops(true);
        view->setDropIndicatorShown(true);
        view->setDragDropMode(QAbstractItemView::DropOnly);
    }
    reloadTable();
}

void FileBrowserSidebarController::reloadTable()
{
    if (!model_)
        return;
    // The items are rebuilt from nothing, which also drops the view's selection. Model rows and
    // array rows have the same numbers, and the other methods rely on that when they use one index
    // for both.
    model_->clear();
    for (const Row& row : locationsArray()) {
        auto* item = new QStandardItem(row.value(kTitle).toString());
        const bool group = row.value(kIsGroup).toBool();
        // Starts from enabled alone instead of the item's default flags. A header is thus drawn
        // normally but cannot be selected, and a place that takes no drops is not offered as a
        // target.
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        if (!group)
            flags |= Qt::ItemIsSelectable;
        if (row.value(kAcceptsDrop).toBool())
            flags |= Qt::ItemIsDropEnabled;
        item->setFlags(flags);
        if (group) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        } else if (const QImage image = row.value(kImage).value<QImage>(); !image.isNull()) {
            item->setIcon(QIcon(QPixmap::fromImage(image)));
        }
        model_->appendRow(item);
    }
}

int FileBrowserSidebarController::selectedRow() const
{
    QListView* view = sidebarTV_.data();
    if (!view || !view->selectionModel())
        return -1;
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int FileBrowserSidebarController::currentRow() const
{
    // The selection wins; the last pressed row counts only when nothing is selected. With row 4
    // selected and row 8 pressed earlier the answer is 4, and after the selection is cleared it is
    // 8.
    const int selected = selectedRow();
    return selected >= 0 ? selected : clickedRow_;
}

bool FileBrowserSidebarController::shouldSelectRow(int row) const
{
    const QList<Row> rows = locationsArray();
    return row >= 0 && row < rows.size() && !rows.at(row).value(kIsGroup).toBool();
}

void FileBrowserSidebarController::selectRow(int row)
{
    QListView* view = sidebarTV_.data();
    if (!view || !model_ || !shouldSelectRow(row))
        return;
    // Set before the selection changes, since select() runs selectionDidChange at once and that
    // reads the current row. Selecting the row that is already selected emits no change, so its
    // place is not loaded a second time.
    clickedRow_ = row;
    view->selectionModel()->select(model_->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

void FileBrowserSidebarController::selectionDidChange()
{
    const int row = currentRow();
    const QList<Row> rows = locationsArray();
    // The row may come from clickedRow_, which a press on a header also sets, so the range and the
    // group flag are checked here as well as in the item flags.
    if (row < 0 || row >= rows.size() || rows.at(row).value(kIsGroup).toBool())
        return;
    const QString path = rows.at(row).value(kPath).toString();
    if (!path.isEmpty())
        if (auto browser = browserController_.lock())
            browser->loadFileWithPath(path);
}

void FileBrowserSidebarController::updateSelectionToFilePath(const QString& path)
{
    if (!isMainThread()) {
        std::weak_ptr<FileBrowserSidebarController> weak = weak_from_this();
        // The view may be touched on the main thread only. The path is captured by value and the
        // controller weakly, so a call that arrives after the controller is gone does nothing.
        runOnMain([weak, path] {
            if (auto self = weak.lock())
                self->updateSelectionToFilePath(path);
        });
        return;
    }
    QListView* view = sidebarTV_.data();
    if (!view || !view->selectionModel() || !model_)
        return;
    // Raised before any change to the selection and lowered again on each return below. A path
    // left without lowering it would make the sidebar deaf to all later clicks.
    updatingSelection_ = true;
    // Null means that no place is shown; an empty but non-null path goes on to the search below
    // and matches no place with a path.
    if (path.isNull()) {
        view->selectionModel()->clearSelection();
        updatingSelection_ = false;
        return;
    }
    const QList<Row> rows = locationsArray();
    const int current = currentRow();
    // The current place already has this path, so the selection and clickedRow_ stay as they are.
    if (current >= 0 && current < rows.size() && rows.at(current).value(kPath).toString() == path) {
        updatingSelection_ = false;
        return;
    }
    int match = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (!rows.at(i).value(kIsGroup).toBool() && rows.at(i).value(kPath).toString() == path) {
            // The first match wins, so of two places with the same path only the upper one would
            // be highlighted.
            match = i;
            break;
        }
    if (match >= 0)
        view->selectionModel()->select(model_->index(match, 0), QItemSelectionModel::ClearAndSelect);
    else
        view->selectionModel()->clearSelection();
    // Forgets the last press. Otherwise currentRow would still name the old place after the
    // browser has moved to a path that no row has, and the next comparison would be made against
    // it.
    clickedRow_ = -1;
    updatingSelection_ = false;
}

bool FileBrowserSidebarController::validateDrop(int row, bool onRow) const
{
    const QList<Row> rows = locationsArray();
    // Only a drop right on a row counts. The places have a fixed order, so a gap between two rows
    // has no meaning as a target.
    return onRow && row >= 0 && row < rows.size() && rows.at(row).value(kAcceptsDrop).toBool();
}

bool FileBrowserSidebarController::acceptDrop(const QMimeData* data, int row, bool onRow, Qt::DropActions sourceActions)
{
    if (!validateDrop(row, onRow))
        return false;
    const QString path = locationsArray().at(row).value(kPath).toString();
    if (path.isEmpty())
        return false;
    // The place is looked up at the moment of the drop, so the row stores just a path and keeps no
    // library node alive.
    const PLFilePtr target = PLFileManager::defaultManager()->fileAtPath(path);
    if (!target)
        return false;
    // The largest qint64 stands where the file table passes the row of the gap, because a drop on
    // a sidebar place names no position among the files inside it.
    return FileBrowserPasteboard::dropPathsOnFile(target, FileBrowserPasteboard::pathsFromMimeData(data),
                                                  std::numeric_limits<qint64>::max(), sourceActions);
}
