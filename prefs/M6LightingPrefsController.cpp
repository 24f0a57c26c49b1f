/*
 * Runs the DMX preferences pane: Art-Net interface, colour output, input and output port lists,
 * channels of the selected input port and nodes found on the network. Widgets hand a change to the
 * PrefsDMX model and are then redrawn from it, so a refused entry gives way to the value in force.
 * reloading_ keeps those redraws from coming back as edits. Interface changes meet in
 * applyInterface(), and a failed start leads through reportFailureOnce() to one queued alert. The
 * channel and node tables exist only after the first show, and their reload methods do nothing to
 * them before that.
 */
#include "prefs/M6LightingPrefsController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "prefs/models/PrefsDefaults.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels and widths given in showEvent(); the enumerators are used
// directly as column numbers.
enum ChannelColumn { IndexColumn, NameColumn, EnableColumn, ValueColumn, BitDepthColumn };

// Takes a finished table rather than making one, so a PortTable can have the same settings as a
// plain table.
QTableWidget* setUp(QTableWidget* t, const char* name, const QStringList& columns)
{
    // The columns come before the labels, because setHorizontalHeaderLabels() labels only columns
    // that exist.
    t->setColumnCount(int(columns.size()));
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(columns);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    return t;
}

QTableWidget* table(QWidget* parent, const char* name, const QStringList& columns)
{
    return setUp(new QTableWidget(parent), name, columns);
}

// A port table whose rows are reordered by dragging: the drop goes to the model, which moves the
// port; Qt moves no cells itself.
class PortTable final : public QTableWidget {
public:
    PortTable(QWidget* parent, std::function<void(int from, int dropRow)> moved)
        : QTableWidget(parent), moved_(std::move(moved))
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::InternalMove);
        setDefaultDropAction(Qt::MoveAction);
        setDropIndicatorShown(true);
    }

protected:
    void dropEvent(QDropEvent* event) override
    {
        // The tables select single rows, so the current row is the one being dragged.
        const int from = currentRow();
        if (event->source() != this || from < 0) {
            event->ignore();
            return;
        }
        // A drop onto a row goes above it.
        const QModelIndex at = indexAt(event->position().toPoint());
        // Empty space below the rows counts as the end: with 4 rows it gives 4, one past the last.
        const int dropRow = at.isValid() ? at.row() : rowCount();
        // After a drag that ends as a move, the view removes the dragged row itself. Reporting
        // IgnoreAction prevents that, while accept() still marks the drop as handled.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        // Called last, since the receiver redraws this very table.
        moved_(from, dropRow);
    }

private:
    std::function<void(int, int)> moved_;
};

QPushButton* button(QWidget* parent, const char* name, const char* title, int width = 0)
{
    auto* b = new QPushButton(QString::fromUtf8(title), parent);
    b->setObjectName(QString::fromLatin1(name));
    if (width > 0)
        b->setFixedWidth(width);
    return b;
}

// A disabled cell also loses ItemIsEditable, whatever editable says.
QTableWidgetItem* cell(const QString& text, bool editable, bool enabled = true)
{
    auto* item = new QTableWidgetItem(text);
    Qt::ItemFlags f = item->flags();
    if (!editable)
        f &= ~Qt::ItemIsEditable;
    if (!enabled)
        f &= ~(Qt::ItemIsEnabled | Qt::ItemIsEditable);
    item->setFlags(f);
    return item;
}

} // namespace

M6LightingPrefsController::M6LightingPrefsController(QWidget* parent, M5DMXManager::Ptr manager)
    : M6PrefsPaneController(QString(), parent), model_(std::move(manager))
{
    setIdentity(QStringLiteral("DMX"), QStringLiteral("DMX"), QStringLiteral("lighting-prefs"));
    networkAddressesButton_ = new QComboBox(this);
    networkAddressesButton_->setObjectName(QStringLiteral("networkAddressesButton"));
    rgbwConversionModeButton_ = new QComboBox(this);
    rgbwConversionModeButton_->setObjectName(QStringLiteral("rgbwConversionModeButton"));
    const char* rgbw[4] = {"RGBW: white is the common part, taken from the colour", "RGBW: white is the common part, colour kept",
                           "RGBW: white off", "RGBW: white from the alpha"};
    // The mode travels as item data, 1 to 4 for indexes 0 to 3; loading finds the entry by that
    // data, not by position.
    for (int i = 0; i < 4; ++i)
        rgbwConversionModeButton_->addItem(QString::fromUtf8(rgbw[i]), i + 1);

    ioTabView_ = new QTabWidget(this);
    ioTabView_->setObjectName(QStringLiteral("ioTabView"));
    const char* tableNames[2] = {"inputsTableView", "outputsTableView"};
    const char* countNames[2] = {"numberOfDedicatedPortsField", "numberOfDedicatedOutputsField"};
    const char* plusNames[2] = {"dmxInputPlus", "dmxOutputPlus"};
    const char* minusNames[2] = {"dmxInputMinus", "dmxOutputMinus"};
    const char* autoNames[2] = {"autoSetupInputsButton", "autoSetupOutputsButton"};
    const char* titles[2] = {"Inputs", "Outputs"};
    // k serves as array index, tab index and PrefsDMX kind alike, so the name arrays and the order
    // of the tabs have to follow the kinds.
    for (int k = 0; k < 2; ++k) {
        auto* page = new QWidget(ioTabView_);
        // k is captured by value, so each table keeps its own kind after the loop has moved on.
        tables_[k] = setUp(new PortTable(page, [this, k](int from, int dropRow) { portDragged(k, from, dropRow); }),
                           tableNames[k], {QStringLiteral("Port"), QStringLiteral("Subnet/Universe")});
        countFields_[k] = new QLineEdit(page);
        countFields_[k]->setObjectName(QString::fromLatin1(countNames[k]));
        countFields_[k]->setMaximumWidth(60);
        auto* plus = button(page, plusNames[k], "+", 32);
        auto* minus = button(page, minusNames[k], "−", 32);
        auto* autoSetup = button(page, autoNames[k], "Auto Setup From Network");
        auto* head = new QHBoxLayout;
        head->addWidget(new QLabel(QStringLiteral("Ports:"), page));
        head->addWidget(countFields_[k]);
        head->addStretch(1);
        head->addWidget(autoSetup);
        auto* foot = new QHBoxLayout;
        foot->addWidget(plus);
        foot->addWidget(minus);
        foot->addStretch(1);
        auto* col = new QVBoxLayout;
        col->addLayout(head);
        col->addWidget(tables_[k], 1);
        col->addLayout(foot);
        if (k == PrefsDMX::Inputs) {
            universeTextField_ = new QLabel(QStringLiteral("No Input Port Selected"), page);
            universeTextField_->setObjectName(QStringLiteral("universeTextField"));
            auto* split = new QHBoxLayout;
            split->addLayout(col, 1);
            auto* channels = new QVBoxLayout;
            channels->addWidget(universeTextField_);
            // Kept so that showEvent() can put the channel table under the label later.
            channelsLayout_ = channels;
            split->addLayout(channels, 2);
            page->setLayout(split);
            // Only an input port's selection has channels to show, so the outputs table has no
            // such connection.
            connect(tables_[k], &QTableWidget::itemSelectionChanged, this, [this] { reloadChannels(); });
        } else {
            page->setLayout(col);
        }
        ioTabView_->addTab(page, QString::fromUtf8(titles[k]));
        connect(plus, &QPushButton::clicked, this, [this, k] { addPortButtonUsed(k); });
        connect(minus, &QPushButton::clicked, this, [this, k] { deleteSelectedPortButtonUsed(k); });
        connect(autoSetup, &QPushButton::clicked, this, [this, k] { autoSetupButtonUsed(k); });
        // Fires on Return and also when the field merely loses focus, so the receiver must cope
        // with an unchanged number.
        connect(countFields_[k], &QLineEdit::editingFinished, this, [this, k] { numberOfPortsFieldUsed(k); });
        connect(tables_[k], &QTableWidget::itemChanged, this, [this, k](QTableWidgetItem* i) { cellEdited(k, i); });
    }

    auto* discover = button(this, "discoverButton", "Discover");
    auto* nodesHead = new QHBoxLayout;
    nodesHead->addWidget(new QLabel(QStringLiteral("Art-Net nodes on the network:"), this));
    nodesHead->addStretch(1);
    nodesHead->addWidget(discover);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Art-Net interface:"), networkAddressesButton_);
    form->addRow(QStringLiteral("Colour output:"), rgbwConversionModeButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(ioTabView_, 3);
    layout->addLayout(nodesHead);
    nodesLayout_ = new QVBoxLayout;
    layout->addLayout(nodesLayout_, 1);
    // activated comes from the user's choice and not from setCurrentIndex(), so restoring a
    // selection in code never restarts Art-Net.
    connect(networkAddressesButton_, &QComboBox::activated, this, [this] { networkAddressesButtonUsed(); });
    connect(rgbwConversionModeButton_, &QComboBox::activated, this, [this] { rgbwConversionModeButtonUsed(); });
    connect(discover, &QPushButton::clicked, this, [this] { discoverButtonUsed(); });

    // Set-up changes (snapshot loads, poll replies) come from any thread; shown on main.
    setupObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QStringLiteral("PLDMXSetupChangedNotification"), nullptr, [this](const PLNotification&) { refreshStatus(); }));
    interfacesObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QStringLiteral("PLNetworkInterfacesChangedNotification"), nullptr,
        [this](const PLNotification&) { popuplateNetworkAddressesButton(); }));
}

void M6LightingPrefsController::showEvent(QShowEvent* event)
{
    M6PrefsPaneController::showEvent(event);
    // The channel table doubles as the mark that the late widgets exist; later shows stop here.
    if (universeTableView_)
        return;
    // The channel editor and the node list are only looked at: launch loads the pane without them.
    universeTableView_ = table(this, "universeTableView",
                               {QStringLiteral("Channel"), QStringLiteral("Name"), QStringLiteral("Enabled"),
                                QStringLiteral("Value"), QStringLiteral("Bit Depth")});
    universeTableView_->setToolTip(QStringLiteral("Bit depth: 0 for 8 bits, 1 for 16, 2 for 24"));
    // Four widths for five columns: the last one, bit depth, stretches.
    const int widths[4] = {56, 120, 56, 56};
    for (int c = 0; c < 4; ++c)
        universeTableView_->horizontalHeader()->resizeSection(c, widths[c]);
    channelsLayout_->addWidget(universeTableView_, 1);
    connect(universeTableView_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* i) { channelEdited(i); });
    networkBrowserTableView_ = table(this, "networkBrowserTableView",
                                     {QStringLiteral("Name"), QStringLiteral("IP"), QStringLiteral("Port"),
                                      QStringLiteral("Mode"), QStringLiteral("Art-Net Address")});
    networkBrowserTableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    nodesLayout_->addWidget(networkBrowserTableView_);
    // Earlier calls to these two found no tables, so the fresh ones are filled now.
    reloadChannels();
    reloadDiscovered();
}

void M6LightingPrefsController::clearPreferences()
{
    // Clears the stored keys only; the widgets keep their values until the preferences are loaded
    // again.
    PrefsDefaults::clearKeys(PrefsDMX::keys());
}

void M6LightingPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    const PrefsDMX::Shown s = model_.load(force);
    rgbwConversionModeButton_->setCurrentIndex(rgbwConversionModeButton_->findData(s.rgbwMode));
    // The result can be ignored here, because the interface is applied right after in any case.
    rebuildInterfaces();
    // A stored interface that is gone is used as "Automatic" (one log line) and stays stored.
    applyInterface(s.interface, true);
    refreshStatus();
}

void M6LightingPrefsController::refreshStatus()
{
    reloadPorts(PrefsDMX::Inputs);
    reloadPorts(PrefsDMX::Outputs);
    reloadDiscovered();
    // Catches a failure that did not come through applyInterface(). This method runs on each
    // set-up notification, and the flag keeps it from logging and warning every time.
    if (model_.failed() && !didShowSetupWarning_) {
        PLLog("err: ArtNet manager errored out on artnet enable");
        reportFailureOnce();
    }
}

QString M6LightingPrefsController::selectedChoice() const
{
    // Interface entries carry their name as data, while "Disabled" and "Automatic" carry none and
    // are known by their text.
    const QVariant name = networkAddressesButton_->currentData();
    return name.isValid() ? name.toString() : networkAddressesButton_->currentText();
}

void M6LightingPrefsController::popuplateNetworkAddressesButton()
{
    // Started again only if the stored interface is present under a new address. After a failure
    // that has been reported, a change in the network alone does not start it anew.
    if (rebuildInterfaces() && !didShowSetupWarning_)
        networkAddressesButtonUsed();
}

// Fills the list from scratch: 0 is "Disabled", 2 is "Automatic", 1 and 3 are separators, and
// interfaces begin at 4. Returns true only if the stored interface is present and its address
// differs from the bound one.
bool M6LightingPrefsController::rebuildInterfaces()
{
    QComboBox* b = networkAddressesButton_;
    b->clear();
    b->addItem(QStringLiteral("Disabled"));
    b->insertSeparator(b->count());
    b->addItem(QStringLiteral("Automatic"));
    b->insertSeparator(b->count());
    const QList<PrefsDMX::Interface> all = PrefsDMX::interfaces();
    const QString stored = PrefsDMX::stored();
    PLLog("\t\tipAddressString: %s", qPrintable(model_.boundAddress()));
    if (all.isEmpty()) {
        b->addItem(QStringLiteral("NO NETWORK INTERFACES"));
        // The placeholder is greyed out, so it cannot be chosen as if it were an interface.
        if (auto* m = qobject_cast<QStandardItemModel*>(b->model()))
            m->item(b->count() - 1)->setEnabled(false);
        b->setCurrentIndex(stored == QLatin1String("Disabled") ? 0 : 2);
        return false;
    }
    // The starting choice also serves a stored interface missing from the list, which is then
    // shown as "Automatic".
    int chosen = stored == QLatin1String("Disabled") ? 0 : 2;
    bool again = false;
    for (const PrefsDMX::Interface& i : all) {
        b->addItem(i.title, i.name);
        if (i.name == stored) {
            // The entry was just added, so it is the last one; the first interface gives index 4.
            chosen = b->count() - 1;
            again = i.address != model_.boundAddress();
        }
    }
    b->setCurrentIndex(chosen);
    return again;
}

// Starts or stops Art-Net for the choice. With store false the choice is used without being
// written to the preferences.
void M6LightingPrefsController::applyInterface(const QString& choice, bool store)
{
    const PrefsDMX::Applied a = model_.setInterface(choice, store);
    if (a != PrefsDMX::Applied::Stopped)
        didShowSetupWarning_ = false;   // started anew from this pane
    // Any start has just lowered the flag, so its failure is reported even if an earlier one was.
    if (a == PrefsDMX::Applied::Failed)
        reportFailureOnce();
    reloadChannels();
    reloadDiscovered();
}

void M6LightingPrefsController::reportFailureOnce()
{
    if (didShowSetupWarning_)
        return;
    // Raised before the alert is queued, so a second failure reported in between adds no second
    // alert.
    didShowSetupWarning_ = true;
    PLLog("\t\tshowing ArtNet error message");
    // Queued, so the alert is not put up in the middle of the load or refresh that met the
    // failure.
    QMetaObject::invokeMethod(this, [this] { handleArtNetError(); }, Qt::QueuedConnection);
}

void M6LightingPrefsController::handleArtNetError()
{
    PLLog("%s err", "handleArtNetError");
    model_.stop();
    didShowSetupWarning_ = true;
    // Read before the list is set back to "Disabled": the message names the failed choice, and
    // "Try Again" returns to it.
    const int was = networkAddressesButton_->currentIndex();
    const QString title = networkAddressesButton_->currentText();
    const QString choice = selectedChoice();
    // Not stored: the choice is tried again at the next launch.
    networkAddressesButton_->setCurrentIndex(0);
    reloadChannels();
    reloadDiscovered();
    // Without an alert there is no retry on offer; Art-Net stays stopped and the list shows
    // "Disabled".
    if (PrefsDMX::alertWouldBeHidden()) {
        PLLog("err: ArtNet failed while Canvas willFullscreenHideAModal");
        return;
    }
    // No parent: the preferences window is mostly hidden, and a dialog of a hidden window opens
    // among the others, under them; one of the application's own stays in front of all of them.
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("ArtNet Setup Failed"),
                                  QStringLiteral("The network interface %1 may be in use by another ArtNet application.").arg(title),
                                  QMessageBox::NoButton, nullptr);
    // Stands in for the missing parent: the alert goes when the pane does.
    connect(this, &QObject::destroyed, alert, &QObject::deleteLater);
    alert->setObjectName(QStringLiteral("artNetSetupFailedAlert"));
    QPushButton* disable = alert->addButton(QStringLiteral("Disable ArtNet"), QMessageBox::AcceptRole);
    QPushButton* retry = alert->addButton(QStringLiteral("Try Again"), QMessageBox::RejectRole);
    alert->setDefaultButton(disable);
    // Escape or closing the window counts as disabling, like the default button.
    alert->setEscapeButton(disable);
    // Non-modal, so show() returns at once and the answer arrives in the finished handler.
    alert->setWindowModality(Qt::NonModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [this, alert, retry, was, choice] {
        // Disabling needs no work here, as Art-Net was stopped before the alert appeared. Only a
        // retry goes on, and it uses the choice without storing it.
        if (alert->clickedButton() != retry)
            return;
        networkAddressesButton_->setCurrentIndex(was);
        applyInterface(choice, false);
    });
    alert->show();
    alert->raise();
    alert->activateWindow();
}

void M6LightingPrefsController::reloadPorts(int kind)
{
    const auto k = PrefsDMX::Kind(kind);
    // The cells set below emit itemChanged, which cellEdited() would otherwise take for typed
    // addresses.
    reloading_ = true;
    const int n = model_.portCount(k);
    QTableWidget* t = tables_[kind];
    // Read before the row count changes, since a shrinking table moves or loses its current row.
    const int selected = t->currentRow();
    t->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        t->setItem(r, 0, cell(QString::number(r + 1), false));
        t->setItem(r, 1, cell(PrefsDMX::addressText(model_.addressAt(k, r)), true));
    }
    countFields_[kind]->setText(QString::asprintf("%d", n));
    reloading_ = false;
    // The selected input port is gone, so its channels must go too: with row 3 selected and 3
    // ports left, 3 >= 3 holds. With nothing selected, -1 never does.
    if (kind == PrefsDMX::Inputs && selected >= n)
        reloadChannels();
}

void M6LightingPrefsController::reloadChannels()
{
    const QList<QTableWidgetItem*> picked = tables_[PrefsDMX::Inputs]->selectedItems();
    const int row = picked.isEmpty() ? -1 : picked.first()->row();
    // The label exists from construction on and is set even while the channel table does not yet
    // exist.
    universeTextField_->setText(row < 0 ? QStringLiteral("No Input Port Selected")
                                        : QString::asprintf("Editing Port %d Channels", row + 1));
    if (!universeTableView_)
        return;
    reloading_ = true;
    // No selected port gives 0 rows, which empties the table.
    const int n = row < 0 ? 0 : model_.channelCount(row);
    universeTableView_->setRowCount(n);
    // Channels count from 1 and rows from 0, so channel 1 stands in row 0. A channel that is not
    // editable has its whole row disabled.
    for (int c = 1; c <= n; ++c) {
        const PrefsDMX::Channel ch = model_.channel(row, c);
        const int r = c - 1;
        universeTableView_->setItem(r, IndexColumn, cell(QString::number(c), false, ch.editable));
        universeTableView_->setItem(r, NameColumn, cell(ch.name, true, ch.editable));
        universeTableView_->setItem(r, EnableColumn, cell(QString(), false, ch.editable));
        universeTableView_->setItem(r, ValueColumn, cell(ch.value, false, ch.editable));
        universeTableView_->setItem(r, BitDepthColumn, cell(QString::number(ch.bitDepth), true, ch.editable));
    }
    reloading_ = false;
}

void M6LightingPrefsController::reloadDiscovered()
{
    if (!networkBrowserTableView_)
        return;
    const QList<QVariantMap> nodes = model_.discoveredNodes();
    networkBrowserTableView_->setRowCount(int(nodes.size()));
    for (int r = 0; r < nodes.size(); ++r) {
        const QVariantMap& n = nodes[r];
        const int mode = n.value(QStringLiteral("portMode")).toInt();
        // Mode 2 reads "Sends", 1 "Receives", and any other stays blank. Subnet and universe are
        // joined into one number of 16 universes per subnet: subnet 2, universe 3 gives 35.
        const QString texts[5] = {n.value(QStringLiteral("longName")).toString(), n.value(QStringLiteral("ip")).toString(),
                                  n.value(QStringLiteral("port")).toString(),
                                  mode == 2 ? QStringLiteral("Sends") : mode == 1 ? QStringLiteral("Receives") : QString(),
                                  PrefsDMX::addressText(n.value(QStringLiteral("subNet")).toInt() * 16 +
                                                        n.value(QStringLiteral("universe")).toInt())};
        for (int c = 0; c < 5; ++c)
            networkBrowserTableView_->setItem(r, c, cell(texts[c], false));
    }
}

void M6LightingPrefsController::cellEdited(int kind, QTableWidgetItem* item)
{
    // Column 0 holds the port number, so only the address in column 1 can be an edit.
    if (reloading_ || item->column() != 1)
        return;
    if (!model_.setAddress(PrefsDMX::Kind(kind), item->row(), item->text()))
        QApplication::beep();
    // Runs after success and refusal alike; the cell shows the model's address and not the typed
    // text.
    reloadPorts(kind);
}

void M6LightingPrefsController::channelEdited(QTableWidgetItem* item)
{
    if (reloading_)
        return;
    const QList<QTableWidgetItem*> picked = tables_[PrefsDMX::Inputs]->selectedItems();
    if (picked.isEmpty())
        return;
    // The edited cell names the channel, but the port comes from the selection in the inputs
    // table.
    const int port = picked.first()->row();
    bool taken = true;
    // The + 1 turns the table row into the model's channel number.
    if (item->column() == NameColumn)
        taken = model_.setChannelName(port, item->row() + 1, item->text());
    else if (item->column() == BitDepthColumn)
        taken = model_.setChannelBitDepth(port, item->row() + 1, item->text());
    else
        return;
    if (!taken)
        QApplication::beep();
    // A width changes which rows are taken in; a refused edit shows the value in force again.
    QMetaObject::invokeMethod(this, [this] { reloadChannels(); }, Qt::QueuedConnection);
}

void M6LightingPrefsController::networkAddressesButtonUsed()
{
    // A choice made by hand is stored, unlike the alert's retry.
    applyInterface(selectedChoice(), true);
}

void M6LightingPrefsController::numberOfPortsFieldUsed(int kind)
{
    bool ok = false;
    const int n = countFields_[kind]->text().trimmed().toInt(&ok);
    // Text that is no number, or the number already in force, changes nothing; the reload then
    // puts the true count back into the field.
    if (ok && n != model_.portCount(PrefsDMX::Kind(kind)))
        model_.setPortCount(PrefsDMX::Kind(kind), n);
    reloadPorts(kind);
}

void M6LightingPrefsController::addPortButtonUsed(int kind)
{
    if (!model_.addPort(PrefsDMX::Kind(kind)))
        QApplication::beep();
    reloadPorts(kind);
}

void M6LightingPrefsController::deleteSelectedPortButtonUsed(int kind)
{
    const int row = tables_[kind]->currentRow();
    // No current row means there is nothing to delete.
    if (row < 0)
        return;
    model_.removePort(PrefsDMX::Kind(kind), row);
    reloadPorts(kind);
    // The rows after the deleted one move up, so the same selected row may now stand for another
    // port with other channels.
    if (kind == PrefsDMX::Inputs)
        reloadChannels();
}

void M6LightingPrefsController::portDragged(int kind, int from, int dropRow)
{
    if (!model_.movePort(PrefsDMX::Kind(kind), from, dropRow))
        return;
    reloadPorts(kind);
    // dropRow counts the rows as they were before the move. Moving down, the port leaves a gap
    // above its target: from 1 to 4 it lands in row 3. Moving up from 4 to 1, it lands in row 1.
    tables_[kind]->selectRow(from < dropRow ? dropRow - 1 : dropRow);
}

void M6LightingPrefsController::rgbwConversionModeButtonUsed()
{
    PrefsDMX::setRGBWMode(rgbwConversionModeButton_->currentData().toInt());
}

void M6LightingPrefsController::discoverButtonUsed()
{
    // Nothing is redrawn here; nodes that answer show up through the set-up notification and
    // refreshStatus().
    if (!model_.discover())
        QApplication::beep();
}

void M6LightingPrefsController::autoSetupButtonUsed(int kind)
{
    // If nothing was set up, the tables and the visible tab stay as they are.
    if (!model_.autoSetup(PrefsDMX::Kind(kind)))
        return;
    reloadPorts(kind);
    if (kind == PrefsDMX::Inputs)
        reloadChannels();
    // Brings the changed list to the front; the tabs were added in the order of the kinds, so the
    // kind is the tab's index.
    ioTabView_->setCurrentIndex(kind);
}
