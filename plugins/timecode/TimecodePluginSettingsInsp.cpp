/*
 * Builds the Timecode settings pane with its Source, Outputs and References tabs and carries out
 * their commands on the engine behind the first inspected entry. Each command looks that engine up
 * through _inspectedPlugin, changes it, then reloads the table concerned with the selection put
 * back. Finding LTC start times runs on the analyzer's queue and posts progress and results to the
 * main thread. Posted blocks hold a weak copy of alive_ and, for a run, its analyzer, so late ones
 * drop out once the inspector is torn down or the run is over. sharedInsp makes the object first
 * and builds its pane afterwards.
 */
#include "plugins/timecode/TimecodePluginSettingsInsp.h"

#include "app/services/ModalVisibility.h"
#include "app/services/PLBackgroundNotice.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/timecode/TimecodeLTCNotice.h"
#include "plugins/timecode/TimecodePluginSettingsEntry.h"
#include "plugins/timecode/TimecodePluginReceiverUICtrlr.h"
#include "plugins/timecode/TimecodePluginRefTimeTVCtrlr.h"
#include "plugins/timecode/TimecodePluginSenderCellView.h"
#include "plugins/timecode/TimecodeRefTimesPasteboard.h"
#include "plugins/timecode/models/PLLTCFileAnalyzer.h"
#include "plugins/timecode/models/PLLTCFileReport.h"
#include "plugins/timecode/models/TimecodeEngine.h"
#include "plugins/timecode/models/TimecodePluginReceiver.h"
#include "plugins/timecode/models/TimecodePluginRefTime.h"
#include "plugins/timecode/models/TimecodePluginSender.h"
#include "plugins/timecode/models/TimecodePluginSettings.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/ViewAdditions.h"
#include "ui/controls/views/PLNSSearchField.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/windows/BottomBarPlusMinus.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <mutex>

namespace {

const QString kCSVLocationKey = QStringLiteral("lastTimecodeRefTimesCSVLocation");
const QString kLTCLocationKey = QStringLiteral("lastTimecodeRefTimesLTCLocation");

// A stored folder that has since been removed or unmounted fails isDir, so the dialog opens in
// Documents instead of at a dead path.
QString rememberedFolder(const QString& key)
{
    const QString stored = UserDefaults::standardUserDefaults().stringForKey(key);
    return !stored.isEmpty() && QFileInfo(stored).isDir() ? stored : QDir::homePath() + QStringLiteral("/Documents");
}

void rememberFolder(const QString& key, const QString& folder)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(folder, key);
    defaults.synchronize();
}

// Names starting with "._" are the side files macOS writes on foreign volumes; they carry the
// audio file's extension but no sound. The type's ancestors are tested too, so a format registered
// under another top-level name still counts when it derives from an audio type.
bool isAudioFile(const QFileInfo& info)
{
    if (!info.isFile() || info.fileName().startsWith(QStringLiteral("._")))
        return false;
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(info);
    const QStringList parents = type.allAncestors();
    return type.name().startsWith(QStringLiteral("audio/"))
           || std::any_of(parents.cbegin(), parents.cend(), [](const QString& p) { return p.startsWith(QStringLiteral("audio/")); });
}

// File-manager order: case ignored, runs of digits compared as numbers ("a9" before "a10").
bool naturalLess(const QString& a, const QString& b)
{
    // Both strings are walked in step, one character or one whole digit run at a time. For "a9"
    // and "a10" the letters match, then the runs "9" and "10" differ in length, 1 against 2, so
    // "a9" comes first.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Leading zeros aside, the longer run is the larger number.
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            // The last digit is kept even when it is zero, so "000" becomes "0" and not an empty
            // run. "007" and "7" then compare as equal and the walk goes on behind both.
            while (x.size() > 1 && x.front() == QLatin1Char('0'))
                x = x.mid(1);
            while (y.size() > 1 && y.front() == QLatin1Char('0'))
                y = y.mid(1);
            // Comparing lengths and then characters avoids converting to an integer, so a run of
            // digits of any length cannot overflow.
            if (x.size() != y.size())
                return x.size() < y.size();
            if (const int c = x.compare(y); c != 0)
                return c < 0;
            i = ei, j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i, ++j;
    }
    // One string has run out here, so the one with less left over sorts first: "take" before "take
    // 2". Equal remainders give false both ways, as std::sort needs.
    return a.size() - i < b.size() - j;
}

// Qt's own file dialog that takes folders as well as files: "Add" (or Return) with folders or
// files chosen takes them as they are, where the plain dialog would open a folder instead.
class FilesAndFoldersDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    void accept() override
    {
        // Going straight to QDialog::accept skips QFileDialog's own handling, which would step
        // into a chosen folder. If one of the names does not exist, the normal handling runs and
        // deals with it.
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && std::all_of(chosen.cbegin(), chosen.cend(), [](const QString& p) { return QFileInfo::exists(p); })) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

// A press anywhere in an output's cell selects its row; the pop-up pressed still gets it.
class RowSelectingFilter : public QObject {
public:
    // The row number is fixed when the filter is made. That holds because _reloadSenders makes new
    // cells, with new filters, whenever the count or order of the outputs changes.
    RowSelectingFilter(PLNSTableView* table, int row, QObject* parent) : QObject(parent), table_(table), row_(row) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && table_)
            table_->selectRow(row_);
        // Returning false lets the press travel on to the control under the mouse after the row
        // has been selected.
        return false;
    }

private:
    QPointer<PLNSTableView> table_;
    int row_;
};

// The output table's rows: one per output, each shown by its cell.
class TimecodeSenderTableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rows = 0;
    // A reset makes the view drop the widgets set on its indexes, so whoever calls this has to set
    // a cell on each row again.
    void reload(int count)
    {
        beginResetModel();
        rows = count;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant headerData(int, Qt::Orientation o, int role) const override
    {
        return o == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(QStringLiteral("Outputs")) : QVariant();
    }
    // Each row is covered by its cell widget, so the model has no text of its own to give.
    QVariant data(const QModelIndex&, int) const override { return {}; }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
};

// ---------------------------------------------------------------- life

TimecodePluginSettingsInsp::TimecodePluginSettingsInsp() : InspectorObject(QString::fromLatin1(kInspName))
{
    setWorkspaceInspector(true);
}

TimecodePluginSettingsInsp::~TimecodePluginSettingsInsp()
{
    // The class-wide one dies at process exit, after the application: its pane is left alone.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();   // owned here until a window adopts it
}

// Returns the existing inspector, or makes it when `make` is true and a widget application is
// running; otherwise the result is null, so callers that pass false must test it.
std::shared_ptr<TimecodePluginSettingsInsp> TimecodePluginSettingsInsp::sharedInsp(bool make)
{
    static auto* held = new std::shared_ptr<TimecodePluginSettingsInsp>();
    static auto* guard = new std::mutex;
    std::shared_ptr<TimecodePluginSettingsInsp> made;
    {
        std::lock_guard lock(*guard);
        if (*held || !make || !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return *held;
        *held = std::make_shared<TimecodePluginSettingsInsp>();
        made = *held;
    }
    // The pane is built after the lock is released. Were the lock held while waiting for the main
    // thread, a main thread that was itself waiting in sharedInsp would never get to run the
    // block.
    runOnMainSync([made] { made->awakeFromNib(); });
    InspectorChainManager::registerInspectorObject(made);
    return made;
}

// May be called more than once: the destructor calls it again, and the test at the top ends the
// second pass.
void TimecodePluginSettingsInsp::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The worker holds its own reference to the analyzer, so dropping ours would not stop it; the
    // flag has to be set before the pointer is let go.
    if (ltcAnalyzer_)
        ltcAnalyzer_->setCancelled(true);
    ltcAnalyzer_.reset();
    _hideLTCProgress();
    if (rxrCtrlr_)
        rxrCtrlr_->prepareToBeDeleted();
    // From here on the weak copies held by menu handlers and posted blocks fail to lock, and those
    // blocks return before they touch this object.
    alive_.reset();
    InspectorObject::prepareToBeDeleted();
}

// The object name given here is the key validateMenuItems uses to find the action, so a rename has
// to be made in both places. The menu is the connection's context, so the handler goes when the
// menu does.
QAction* TimecodePluginSettingsInsp::addMenuAction(const char* name, const QString& title, void (TimecodePluginSettingsInsp::*fn)())
{
    QAction* a = refTimesMenu_->addAction(title);
    a->setObjectName(QString::fromLatin1(name));
    const std::weak_ptr<bool> alive = alive_;
    QObject::connect(a, &QAction::triggered, refTimesMenu_, [this, alive, fn] {
        if (alive.lock() && !deleted())
            (this->*fn)();
    });
    return a;
}

void TimecodePluginSettingsInsp::awakeFromNib()
{
    // A second call finds the view already there and leaves it alone; without a widget application
    // no widgets may be made at all.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const auto self = std::dynamic_pointer_cast<BottomBarDelegateProtocol>(sharedInspector());
    auto* view = new InspObjectView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    tabView_ = new PLNSTabView(view);
    tabView_->setObjectName(QStringLiteral("timecodeSettingsTabView"));
    tabView_->setPreventClickInspect(true);

    // Source
    rxrCtrlr_ = std::make_unique<TimecodePluginReceiverUICtrlr>();
    {
        auto* page = new QWidget;
        auto* l = new QVBoxLayout(page);
        l->addWidget(rxrCtrlr_->awakeFromNib(page));
        l->addStretch(1);
        tabView_->addTabViewItem(page, QStringLiteral("Source"));
    }
    // Outputs
    {
        auto* page = new QWidget;
        auto* l = new QVBoxLayout(page);
        l->setSpacing(0);
        senderTV_ = new PLNSTableView(page);
        senderTV_->setObjectName(QStringLiteral("senderTV"));
        senderModel_ = new TimecodeSenderTableModel(senderTV_);
        senderTV_->setModel(senderModel_);
        senderTV_->setSelectionMode(QAbstractItemView::SingleSelection);
        senderTV_->setCustomRowHeight(TimecodePluginSenderCellView::kRowHeight);
        senderTV_->verticalHeader()->setDefaultSectionSize(TimecodePluginSenderCellView::kRowHeight);
        senderTV_->horizontalHeader()->setStretchLastSection(true);
        // Room for three outputs before the table scrolls: 3 * 52 = 156 points.
        senderTV_->setMinimumHeight(3 * TimecodePluginSenderCellView::kRowHeight);
        senderBottomBar_ = new BottomBarPlusMinus(page);
        senderBottomBar_->setObjectName(QStringLiteral("senderBottomBar"));
        senderBottomBar_->setFixedHeight(20);
        senderBottomBar_->setDelegate(self);
        l->addWidget(senderTV_, 1);
        l->addWidget(senderBottomBar_);
        tabView_->addTabViewItem(page, QStringLiteral("Outputs"));
    }
    // References
    refTimesTVCtrlr_ = std::make_unique<TimecodePluginRefTimeTVCtrlr>([this] { return _inspectedPlugin(); });
    {
        auto* page = new QWidget;
        auto* l = new QVBoxLayout(page);
        l->setSpacing(0);
        refTimesTVCtrlr_->awakeFromNib(page);
        auto* top = new QHBoxLayout;
        top->addWidget(refTimesTVCtrlr_->filterField, 1);
        refTimesMenuButton_ = new QToolButton(page);
        refTimesMenuButton_->setObjectName(QStringLiteral("refTimesMenuButton"));
        refTimesMenuButton_->setText(QStringLiteral("References"));
        refTimesMenuButton_->setPopupMode(QToolButton::InstantPopup);
        refTimesMenu_ = new QMenu(refTimesMenuButton_);
        refTimesMenu_->setObjectName(QStringLiteral("refTimesMenu"));
        refTimesMenuButton_->setMenu(refTimesMenu_);
        top->addWidget(refTimesMenuButton_);
        l->addLayout(top);
        l->addWidget(refTimesTVCtrlr_->refTimesTV, 1);
        refTimesBottomBar_ = new BottomBarPlusMinus(page);
        refTimesBottomBar_->setObjectName(QStringLiteral("refTimesBottomBar"));
        refTimesBottomBar_->setFixedHeight(20);
        refTimesBottomBar_->setDelegate(self);
        l->addWidget(refTimesBottomBar_);
        tabView_->addTabViewItem(page, QStringLiteral("References"));

        addMenuAction("exportRefTimesCSV", QStringLiteral("Export CSV..."), &TimecodePluginSettingsInsp::exportRefTimesCSVUsed);
        addMenuAction("importRefTimesCSV", QStringLiteral("Import CSV..."), &TimecodePluginSettingsInsp::importRefTimesCSVUsed);
        addMenuAction("addRefTimesFromLTCFiles", QStringLiteral("Add References from LTC Audio Files..."),
                      &TimecodePluginSettingsInsp::addRefTimesFromLTCFilesUsed);
        refTimesMenu_->addSeparator();
        addMenuAction("copySelectedRefTimes", QStringLiteral("Copy Selected"), &TimecodePluginSettingsInsp::copySelectedRefTimesUsed);
        addMenuAction("copyAllRefTimes", QStringLiteral("Copy All"), &TimecodePluginSettingsInsp::copyAllRefTimesUsed);
        addMenuAction("pasteRefTimes", QStringLiteral("Paste"), &TimecodePluginSettingsInsp::pasteRefTimesUsed);
        addMenuAction("deleteSelectedRefTimes", QStringLiteral("Delete Selected"), &TimecodePluginSettingsInsp::deleteSelectedRefTimesUsed);
        refTimesMenu_->addSeparator();
        // Qt flips a checkable action by itself on a click. The mark is set again from the engine
        // each time the menu is about to show, so the engine's value is the one that counts.
        addMenuAction("sortRefTimesByTime", QStringLiteral("Sort by Time"), &TimecodePluginSettingsInsp::sortRefTimesByTimeUsed)->setCheckable(true);
        addMenuAction("clearAllRefTimes", QStringLiteral("Clear All..."), &TimecodePluginSettingsInsp::clearAllRefTimesUsed);
        const std::weak_ptr<bool> alive = alive_;
        // The items are brought up to date just before the menu opens, so changes to the list, the
        // selection or the clipboard need not be tracked in between.
        QObject::connect(refTimesMenu_, &QMenu::aboutToShow, refTimesMenu_, [this, alive] {
            if (alive.lock())
                validateMenuItems();
        });
        // The table's own keys for the same actions.
        const auto shortcut = [&](const QKeySequence& keys, void (TimecodePluginSettingsInsp::*fn)()) {
            auto* s = new QShortcut(keys, refTimesTVCtrlr_->refTimesTV);
            // Fires only while the table itself has the focus. In the filter field or an open cell
            // editor, Copy, Paste and Delete therefore keep their meaning for text.
            s->setContext(Qt::WidgetShortcut);
            QObject::connect(s, &QShortcut::activated, s, [this, alive, fn] {
                if (!alive.lock() || deleted())
                    return;
                // This updates the menu's state but does not decide whether the command runs; the
                // called method makes its own checks for an engine, a selection or usable
                // clipboard data.
                validateMenuItems();
                (this->*fn)();
            });
        };
        shortcut(QKeySequence::Copy, &TimecodePluginSettingsInsp::copySelectedRefTimesUsed);
        shortcut(QKeySequence::Paste, &TimecodePluginSettingsInsp::pasteRefTimesUsed);
        shortcut(QKeySequence::Delete, &TimecodePluginSettingsInsp::deleteSelectedRefTimesUsed);
    }
    column->addWidget(tabView_, 1);
    loadTemplateView_ = new PLPluginInspectorLoadTemplateView(view);
    loadTemplateView_->setClassName(QStringLiteral("TimecodePlugin"));
    column->addWidget(loadTemplateView_);
    view->setMinimumSize(460, 420);
    view->adjustSize();
    setObjectView(view);
}

// ---------------------------------------------------------------- inspection

std::shared_ptr<TimecodeEngine> TimecodePluginSettingsInsp::_inspectedPlugin() const
{
    const auto entry = std::dynamic_pointer_cast<TimecodePluginSettingsEntry>(firstInspectedObject());
    const auto p = entry && entry->settings() ? entry->settings()->plugin() : nullptr;
    return p && !p->isDeleted() ? p : nullptr;
}

// Only marks the pane as stale; the tables are rebuilt later in refresh, so several changes in a
// row need not each reload them.
void TimecodePluginSettingsInsp::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    InspectorObject::_objectInspectedChanged(object, inspected);
    setNeedsRefresh(true);
}

// The result is the base class's alone: reloading outputs or references here does not make it
// true. With no engine to show, the tabs keep what they had.
bool TimecodePluginSettingsInsp::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto p = _inspectedPlugin();
    if (!p)
        return changed;
    if (InspObjectView* view = objectView())
        view->setRightJustifiedTitle(QStringLiteral("(%1)").arg(p->pluginName()));
    if (rxrCtrlr_)
        if (const auto r = p->rxr())
            rxrCtrlr_->refreshWithRxr(r);
    _reloadSenders();
    if (refTimesTVCtrlr_) {
        // The selection is kept as reference time objects and not as row numbers, so it lands on
        // the same entries even if the reload puts them in another order.
        const auto selected = refTimesTVCtrlr_->selectedRefTimes();
        refTimesTVCtrlr_->reloadData();
        refTimesTVCtrlr_->selectRefTimes(selected);
    }
    return changed;
}

// Brings the output table in line with the engine in two steps: the cells are rebuilt only if the
// list differs, then every cell is refreshed. Without an engine the list is empty and the table is
// cleared.
void TimecodePluginSettingsInsp::_reloadSenders()
{
    if (!senderTV_ || !senderModel_)
        return;
    const auto p = _inspectedPlugin();
    const auto senders = p ? p->senders() : QList<std::shared_ptr<TimecodePluginSender>>();
    const auto r = p ? p->rxr() : nullptr;
    // The display rate belongs to the receiver; 30 stands in when there is none.
    const double displayFPS = r ? r->displayFPS() : 30;
    // Cells that show their output already stay (a refresh while a pop-up is open keeps it).
    bool same = senderModel_->rows == senders.size();
    // Compares row by row and stops at the first difference. With cells for A and B and outputs A
    // and C, row 1 fails and all cells are made anew, including the one for A.
    for (int i = 0; same && i < senders.size(); ++i) {
        auto* cell = dynamic_cast<TimecodePluginSenderCellView*>(senderTV_->indexWidget(senderModel_->index(i, 0)));
        same = cell && cell->sender() == senders[i];
    }
    if (!same) {
        senderModel_->reload(int(senders.size()));
        for (int i = 0; i < senders.size(); ++i) {
            auto* cell = new TimecodePluginSenderCellView;
            senderTV_->setIndexWidget(senderModel_->index(i, 0), cell);
            auto* selects = new RowSelectingFilter(senderTV_, i, cell);
            cell->installEventFilter(selects);
            // An event filter sees only the events of the object it is installed on, so each child
            // needs it as well as the cell. The filter is the cell's child and goes with it.
            for (QWidget* child : cell->findChildren<QWidget*>())
                child->installEventFilter(selects);
        }
    }
    // Kept cells are refreshed as well as new ones, so a changed display rate or output setting
    // reaches them without a rebuild.
    for (int i = 0; i < senders.size(); ++i)
        if (auto* cell = dynamic_cast<TimecodePluginSenderCellView*>(senderTV_->indexWidget(senderModel_->index(i, 0))))
            cell->refreshWithSender(senders[i], displayFPS);
}

// ---------------------------------------------------------------- bottom bars

void TimecodePluginSettingsInsp::barPlusSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite)
{
    const auto p = _inspectedPlugin();
    if (!p || deleted() || sprite.lastActionType() != 1)
        return;
    if (bar == senderBottomBar_) {
        p->createSender();
        _reloadSenders();
    } else if (bar == refTimesBottomBar_ && refTimesTVCtrlr_) {
        // The filter is cleared before the reload because the new entry may not match it; its row
        // would then be hidden and could be neither selected nor scrolled to.
        refTimesTVCtrlr_->clearFilter();
        const auto made = p->createRefTime();
        refTimesTVCtrlr_->reloadData();
        refTimesTVCtrlr_->selectRefTimes({made});
        refTimesTVCtrlr_->scrollToRefTime(made);
    }
}

void TimecodePluginSettingsInsp::barMinusSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite)
{
    const auto p = _inspectedPlugin();
    if (!p || deleted() || sprite.lastActionType() != 1)
        return;
    if (bar == senderBottomBar_ && senderTV_) {
        const auto rows = senderTV_->selectionModel() ? senderTV_->selectionModel()->selectedRows() : QModelIndexList();
        if (rows.isEmpty())
            return;
        // The row number serves directly as the index into the engine's outputs, which holds
        // because _reloadSenders lays out the rows in the order of senders().
        p->deleteSenderAtIndex(rows.first().row());
        _reloadSenders();
    } else if (bar == refTimesBottomBar_) {
        _deleteSelectedRefTimesAfterCommit();
    }
}

// ---------------------------------------------------------------- the references menu

void TimecodePluginSettingsInsp::validateMenuItems()
{
    if (!refTimesMenu_)
        return;
    const auto p = _inspectedPlugin();
    const qsizetype count = p ? p->refTimes().size() : 0;
    const bool selection = p && refTimesTVCtrlr_ && !refTimesTVCtrlr_->selectedRefTimes().isEmpty();
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    for (QAction* a : refTimesMenu_->actions()) {
        const QString n = a->objectName();
        if (n == QLatin1String("sortRefTimesByTime")) {
            a->setEnabled(bool(p));
            a->setChecked(p && p->sortRefTimesByTime());
        } else if (n == QLatin1String("addRefTimesFromLTCFiles")) {
            // One analysis runs at a time, so the command stays off until the current one has
            // finished or wound down after a cancel.
            a->setEnabled(p && !analysisRunning());
        } else if (n == QLatin1String("exportRefTimesCSV") || n == QLatin1String("clearAllRefTimes") || n == QLatin1String("copyAllRefTimes")) {
            a->setEnabled(count > 0);
        } else if (n == QLatin1String("copySelectedRefTimes") || n == QLatin1String("deleteSelectedRefTimes")) {
            a->setEnabled(selection);
        } else if (n == QLatin1String("pasteRefTimes")) {
            // Only the presence of the format is tested here; the entries themselves are read when
            // the paste is carried out.
            a->setEnabled(p && clip && clip->hasFormat(QString::fromLatin1(TimecodeRefTimesPasteboard::kType)));
        }
    }
}

void TimecodePluginSettingsInsp::sortRefTimesByTimeUsed()
{
    const auto p = _inspectedPlugin();
    if (!p || !refTimesTVCtrlr_)
        return;
    // An open cell edit is ended before the order changes, since its row may move.
    refTimesTVCtrlr_->endEditing();
    const auto selected = refTimesTVCtrlr_->selectedRefTimes();
    p->setSortRefTimesByTime(!p->sortRefTimesByTime());
    refTimesTVCtrlr_->reloadData();
    refTimesTVCtrlr_->selectRefTimes(selected);
}

// Builds the text in two parts. For 3 entries with some hidden it reads "Delete all 3 reference
// times? This includes the ones the filter hides. This can't be undone." For 1 entry the singular
// form is used, and for 0 or less the result is empty.
QString TimecodePluginSettingsInsp::clearAllQuestion(qsizetype count, bool someHidden)
{
    if (count <= 0)
        return {};
    const QString question = count == 1 ? QStringLiteral("Delete the 1 reference time?")
                                        : QStringLiteral("Delete all %1 reference times?").arg(count);
    return QStringLiteral("%1%2 This can't be undone.")
        .arg(question, someHidden ? QStringLiteral(" This includes the ones the filter hides.") : QString());
}

void TimecodePluginSettingsInsp::clearAllRefTimesUsed()
{
    const auto p = _inspectedPlugin();
    const qsizetype n = p ? p->refTimes().size() : 0;
    if (!p || n <= 0 || PLWillFullscreenHideAModal() || !refTimesTVCtrlr_)
        return;
    // A filter that happens to match every entry hides nothing, so the extra sentence needs both
    // an active filter and fewer rows than entries.
    const bool hidden = refTimesTVCtrlr_->isFiltering() && refTimesTVCtrlr_->numberOfRows() < n;
    if (PLRunAlertPanel(QStringLiteral("Clear All References"), clearAllQuestion(n, hidden), QStringLiteral("Clear All"),
                        QStringLiteral("Cancel"))
        != 1000)
        return;
    refTimesTVCtrlr_->endEditing();
    // The engine held since before the question is the one cleared, even if the inspection moved
    // to another plugin while the panel was open.
    p->deleteAllRefTimes();
    refTimesTVCtrlr_->reloadData();
}

void TimecodePluginSettingsInsp::deleteSelectedRefTimesUsed()
{
    _deleteSelectedRefTimesAfterCommit();
}

// Shared by the minus button, the menu and the Delete key. The engine and the selection are read
// inside the posted block and not before it, since either may have changed by the time it runs.
void TimecodePluginSettingsInsp::_deleteSelectedRefTimesAfterCommit()
{
    if (!_inspectedPlugin())
        return;
    const std::weak_ptr<bool> alive = alive_;
    // After a cell edit being committed has landed.
    runOnMain([this, alive] {
        const auto p = alive.lock() && !deleted() ? _inspectedPlugin() : nullptr;
        if (!p || !refTimesTVCtrlr_)
            return;
        const auto selected = refTimesTVCtrlr_->selectedRefTimes();
        if (selected.isEmpty())
            return;
        refTimesTVCtrlr_->endEditing();
        p->deleteRefTimes(selected);
        refTimesTVCtrlr_->reloadData();
        refTimesTVCtrlr_->selectRefTimes({});
    });
}

// Wraps a change to the list: end the edit, note the selection, run `adding`, reload, select
// again. The filter is cleared only if `adding` reports that something was added, so that new rows
// are visible; an import that brings nothing leaves it in place. An empty function just reloads.
void TimecodePluginSettingsInsp::_reloadRefTimesTable(const std::function<bool()>& adding)
{
    if (!refTimesTVCtrlr_)
        return;
    refTimesTVCtrlr_->endEditing();
    const auto selected = refTimesTVCtrlr_->selectedRefTimes();
    if (adding && adding())
        refTimesTVCtrlr_->clearFilter();
    refTimesTVCtrlr_->reloadData();
    refTimesTVCtrlr_->selectRefTimes(selected);
}

// ---------------------------------------------------------------- CSV

void TimecodePluginSettingsInsp::exportRefTimesCSVUsed()
{
    const auto p = _inspectedPlugin();
    if (!p || !objectView())
        return;
    auto* panel = new QFileDialog(objectView(), QStringLiteral("Export reference times to file:"), rememberedFolder(kCSVLocationKey),
                                  QStringLiteral("CSV (*.csv)"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setDefaultSuffix(QStringLiteral("csv"));
    panel->setLabelText(QFileDialog::LookIn, QStringLiteral("Choose the export destination directory and file name"));
    // A plugin named "Stage" is offered "Stage Reference Times.csv"; one without a name gets
    // "Timecode Reference Times.csv".
    const QString name = p->pluginName().isEmpty() ? QStringLiteral("Timecode") : p->pluginName();
    panel->selectFile(QStringLiteral("%1 Reference Times.csv").arg(name));
    // The open dialog does not keep the engine alive. The export writes the plugin it was opened
    // for, whatever is inspected by then, and writes nothing if that plugin is gone.
    const std::weak_ptr<TimecodeEngine> weak = p;
    beginModalSheetWithCompletionHandler(panel, [panel, weak](int response) {
        const auto plugin = weak.lock();
        const QStringList files = panel->selectedFiles();
        if (response != 1 || !plugin || files.isEmpty())
            return;
        rememberFolder(kCSVLocationKey, QFileInfo(files.first()).absolutePath());
        // A file that could not be written is said, not passed over.
        if (!plugin->writeRefTimesToCSVFileAtPath(files.first()) && !PLWillFullscreenHideAModal())
            PLRunAlertPanel(QStringLiteral("Export Reference Times"),
                            QStringLiteral("Could not write the reference times to %1.").arg(files.first()));
    });
}

void TimecodePluginSettingsInsp::importRefTimesCSVUsed()
{
    if (!_inspectedPlugin() || !objectView())
        return;
    auto* panel = new QFileDialog(objectView(), QStringLiteral("Import reference times from file:"), rememberedFolder(kCSVLocationKey),
                                  QStringLiteral("CSV (*.csv)"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setLabelText(QFileDialog::LookIn, QStringLiteral("Choose the reference times CSV to import (its rows are added to the list)"));
    const std::weak_ptr<bool> alive = alive_;
    beginModalSheetWithCompletionHandler(panel, [this, alive, panel](int response) {
        const QStringList files = panel->selectedFiles();
        if (response != 1 || !alive.lock() || deleted() || files.isEmpty())
            return;
        rememberFolder(kCSVLocationKey, QFileInfo(files.first()).absolutePath());
        // Unlike the export, the import goes to the plugin inspected when the dialog ends, since
        // importRefTimesFromPath looks it up again.
        importRefTimesFromPath(files.first());
    });
}

void TimecodePluginSettingsInsp::importRefTimesFromPath(const QString& path)
{
    const auto p = _inspectedPlugin();
    if (!p)
        return;
    _reloadRefTimesTable([&] {
        // A negative count means the file could not be imported and is logged; 0 means it was read
        // but added nothing. Neither clears the filter.
        const qint64 added = p->importRefTimesFromCSVFileAtPath(path);
        if (added < 0)
            PLLog("err: %s, could not import reference times from %s", "TimecodePluginSettingsInsp::importRefTimesCSVUsed", qPrintable(path));
        return added > 0;
    });
}

// ---------------------------------------------------------------- pasteboard

void TimecodePluginSettingsInsp::_copyRefTimes(const QList<std::shared_ptr<TimecodePluginRefTime>>& refTimes,
                                               const std::shared_ptr<TimecodeEngine>& plugin)
{
    if (refTimes.isEmpty() || !plugin)
        return;
    QList<TimecodeRefTimesPasteboard::Entry> entries;
    for (const auto& r : refTimes)
        if (r)
            entries.append({r->name(), r->time()});
    if (QMimeData* data = TimecodeRefTimesPasteboard::makeMimeData(entries, plugin->fps()))
        QApplication::clipboard()->setMimeData(data);
}

void TimecodePluginSettingsInsp::copySelectedRefTimesUsed()
{
    if (const auto p = _inspectedPlugin(); p && refTimesTVCtrlr_)
        _copyRefTimes(refTimesTVCtrlr_->selectedRefTimes(), p);
}

void TimecodePluginSettingsInsp::copyAllRefTimesUsed()
{
    // Taken from the engine and not from the table, so entries hidden by the filter are copied
    // too.
    if (const auto p = _inspectedPlugin())
        _copyRefTimes(p->refTimes(), p);
}

void TimecodePluginSettingsInsp::pasteRefTimesUsed()
{
    const auto p = _inspectedPlugin();
    if (!p || !refTimesTVCtrlr_)
        return;
    const auto entries = TimecodeRefTimesPasteboard::readEntries(QApplication::clipboard()->mimeData());
    if (!entries)
        return;
    refTimesTVCtrlr_->endEditing();
    // Taken before the add, as it is the only way to tell the new entries apart afterwards. With A
    // and B before and A, X, B, Y after, X and Y are selected, wherever sorting has put them.
    const auto before = p->refTimes();
    // Clipboard data that holds no entries is passed over silently above; entries that were read
    // but none of which was added give a beep.
    if (p->addRefTimes(*entries) <= 0) {
        QApplication::beep();
        return;
    }
    refTimesTVCtrlr_->clearFilter();
    refTimesTVCtrlr_->reloadData();
    QList<std::shared_ptr<TimecodePluginRefTime>> fresh;
    for (const auto& r : p->refTimes())
        if (!before.contains(r))
            fresh.append(r);
    refTimesTVCtrlr_->selectRefTimes(fresh);
    if (!fresh.isEmpty())
        refTimesTVCtrlr_->scrollToRefTime(fresh.first());
}

// ---------------------------------------------------------------- LTC files

void TimecodePluginSettingsInsp::addRefTimesFromLTCFilesUsed()
{
    const auto p = _inspectedPlugin();
    if (!p || analysisRunning() || !objectView())
        return;
    auto* panel = new FilesAndFoldersDialog(objectView(), QStringLiteral("Add references from LTC audio files:"), rememberedFolder(kLTCLocationKey));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // Files and folders, several at once: Qt's own dialog, whose list takes both.
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    panel->setLabelText(QFileDialog::LookIn,
                        QStringLiteral("Choose audio files or folders. Each file adds a reference time at the timecode its LTC starts "
                                       "at, named after the file. Folders are searched, subfolders too."));
    const std::weak_ptr<bool> alive = alive_;
    // The references go to the plugin the dialog was opened for, even if another is inspected when
    // it ends.
    const std::weak_ptr<TimecodeEngine> weak = p;
    beginModalSheetWithCompletionHandler(panel, [this, alive, weak, panel](int response) {
        const auto plugin = weak.lock();
        QList<QUrl> urls = panel->selectedUrls();
        if (response != 1 || !alive.lock() || !plugin || urls.isEmpty())
            return;
        // Remembers the folder the dialog was showing; a chosen item may itself be a folder, so
        // its parent path would not always be the right place to return to.
        rememberFolder(kLTCLocationKey, panel->directory().absolutePath());
        _startLTCAnalysisOfURLs(urls, plugin);
    });
}

// Turns the chosen files and folders into one list of audio files, in the order chosen and sorted
// within each folder. A file reached twice, such as one picked together with its folder, is listed
// once. Chosen files that are not audio are left out without a word.
QList<QUrl> TimecodePluginSettingsInsp::_audioFileURLsForURLs(const QList<QUrl>& urls, QStringList* unreadable)
{
    QList<QUrl> out;
    QSet<QString> seen;
    static const QMimeDatabase db;
    const auto add = [&](const QFileInfo& info) {
        // A link that leads nowhere (dangling, or a loop) under an audio file's name is said.
        if (info.isSymLink() && !info.exists()) {
            // The type is judged by extension alone, as there is no content to read behind the
            // link. `unreadable` may be null, in which case such links are simply dropped.
            if (unreadable && db.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension).name().startsWith(QStringLiteral("audio/"))
                && !info.fileName().startsWith(QStringLiteral("._")))
                unreadable->append(info.absoluteFilePath());
            return;
        }
        // Duplicates are recognised by the path with links resolved, but the list keeps the path
        // as found, so a reference made through a link carries the link's name.
        const QString path = info.canonicalFilePath().isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : info.canonicalFilePath();
        if (isAudioFile(info) && !seen.contains(path)) {
            seen.insert(path);
            out.append(QUrl::fromLocalFile(info.absoluteFilePath()));
        }
    };
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (!info.isDir()) {
            add(info);
            continue;
        }
        // Hidden files are skipped; links to folders are not followed, so a loop cannot hold
        // the search (System: links that lead nowhere are listed, to be said).
        QStringList paths;
        QDirIterator it(info.absoluteFilePath(), QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
        // The iterator gives no useful order, so the paths are sorted to put "Take 2.wav" before
        // "Take 10.wav" in the progress and the results.
        std::sort(paths.begin(), paths.end(), naturalLess);
        for (const QString& path : paths)
            add(QFileInfo(path));
    }
    return out;
}

// Starts one run. The new analyzer stored in ltcAnalyzer_ marks the run as current; blocks posted
// for it compare against that pointer, so one arriving after the run has ended does nothing.
void TimecodePluginSettingsInsp::_startLTCAnalysisOfURLs(const QList<QUrl>& urls, const std::shared_ptr<TimecodeEngine>& plugin)
{
    if (!plugin || deleted() || analysisRunning())
        return;
    auto analyzer = std::make_shared<PLLTCFileAnalyzer>();
    ltcAnalyzer_ = analyzer;
    const std::weak_ptr<bool> alive = alive_;
    // A run that ends within 400 ms shows no panel at all, since ltcAnalyzer_ no longer matches
    // when the timer fires.
    QTimer::singleShot(400, objectView(), [this, alive, analyzer] {
        if (alive.lock() && ltcAnalyzer_ == analyzer)
            _showLTCProgressForAnalyzer(analyzer);
    });
    const std::weak_ptr<TimecodeEngine> weakPlugin = plugin;
    PLLTCFileAnalyzer::analysisQueue().async([this, alive, analyzer, urls, weakPlugin] {
        QStringList unreadable;
        const QList<QUrl> files = _audioFileURLsForURLs(urls, &unreadable);
        QList<PLLTCFileReport> reports;
        // Dead links become reports of their own, so the closing notice can name them beside the
        // files that were analysed.
        for (const QString& path : unreadable) {
            PLLTCFileReport r;
            r.url = path;
            r.status = PLLTCFileReport::kUnreadable;
            r.errorString = QStringLiteral("the link leads to no file");
            reports.append(r);
        }
        for (qsizetype i = 0; i < files.size(); ++i) {
            // Tested before each file, so a cancel keeps the remaining files from being started.
            if (analyzer->cancelled())
                break;
            const QString name = QFileInfo(files[i].toLocalFile()).fileName();
            runOnMain([this, alive, analyzer, i, n = files.size(), name] {
                if (alive.lock() && ltcAnalyzer_ == analyzer)
                    _updateLTCProgress(i, n, name);
            });
            reports.append(analyzer->findStartOfFileAtURL(files[i].toLocalFile()));
        }
        const bool cancelled = analyzer->cancelled();
        // Posted after a cancel too, because _finishLTCAnalysis is what closes the panel and lets
        // another run begin. The total includes dead links: 5 files and 1 dead link give 6, though
        // the progress counted to 5.
        runOnMain([this, alive, analyzer, weakPlugin, reports, n = files.size() + unreadable.size(), cancelled] {
            if (alive.lock())
                _finishLTCAnalysis(analyzer, weakPlugin, reports, n, cancelled);
        });
    });
}

void TimecodePluginSettingsInsp::_showLTCProgressForAnalyzer(const std::shared_ptr<PLLTCFileAnalyzer>& analyzer)
{
    // Where a panel would be hidden none is made, and the analysis goes on without one.
    if (ltcProgressPanel_ || !analyzer || PLWillFullscreenHideAModal())
        return;
    auto* panel = new QDialog(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setObjectName(QStringLiteral("ltcProgressPanel"));
    panel->setWindowTitle(QStringLiteral("Finding LTC Start Times"));
    panel->setFixedSize(380, 104);
    ltcProgressLabel_ = new QLabel(QStringLiteral("Finding LTC start times\u2026"), panel);
    ltcProgressLabel_->setObjectName(QStringLiteral("ltcProgressLabel"));
    // Positions are worked out from the bottom edge of the 104-point panel: the label's top is 104
    // - 68 - 18 = 18, the bar's 104 - 46 - 16 = 42 and the button's 104 - 10 - 28 = 66.
    ltcProgressLabel_->setGeometry(18, 104 - 68 - 18, 344, 18);
    QFont small = ltcProgressLabel_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    ltcProgressLabel_->setFont(small);
    ltcProgressBar_ = new QProgressBar(panel);
    ltcProgressBar_->setGeometry(18, 104 - 46 - 16, 344, 16);
    // A range of 0 to 0 makes Qt draw a busy bar. It stays so until the next file begins, since
    // updates posted before the panel existed were dropped.
    ltcProgressBar_->setRange(0, 0);
    ltcProgressBar_->setTextVisible(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), panel);
    cancel->setObjectName(QStringLiteral("ltcCancelButton"));
    cancel->setGeometry(280, 104 - 10 - 28, 84, 28);
    // Escape presses Cancel. Left to QDialog, the key would close the panel and let the analysis
    // run on.
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    const std::weak_ptr<bool> alive = alive_;
    QObject::connect(cancel, &QPushButton::clicked, panel, [this, alive] {
        if (alive.lock())
            _cancelLTCAnalysisUsed();
    });
    ltcProgressPanel_ = panel;
    panel->show();
    panel->raise();
}

void TimecodePluginSettingsInsp::_updateLTCProgress(qsizetype index, qsizetype count, const QString& fileName)
{
    if (!ltcProgressPanel_)
        return;
    // The index counts from 0: index 2 of 5 reads "3 of 5" while the bar stands at 2, the number
    // of files already done. The file name is filled in last, so a percent sign in it is not taken
    // for a placeholder.
    if (ltcProgressLabel_)
        ltcProgressLabel_->setText(QStringLiteral("%1 of %2: %3").arg(index + 1).arg(count).arg(fileName));
    if (ltcProgressBar_) {
        // The upper end is at least 1, because 0 to 0 would turn the bar back into a busy
        // indicator.
        ltcProgressBar_->setRange(0, int(std::max<qsizetype>(count, 1)));
        ltcProgressBar_->setValue(int(index));
    }
}

// Only asks the worker to stop. ltcAnalyzer_ and the panel stay until the worker has noticed and
// _finishLTCAnalysis runs, so no second run can start beside it.
void TimecodePluginSettingsInsp::_cancelLTCAnalysisUsed()
{
    if (ltcAnalyzer_)
        ltcAnalyzer_->setCancelled(true);
    if (ltcProgressLabel_)
        ltcProgressLabel_->setText(QStringLiteral("Cancelling\u2026"));
}

void TimecodePluginSettingsInsp::_hideLTCProgress()
{
    if (ltcProgressPanel_)
        ltcProgressPanel_->close();
    // Closing deletes the panel later, from the event loop, so the pointers would still be set for
    // a while. Clearing them now lets the next run make its own panel at once.
    ltcProgressPanel_.clear();
    ltcProgressLabel_.clear();
    ltcProgressBar_.clear();
}

void TimecodePluginSettingsInsp::_finishLTCAnalysis(const std::shared_ptr<PLLTCFileAnalyzer>& analyzer,
                                                    const std::weak_ptr<TimecodeEngine>& weakPlugin,
                                                    const QList<PLLTCFileReport>& reports, qsizetype fileCount,
                                                    bool cancelled)
{
    if (!analyzer || ltcAnalyzer_ != analyzer)
        return;
    // Let go before the tests below, so that a cancelled run, or one whose plugin is gone, also
    // frees the way for the next.
    ltcAnalyzer_.reset();
    _hideLTCProgress();
    const auto p = weakPlugin.lock();
    // A cancelled run adds nothing, not even the start times it had already found.
    if (cancelled || !p || p->isDeleted() || deleted())
        return;
    const double rate = p->fps();
    QList<TimecodeLTCNotice::FileResult> results;
    for (const PLLTCFileReport& r : reports) {
        TimecodeLTCNotice::FileResult f;
        f.fileName = QFileInfo(r.url).fileName();
        f.status = r.status;
        // Only a file in which a start was found gets a time; the others still go into the
        // results, so that the notice can account for them.
        if (r.startLabel) {
            f.hasStart = true;
            f.hours = r.startLabel->hours();
            f.minutes = r.startLabel->minutes();
            f.seconds = r.startLabel->seconds();
            f.frames = r.startLabel->frames();
        }
        f.dropFrame = r.dropFrame;
        f.nominalFPS = r.nominalFPS;
        f.fpsString = r.fpsString();
        // Limited before it is narrowed to int, so a value such as 5000000000 becomes 4096 and
        // does not wrap around; anything below -1 becomes -1.
        f.channel = int(std::clamp<int64_t>(r.channel, -1, 4096));
        results.append(f);
    }
    const TimecodeLTCNotice::Outcome outcome = TimecodeLTCNotice::sortReports(results, rate);
    qint64 added = 0;
    const auto add = [&] {
        added = p->addRefTimes(outcome.entries);
        return added > 0;
    };
    // If the run's plugin is still the one shown, the add goes through the table so that edits,
    // selection and filter are looked after. Otherwise the table belongs to another plugin and
    // only the engine is changed. Either way `added` is set for the notice.
    if (_inspectedPlugin() == p)
        _reloadRefTimesTable(add);
    else
        add();
    const QString text = TimecodeLTCNotice::noticeText(outcome, fileCount, added, rate, analyzer->startSearchSeconds);
    // Works on a copy, since replace changes the string in place and the notice below still needs
    // its blank lines.
    PLLog("%s: %s", "TimecodePluginSettingsInsp::_finishLTCAnalysis", qPrintable(QString(text).replace(QStringLiteral("\n\n"), QStringLiteral(" "))));
    PLBackgroundNotice::showNoticeWithTitle(QStringLiteral("Add References from LTC Audio Files"), text, QStringLiteral("OK"));
}
