/*
 * Makes the advanced output table's cells by column identifier and ties each cell's control to one
 * canvas window. Reloading reads the window's current values into the control, and user input goes
 * to the mode's controller, so no cell changes the window itself. Both the window and the
 * controller may be missing: reloading then shows a neutral state, and input is not passed on. The
 * source and rectangle cells reload after input, so they show what the window really holds.
 */
#include "app/modes/views/PCATableCellView.h"

#include "app/modes/PCARectText.h"
#include "app/modes/ProjCanvasAdvancedController.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "platform/foundation/MainThread.h"
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

QHBoxLayout* cellLayout(QWidget* w)
{
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(2, 0, 2, 0);
    l->setSpacing(2);
    return l;
}

// Only the pop-up's own choice may act: the items' own deliveries are cut, submenus included.
void nullifyTargetsAndActions(QMenu* menu)
{
    for (QAction* a : menu->actions()) {
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        if (a->menu())
            nullifyTargetsAndActions(a->menu());
    }
}

// Searches depth first and matches an item's data, not its text. An action that opens a submenu is
// never a match itself. The type is checked because toString would turn a number into text as
// well.
QAction* findItem(QMenu* menu, const QString& tapName)
{
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            if (QAction* found = findItem(a->menu(), tapName))
                return found;
        } else if (!a->isSeparator() && a->data().typeId() == QMetaType::QString && a->data().toString() == tapName) {
            return a;
        }
    }
    return nullptr;
}

} // namespace

// Where one class serves several columns, it is given the identifier to tell them apart later. An
// unknown identifier gives null, which the caller has to expect.
PCATableCellView* PCATableCellView::create(const QString& id, QWidget* parent)
{
    if (id == QLatin1String("PCAEnabled") || id == QLatin1String("PCAFlipH") || id == QLatin1String("PCAFlipV"))
        return new PCATCToggle(id, parent);
    if (id == QLatin1String("PCASource"))
        return new PCATCSource(parent);
    if (id == QLatin1String("PCASourceRect") || id == QLatin1String("PCAWindowFrame"))
        return new PCATCRect(id, parent);
    if (id == QLatin1String("PCASizeMode"))
        return new PCATCSizeMode(parent);
    return nullptr;
}

PCATableCellView::PCATableCellView(const QString& identifier, QWidget* parent)
    : QWidget(parent), identifier_(identifier)
{
    setObjectName(identifier);
}

void PCATableCellView::reloadData()
{
    if (!isMainThread()) {
        // The cell may be deleted before the main thread gets to the call. The QPointer is null by
        // then, and the reload is dropped.
        QPointer<PCATableCellView> self(this);
        runOnMain([self] {
            if (self)
                self->reloadData();
        });
        return;
    }
    reloadControls();
}

// ---- check boxes

PCATCToggle::PCATCToggle(const QString& identifier, QWidget* parent)
    : PCATableCellView(identifier, parent), toggle_(new QCheckBox(this))
{
    toggle_->setObjectName(identifier + QStringLiteral("Toggle"));
    auto* l = cellLayout(this);
    l->addStretch();
    l->addWidget(toggle_);
    l->addStretch();
    // `clicked` comes from the user and not from setChecked, so a reload is not sent back to the
    // controller as a change.
    connect(toggle_, &QCheckBox::clicked, this, [this] { toggleUsed(); });
}

void PCATCToggle::reloadControls()
{
    const auto w = canvasWindowPtr();
    bool on = false;
    // The last branch means PCAFlipV, the only other identifier that `create` gives this class.
    // toggleUsed chooses in the same way, so a new toggle column needs a branch in both.
    if (w)
        on = identifier() == QLatin1String("PCAEnabled") ? w->enabled()
           : identifier() == QLatin1String("PCAFlipH")   ? w->flipH()
                                                          : w->flipV();
    toggle_->setChecked(on);
}

void PCATCToggle::toggleUsed()
{
    const auto w = canvasWindowPtr();
    const auto c = advController();
    if (!w || !c)
        return;
    // Qt switches the box before it emits `clicked`, so this is already the state the user wants.
    const bool on = toggle_->isChecked();
    if (identifier() == QLatin1String("PCAEnabled"))
        c->setWindowEnabled(w, on);
    else if (identifier() == QLatin1String("PCAFlipH"))
        c->setWindowFlipH(w, on);
    else
        c->setWindowFlipV(w, on);
}

// ---- source pop-up

PCATCSource::PCATCSource(QWidget* parent) : PCATableCellView(QStringLiteral("PCASource"), parent), sourcePUB_(new QPushButton(this))
{
    sourcePUB_->setObjectName(QStringLiteral("PCASourcePopUp"));
    cellLayout(this)->addWidget(sourcePUB_);
}

// Rebuilds the pop-up from the controller's taps, ticks the window's source and shows its title.
// Without a controller or a menu the button keeps only the title.
void PCATCSource::reloadControls()
{
    const auto w = canvasWindowPtr();
    const auto c = advController();
    const QString source = w ? w->source() : QString();
    // A fresh menu on every reload: the taps may have changed.
    if (QMenu* old = sourcePUB_->menu()) {
        // Detached first and deleted later, because this can run inside the old menu's own
        // `triggered` signal by way of sourcePUBUsed. Deleting it at once would destroy the sender
        // during its emission.
        sourcePUB_->setMenu(nullptr);
        old->deleteLater();
    }
    const auto rep = c ? c->allTapsMenuRep() : nullptr;
    // Used when no menu item matches, so a source whose tap has gone from the menu still shows by
    // its own name. A match replaces it with the item's text.
    QString title = source.isEmpty() ? QStringLiteral("Main Output") : source;
    if (rep) {
        if (QMenu* menu = PLSystemMenus::createNSMenuFromMe(*rep)) {
            // The button becomes the owner. setParent without flags would clear the window type
            // and turn the menu into a plain child widget, so its own flags are passed along.
            menu->setParent(sourcePUB_, menu->windowFlags());
            nullifyTargetsAndActions(menu);
            QObject::connect(menu, &QMenu::triggered, this, [this](QAction* a) {
                // An action without string data is passed on as an empty name, which sourcePUBUsed
                // takes as no choice.
                sourcePUBUsed(a && a->data().typeId() == QMetaType::QString ? a->data().toString() : QString());
            });
            if (QAction* selected = findItem(menu, source)) {
                selected->setCheckable(true);
                selected->setChecked(true);
                title = selected->text();
            }
            sourcePUB_->setMenu(menu);
        }
    }
    sourcePUB_->setText(title);
}

void PCATCSource::sourcePUBUsed(const QString& tapName)
{
    const auto w = canvasWindowPtr();
    const auto c = advController();
    // A heading or separator: nothing chosen, the pop-up shows the source again.
    if (tapName.isEmpty() || !w || !c) {
        reloadData();
        return;
    }
    c->setWindowSource(w, tapName);
    // Title and tick are read back from the window, so they are right even if its source did not
    // become the chosen one.
    reloadData();
}

// ---- rectangles

PCATCRect::PCATCRect(const QString& identifier, QWidget* parent)
    : PCATableCellView(identifier, parent), field_(new QLineEdit(this)), adjustButton_(new QToolButton(this))
{
    field_->setObjectName(identifier + QStringLiteral("Field"));
    adjustButton_->setObjectName(identifier + QStringLiteral("Adjust"));
    adjustButton_->setText(QStringLiteral("\u2026"));
    adjustButton_->setToolTip(QStringLiteral("Adjust"));
    auto* l = cellLayout(this);
    l->addWidget(field_, 1);
    l->addWidget(adjustButton_);
    connect(field_, &QLineEdit::editingFinished, this, [this] { textFieldUsed(); });
    connect(adjustButton_, &QToolButton::clicked, this, [this] { adjustClicked(); });
}

void PCATCRect::reloadControls()
{
    const auto w = canvasWindowPtr();
    // Without a window the field shows the text of a zero rectangle, not one left over from
    // earlier.
    const QRectF r = !w ? QRectF() : identifier() == QLatin1String("PCASourceRect") ? w->sourceRect() : w->displayFrame();
    const QString text = PCARectText::textForRect(r);
    // Setting an equal text would still move the cursor and drop the selection.
    if (field_->text() != text)
        field_->setText(text);
}

void PCATCRect::textFieldUsed()
{
    const auto w = canvasWindowPtr();
    const auto c = advController();
    // Leaving an untouched field also ends here. Comparing with the text that reloadControls would
    // write keeps that from reaching the controller as an edit.
    if (w && c && field_->text() != PCARectText::textForRect(identifier() == QLatin1String("PCASourceRect")
                                                                 ? w->sourceRect()
                                                                 : w->displayFrame())) {
        if (identifier() == QLatin1String("PCASourceRect"))
            c->setWindowSourceRectFromText(w, field_->text());
        else
            c->setWindowFrameFromText(w, field_->text());
    }
    // Also what does not parse: the text returns to the current rectangle.
    reloadData();
}

// ---- sizing mode

PCATCSizeMode::PCATCSizeMode(QWidget* parent)
    : PCATableCellView(QStringLiteral("PCASizeMode"), parent), modePUB_(new QComboBox(this))
{
    modePUB_->setObjectName(QStringLiteral("PCASizeModePopUp"));
    // The position is also the tag stored as item data, Fit = 0 to Copy = 3. Tags are compared
    // with int(canvasSizingMode()), so this order has to follow that enum's values.
    const char* titles[] = {"Fit", "Fill", "Stretch", "Copy"};
    for (int tag = 0; tag < 4; ++tag)
        modePUB_->addItem(QString::fromLatin1(titles[tag]), tag);
    cellLayout(this)->addWidget(modePUB_);
    // `activated` comes from the user's choice only and not from setCurrentIndex, so a reload does
    // not write the mode back.
    connect(modePUB_, &QComboBox::activated, this, [this](int index) { modePUBUsed(index); });
}

void PCATCSizeMode::reloadControls()
{
    const auto w = canvasWindowPtr();
    // Index -1 leaves the pop-up blank. findData also returns -1 for a mode without an entry, with
    // the same result.
    modePUB_->setCurrentIndex(w ? modePUB_->findData(int(w->canvasSizingMode())) : -1);
}

void PCATCSizeMode::modePUBUsed(int index)
{
    const auto w = canvasWindowPtr();
    const auto c = advController();
    // The controller gets the stored tag, not the row, so the two need not stay equal here.
    if (w && c && index >= 0)
        c->setWindowSizingMode(w, modePUB_->itemData(index).toInt());
}
