/*
 * Lists the publishable taps in a table and switches a tap's publishing from its check box. Tap
 * notifications rebuild the name list on the posting thread, then the table on main. An edit goes
 * from itemChanged to setTapPublishes(), which sets the tap and posts a notification that makes
 * the subscribed plugins reload. The taps hold the on/off state, and the table reads it from them
 * through objectValue().
 */
#include "plugins/core/kinds/SyphonOutput.h"

#include "control/routing/PLTapSend.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include <mutex>
#include <shared_mutex>

namespace {

const QString kEnableStatesKey = QStringLiteral("enableStates");

// The live plugins, weakly: the last one gone switches every tap's publishing off.
std::shared_mutex liveLock;
std::vector<std::weak_ptr<SyphonOutput>> live;

} // namespace

void SyphonOutput::classSetUp()
{
    PLRegisterPluginFactory(QString::fromLatin1(kClassName), [] { return std::shared_ptr<PLPlugin>(create()); });
}

std::shared_ptr<SyphonOutput> SyphonOutput::create()
{
    auto made = std::make_shared<SyphonOutput>();
    {
        std::unique_lock g(liveLock);
        live.push_back(made);
    }
    // Weak, so that the subscriptions stored in the plugin do not keep it alive. They are made
    // here because no shared_ptr owns the object yet while its constructor runs.
    std::weak_ptr<SyphonOutput> weak = made;
    auto& nc = NotificationCenter::defaultCenter();
    for (const QString& name : {PLTapSendArrayChangedNotification, TapSyphonEnableChangeNotification})
        made->observers_.emplace_back(nc.addObserver(name, nullptr, [weak](const PLNotification&) {
            const auto self = weak.lock();
            if (!self || self->deleted())
                return;
            self->reloadTapNameArray();
            // The plugin may be deleted or released before this runs on main, so the pointer is
            // locked and tested again.
            runOnMain([weak] {
                if (const auto s = weak.lock(); s && !s->deleted())
                    s->reloadTable();
            });
        }));
    made->reloadTable();
    return made;
}

SyphonOutput::SyphonOutput()
{
    setBasePluginName(QStringLiteral("Syphon Output"));
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    reloadTapNameArray();

    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(6, 6, 6, 6);
    tableView_ = new QTableWidget(0, 2, view);
    tableView_->setObjectName(QStringLiteral("syphonTapsTable"));
    tableView_->setHorizontalHeaderLabels({QStringLiteral("Tap"), QStringLiteral("Enable")});
    tableView_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tableView_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tableView_->verticalHeader()->setVisible(false);
    tableView_->setSelectionMode(QAbstractItemView::NoSelection);
    QObject::connect(tableView_, &QTableWidget::itemChanged, tableView_, [this](QTableWidgetItem* item) {
        if (filling_ || !item || item->column() != 1)
            return;
        // By the tap the box was made for: the name list may have moved on before the table.
        setTapPublishes(item->data(Qt::UserRole).toString(), item->checkState() == Qt::Checked);
    });
    column->addWidget(tableView_, 1);
    setContentView(view);
    setMinViewSize(QSizeF(200, 120));
    setDefaultViewSize(QSizeF(320, 240));
}

SyphonOutput::~SyphonOutput()
{
    if (!deleted())
        prepareToBeDeleted();
}

int SyphonOutput::liveCount()
{
    std::shared_lock g(liveLock);
    int n = 0;
    for (const auto& w : live)
        n += !w.expired();
    return n;
}

void SyphonOutput::reloadTapNameArray()
{
    tapNameArray_.lockReplaceWithObjectsFromArray(PLTapSend::tapNamesMatchingType(kTapMask));
}

void SyphonOutput::reloadTable()
{
    if (!tableView_ || deleted())
        return;
    // Setting items emits itemChanged. Without this flag a refill would count as edits, switching
    // taps and posting notifications that cause further refills.
    filling_ = true;
    // The rows are counted once, but objectValue() copies the name list afresh at each call. If
    // the list has shrunk or a tap is gone, the row gets an empty name and an unchecked box, and
    // setTapPublishes() ignores the empty name.
    const int rows = numberOfRows();
    tableView_->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        auto* name = new QTableWidgetItem(objectValue(0, r).toString());
        name->setFlags(Qt::ItemIsEnabled);
        tableView_->setItem(r, 0, name);
        auto* box = new QTableWidgetItem;
        box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        box->setCheckState(objectValue(1, r).toInt() == 1 ? Qt::Checked : Qt::Unchecked);
        box->setData(Qt::AccessibleTextRole, QStringLiteral("enable ") + name->text());
        box->setData(Qt::UserRole, name->text());
        tableView_->setItem(r, 1, box);
    }
    filling_ = false;
}

int SyphonOutput::numberOfRows() const
{
    return deleted() ? 0 : int(tapNames().size());
}

QVariant SyphonOutput::objectValue(int column, int row) const
{
    if (deleted())
        return {};
    const QStringList names = tapNames();
    const auto tap = row >= 0 && row < names.size() ? PLTapSend::findTapNamed(names[row]) : nullptr;
    if (!tap)
        return {};
    return column == 0 ? QVariant(tap->name()) : QVariant(tap->enableSyphon() ? 1 : 0);
}

void SyphonOutput::setObjectValue(const QVariant& value, int column, int row)
{
    if (deleted() || column != 1)
        return;
    const QStringList names = tapNames();
    if (row >= 0 && row < names.size())
        setTapPublishes(names[row], value.toInt() == 1);
}

void SyphonOutput::setTapPublishes(const QString& name, bool on)
{
    const auto tap = deleted() || name.isEmpty() ? nullptr : PLTapSend::findTapNamed(name);
    if (!tap)
        return;
    tap->setEnableSyphon(on);
    NotificationCenter::defaultCenter().post(TapSyphonEnableChangeNotification, nullptr);
}

QVariantMap SyphonOutput::createSnapshot()
{
    QVariantMap snap = PLPlugin::createSnapshot();
    QVariantMap states;
    // Goes through the whole tap list without applying kTapMask, so a tap of type 32 would be
    // saved too. Taps of the same name share one entry, and the last in the list decides it.
    for (const auto& tap : PLTapSend::tapList().lockCreateArrayCopyFromObjects())
        if (!tap->name().isNull())
            states.insert(tap->name(), tap->enableSyphon());
    snap.insert(kEnableStatesKey, states);
    return snap;
}

void SyphonOutput::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    PLPlugin::loadSnapshot(snapshot);
    if (!restoreContent())
        return;
    // Taps missing from the map keep their state, and saved names that no tap bears are skipped.
    // Without the key the map is empty and no tap changes.
    const QVariantMap states = snapshot.value(kEnableStatesKey).toMap();
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        if (const auto tap = PLTapSend::findTapNamed(it.key()))
            tap->setEnableSyphon(it.value().toBool());
    reloadTapNameArray();
    reloadTable();
}

void SyphonOutput::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The subscriptions go first, so later notifications start no reload here.
    observers_.clear();
    bool last;
    {
        std::unique_lock g(liveLock);
        // In a call from the destructor the weak pointer to this object has already expired, so
        // the !p test removes it along with other dead entries; an explicit call finds it by
        // address.
        std::erase_if(live, [this](const std::weak_ptr<SyphonOutput>& w) {
            const auto p = w.lock();
            return !p || p.get() == this;
        });
        last = live.empty();
    }
    // With two plugins, deleting the first leaves one entry and the taps go on publishing;
    // deleting the second empties the list.
    if (last)
        PLTapSend::disableSyphon();
    PLPlugin::prepareToBeDeleted();
}
