/*
 * Builds and drives the widget of one inspector row: a bar with check box, name and info line
 * above controls chosen by the row's dynamic type. The constructor calls buildContent, which
 * creates those controls and, for kinds that need refreshing, leaves a closure in syncKind_. From
 * then on the row's state-changed callback leads to sync, which copies the row's state into the
 * widgets and runs that closure, while user input goes the other way, straight to the row's
 * methods. Some widgets shown here belong to the player, so prepareToBeDeleted has to detach them
 * before Qt destroys this view's children.
 */
#include "ui/builder/FIChainObjectView.h"

#include "media/library/FileAttributeDescriptor.h"
#include "ui/builder/ElementBoxView.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/FIRowKinds.h"
#include "ui/builder/UIBuilderView.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/additions/TimecodeStrings.h"
#include "ui/controls/views/PLNSColoredTextLabel.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/controls/views/PLTimecodeField.h"
#include "ui/items/PLUIObject.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
Qt::CheckState qtState(FIChainObject::CheckState s)
{
    switch (s) {
    case FIChainObject::CheckState::Off: return Qt::Unchecked;
    case FIChainObject::CheckState::On: return Qt::Checked;
    case FIChainObject::CheckState::Mixed: return Qt::PartiallyChecked;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new state is added without a mapping.
    return Qt::Unchecked;
}

FIChainObject::CheckState rowState(Qt::CheckState s)
{
    switch (s) {
    case Qt::Unchecked: return FIChainObject::CheckState::Off;
    case Qt::PartiallyChecked: return FIChainObject::CheckState::Mixed;
    case Qt::Checked: return FIChainObject::CheckState::On;
    }
    return FIChainObject::CheckState::Off;
}

// A text view that hands its text on when editing ends or enter is pressed.
class FITextView : public QPlainTextEdit {
public:
    FITextView(const std::shared_ptr<FITextViewObject>& row, QWidget* parent) : QPlainTextEdit(parent), row_(row)
    {
        // textChanged also fires when sync loads the row's text with setPlainText. Requiring focus
        // keeps such a load into an unfocused view from marking the row as being edited, which
        // would block later refreshes.
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            if (auto r = row_.lock(); r && hasFocus())
                r->setBeingEdited(true);
        });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Key_Enter is the keypad's key; the main Return key is Key_Return and falls through to
        // the base class, which inserts a line break. Enter hands the text on but leaves the focus
        // and the editing flag alone.
        if (event->key() == Qt::Key_Enter) {
            if (auto r = row_.lock())
                r->textViewUpdated(toPlainText());
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QPlainTextEdit::focusOutEvent(event);
        // Losing focus without having typed hands nothing on, so merely clicking through the view
        // writes no text.
        if (auto r = row_.lock(); r && r->isBeingEdited()) {
            r->textViewUpdated(toPlainText());
            // Cleared after the text is handed on: a sync started by textViewUpdated still sees
            // the flag and leaves the view's text alone.
            r->setBeingEdited(false);
        }
    }

private:
    std::weak_ptr<FITextViewObject> row_;
};

// Return on a selected row starts editing its "time" cell (the first column when there is none).
class ChapterKeys : public QObject {
public:
    // The table is also the parent, so the filter is destroyed with it and the raw pointer stays
    // valid for the filter's lifetime.
    explicit ChapterKeys(QTableWidget* table) : QObject(table), table_(table) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || watched != table_)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // While a cell is being edited its editor gets the keys, not the table.
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        const auto rows = table_->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return false;
        if (QTableWidgetItem* item = table_->item(rows.first().row(), 0))
            table_->editItem(item);
        // The key is consumed once a row is selected, even if its first cell has no item to edit.
        // Without a selection it goes on to the table.
        return true;
    }

private:
    QTableWidget* table_;
};
} // namespace

// The order matters: the content is built first, then the callback is installed, and the closing
// sync fills in everything, because the widgets are created with placeholder state only.
FIChainObjectView::FIChainObjectView(const FIChainObject::Ptr& row, QWidget* parent) : QWidget(parent), row_(row)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(3, 0, 3, 3);
    column->setSpacing(2);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    enableButton_ = new QCheckBox(this);
    // Needed so the box can show Mixed. It also makes a user's click step from off to partially
    // checked to checked, so a click on an off box reports Mixed first, which the row turns into
    // on.
    enableButton_->setTristate(true);
    enableButton_->setCheckState(Qt::Checked);
    enableButton_->setFixedHeight(kBarHeight);
    // clicked is not emitted by setCheckState, so sync can set the box without the row taking it
    // for a user action. stateChanged would not give that separation.
    connect(enableButton_, &QCheckBox::clicked, this, [this] { enableButtonUsed(); });
    bar->addWidget(enableButton_);
    title_ = new QLabel(this);
    bar->addWidget(title_, 1);
    infoTextField_ = new PLNSColoredTextLabel(this);
    bar->addWidget(infoTextField_);
    column->addLayout(bar);
    content_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content_, 1);
    // Decided once, while building: a row that gains or loses its second form later needs a new
    // view.
    if (row_ && row_->hasStorePresetButton()) {
        storePresetButton_ = new QCheckBox(QStringLiteral("Store All Settings"), content_);
        connect(storePresetButton_, &QCheckBox::clicked, this, [this] {
            if (row_ && !syncing_)
                row_->storePresetButtonUsed(rowState(storePresetButton_->checkState()));
        });
        contentLayout_->addWidget(storePresetButton_);
    }
    buildContent();
    if (row_) {
        // The row is shared and can outlive this view. The guarded pointer turns a late callback
        // into a no-op.
        QPointer<FIChainObjectView> self(this);
        row_->setStateChangedCallback([self] {
            if (self)
                self->sync();
        });
    }
    sync();
}

FIChainObjectView::~FIChainObjectView()
{
    // Covers owners that did not tear the view down themselves. It must happen here, since the
    // child widgets are deleted later, in the QWidget destructor, and would take the borrowed
    // views with them.
    prepareToBeDeleted();
}

void FIChainObjectView::prepareToBeDeleted()
{
    if (deleted_)
        return;
    // Set before anything is dismantled, so a sync or click arriving during teardown returns at
    // once, and a second call does nothing.
    deleted_ = true;
    // The row's own controls leave the player's items, which keep working.
    for (PLUIObjectControl* control : std::as_const(sharedControls_))
        if (auto item = control->myUIObject())
            item->removeView(control);
    qDeleteAll(sharedControls_);
    sharedControls_.clear();
    // Views the player owns are only shown here: they leave before this view's children go.
    for (const QPointer<QScrollArea>& scroll : std::as_const(scrolls_)) {
        if (!scroll)
            continue;
        // The builder must drop its link to the scroll area before the two are separated, because
        // the area is destroyed with this view and the builder is not.
        if (auto* builderView = dynamic_cast<UIBuilderView*>(scroll->widget()))
            builderView->setScrollView(nullptr);
        // A scroll area deletes the widget it holds. takeWidget gives that ownership up, and
        // hiding keeps the parentless widget from appearing as a window of its own.
        if (QWidget* v = scroll->takeWidget()) {
            v->hide();
            v->setParent(nullptr);
        }
    }
    scrolls_.clear();
    // A borrowed view may since have been moved into another row's view, so it is released only if
    // it is still inside this one. The same check makes a repeated entry harmless: the first pass
    // removes the view, the second finds it gone.
    for (const QPointer<QWidget>& v : std::as_const(borrowed_))
        if (v && isAncestorOf(v)) {
            v->hide();
            v->setParent(nullptr);
        }
    borrowed_.clear();
    if (row_) {
        // Dropped first, so that the row's own teardown cannot call back into this half-dismantled
        // view.
        row_->setStateChangedCallback(nullptr);
        row_->prepareToBeDeleted();
    }
}

// Kind 0 makes a slider, 1 a button, any other value a pop-up. Without an item the control is
// still created and laid out, just not connected. The returned control is deleted through
// sharedControls_, so callers must not delete it.
PLUIObjectControl* FIChainObjectView::shareItem(const std::shared_ptr<PLUIObject>& item, int kind)
{
    PLUIObjectControl* control = nullptr;
    switch (kind) {
    case 0: control = new PLSliderControl(content_); break;
    case 1: control = new PLButton(content_); break;
    default: control = new PLPopUpButton(content_); break;
    }
    control->setMinimumHeight(17);
    if (item)
        item->addView(control);
    sharedControls_.append(control);
    contentLayout_->addWidget(control);
    return control;
}

// The casts are tried in order and the first match wins, so a more specific test has to stand
// before a general one. Rows built from shared controls set no syncKind_, as those controls are
// attached to the items themselves. A row matching nothing gets an empty content area.
void FIChainObjectView::buildContent()
{
    if (auto shared = std::dynamic_pointer_cast<FISharedControlRow>(row_)) {
        switch (shared->itemKind()) {
        case FISharedControlRow::ItemKind::Slider: shareItem(shared->item(), 0); break;
        case FISharedControlRow::ItemKind::Button: shareItem(shared->item(), 1); break;
        case FISharedControlRow::ItemKind::PopUpButton: shareItem(shared->item(), 2); break;
        case FISharedControlRow::ItemKind::LocalPreset: break;   // the zone preset control is not built here
        }
        return;
    }
    if (auto movie = std::dynamic_pointer_cast<FISimpleMovieControlsObject>(row_)) {
        shareItem(movie->timeItem(), 0);
        auto* buttons = new QHBoxLayout;
        contentLayout_->addLayout(buttons);
        for (const auto& item : {movie->pauseItem(), movie->muteItem()}) {
            PLUIObjectControl* b = shareItem(item, 1);
            // shareItem has already put the button in the vertical layout. It is taken out there
            // and placed in the horizontal one; its parent remains content_.
            contentLayout_->removeWidget(b);
            buttons->addWidget(b);
        }
        return;
    }
    if (auto element = std::dynamic_pointer_cast<FIElementRow>(row_)) {
        auto* box = new QWidget(content_);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        contentLayout_->addWidget(box, 1);
        // Remembers which element is displayed without keeping it alive, so the view is rebuilt
        // only when the row reports a different element.
        auto shown = std::make_shared<std::weak_ptr<ElementBox>>();
        // On the heap because the closure is copyable and all its copies must see the same
        // pointer. It is freed with box, which is destroyed only after deleted_ has stopped sync
        // from running the closure again.
        auto* current = new QPointer<ElementBoxView>();
        connect(box, &QObject::destroyed, [current] { delete current; });
        syncKind_ = [element, box, boxLayout, shown, current] {
            const auto e = element->element();
            if (e == shown->lock())
                return;
            // The guarded pointer is null when there was no earlier view or it has already gone,
            // and deleting null does nothing. Deleting the widget also removes it from the layout.
            delete current->data();
            *shown = e;
            if (e) {
                *current = ElementViewRegistry::makeElementView(e, box);
                boxLayout->addWidget(current->data());
            }
        };
        return;
    }
    if (auto quad = std::dynamic_pointer_cast<FIQuadSpriteView>(row_)) {
        auto* box = new QWidget(content_);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        contentLayout_->addWidget(box, 1);
        // The player's view is looked up on each sync, so one that appears later is picked up
        // then, and one that moved to another parent is fetched back.
        syncKind_ = [this, quad, box, boxLayout] {
            QWidget* v = quad->quadSpriteView();
            if (!v || v->parentWidget() == box)
                return;
            v->setParent(box);
            boxLayout->addWidget(v);
            // Changing a widget's parent hides it, so it has to be shown again explicitly.
            v->show();
            borrowed_.append(v);
        };
        return;
    }
    if (auto builderRow = std::dynamic_pointer_cast<FIUIBuilderObject>(row_)) {
        auto* scroll = new QScrollArea(content_);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        contentLayout_->addWidget(scroll, 1);
        auto* inspect = new QPushButton(QStringLiteral("Inspect"), content_);
        inspect->setFocusPolicy(Qt::NoFocus);   // a click on it inspects nothing itself
        // Signal handlers hold the row weakly and do nothing once it has gone; they never extend
        // its life.
        std::weak_ptr<FIUIBuilderObject> weak = builderRow;
        connect(inspect, &QPushButton::clicked, this, [weak] {
            if (auto r = weak.lock())
                r->inspectUIButtonUsed();
        });
        contentLayout_->addWidget(inspect);
        syncKind_ = [this, builderRow, scroll] {
            QWidget* v = builderRow->uiBuilderView();
            if (!v || scroll->widget() == v)
                return;
            // The builder keeps its height and takes the visible width; the top-left shows.
            v->resize(scroll->viewport()->width(), v->height());
            // setWidget makes the scroll area the owner, which is why the area is recorded in
            // scrolls_ for teardown to take the builder out again. The area is not set to resize
            // its widget, so the size given just before is kept.
            scroll->setWidget(v);
            if (auto* builderView = dynamic_cast<UIBuilderView*>(v))
                builderView->setScrollView(scroll);
            scroll->horizontalScrollBar()->setValue(0);
            scroll->verticalScrollBar()->setValue(0);
            scrolls_.append(scroll);
        };
        return;
    }
    // Must precede the plain text field below: both are the same row class and differ only in
    // timecodeEntry, which is read once here.
    if (auto text = std::dynamic_pointer_cast<FITextFieldObject>(row_); text && text->timecodeEntry()) {
        auto* field = new PLTimecodeField(content_);
        field->setObjectName(QStringLiteral("timecodeField"));
        std::weak_ptr<FITextFieldObject> weak = text;
        connect(field, &PLTimecodeField::timeInSecondsChanged, this, [weak](double seconds) {
            if (auto r = weak.lock())
                r->timecodeFieldUsed(seconds);
        });
        contentLayout_->addWidget(field);
        syncKind_ = [text, field] {
            if (field->editing())
                return;
            field->setFps(text->timecodeFieldFPS());
            const QVariant shown = field->objectValue();
            // The number test matters at zero: a field without a number converts to 0.0 and would
            // look equal to a row at 0 seconds, staying unfilled. A field already holding the
            // row's value, say 12.5, is not set again.
            if (!PLTimecodeFormatter::isNumberValue(shown) || shown.toDouble() != text->timecodeSeconds())
                field->setTimeInSeconds(text->timecodeSeconds());
        };
        return;
    }
    if (auto text = std::dynamic_pointer_cast<FITextFieldObject>(row_)) {
        auto* field = new PLNSTextField(content_);
        std::weak_ptr<FITextFieldObject> weak = text;
        field->setAction([weak](PLNSTextField* sender) {
            if (auto r = weak.lock())
                r->textFieldUsed(sender->stringValue());
        });
        contentLayout_->addWidget(field);
        syncKind_ = [text, field] {
            // A refresh during typing must not replace the unfinished text.
            if (!field->editing() && field->stringValue() != text->displayedText())
                field->setStringValue(text->displayedText());
        };
        return;
    }
    if (auto textView = std::dynamic_pointer_cast<FITextViewObject>(row_)) {
        auto* view = new FITextView(textView, content_);
        contentLayout_->addWidget(view, 1);
        syncKind_ = [textView, view] {
            // The comparison avoids needless setPlainText calls, which would reset the cursor and
            // the undo history.
            if (!textView->isBeingEdited() && view->toPlainText() != textView->displayedText())
                view->setPlainText(textView->displayedText());
        };
        return;
    }
    if (auto size = std::dynamic_pointer_cast<FISizeObject>(row_)) {
        auto* fields = new QHBoxLayout;
        auto* w = new PLNSTextField(content_);
        auto* h = new PLNSTextField(content_);
        fields->addWidget(w);
        fields->addWidget(new QLabel(QStringLiteral("x"), content_));
        fields->addWidget(h);
        contentLayout_->addLayout(fields);
        std::weak_ptr<FISizeObject> weak = size;
        // Both fields share one action that sends both strings, so committing the width also
        // submits whatever the height field holds at that moment.
        auto used = [weak, w, h](PLNSTextField*) {
            if (auto r = weak.lock())
                r->textFieldUsed(w->stringValue(), h->stringValue());
        };
        w->setAction(used);
        h->setAction(used);
        syncKind_ = [size, w, h] {
            // Each field is guarded separately: while the width is being edited, the height still
            // follows the row.
            if (!w->editing())
                w->setStringValue(QString::number(size->displayedSize().width()));
            if (!h->editing())
                h->setStringValue(QString::number(size->displayedSize().height()));
        };
        return;
    }
    if (auto style = std::dynamic_pointer_cast<FISizePosStyle>(row_)) {
        auto* popUp = new QComboBox(content_);
        popUp->addItems(FISizePosStyle::styleNames());
        contentLayout_->addWidget(popUp);
        syncKind_ = [style, popUp] {
            const QSignalBlocker quiet(popUp);   // showing the value fires nothing
            popUp->setCurrentIndex(int(style->selectedIndex()));
        };
        std::weak_ptr<FISizePosStyle> weak = style;
        // activated reports user choices, including picking the current entry again, and is not
        // emitted by setCurrentIndex.
        connect(popUp, &QComboBox::activated, this, [weak](int index) {
            if (auto r = weak.lock())
                r->popUpButtonUsed(index);
        });
        return;
    }
    if (auto chapters = std::dynamic_pointer_cast<FIMovieChapters>(row_)) {
        auto* table = new QTableWidget(0, 2, content_);
        table->setHorizontalHeaderLabels({QStringLiteral("time"), QStringLiteral("title")});
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setEditTriggers(QAbstractItemView::EditKeyPressed);   // a double click does nothing
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        table->installEventFilter(new ChapterKeys(table));
        contentLayout_->addWidget(table, 1);
        auto* bar = new QHBoxLayout;
        auto* add = new QPushButton(QStringLiteral("+"), content_);
        auto* remove = new QPushButton(QStringLiteral("-"), content_);
        bar->addWidget(add);
        bar->addWidget(remove);
        bar->addStretch(1);
        contentLayout_->addLayout(bar);
        std::weak_ptr<FIMovieChapters> weak = chapters;
        // True while the table is being filled. It is shared between the filling closure and the
        // two table handlers, so that loading is not mistaken for user input.
        auto loading = std::make_shared<bool>(false);
        connect(add, &QPushButton::pressed, this, [weak] {
            if (auto r = weak.lock())
                r->addChapter();
        });
        connect(remove, &QPushButton::pressed, this, [weak] {
            if (auto r = weak.lock())
                r->deleteSelectedChapters();
        });
        connect(table, &QTableWidget::itemSelectionChanged, this, [weak, table, loading] {
            auto r = weak.lock();
            if (!r || *loading)
                return;
            QList<qint64> rows;
            for (const auto& index : table->selectionModel()->selectedRows())
                rows << index.row();
            r->setSelectedRows(rows);
        });
        connect(table, &QTableWidget::itemChanged, this, [weak, loading](QTableWidgetItem* item) {
            auto r = weak.lock();
            if (!r || *loading)
                return;
            // The item's text, column and row are read before the call runs. Don't use item
            // afterwards: a sync triggered by the call replaces the table's items and deletes the
            // old ones.
            r->setObjectValue(item->text(), item->column() == 0 ? QStringLiteral("time") : QStringLiteral("title"), item->row());
        });
        syncKind_ = [chapters, table, loading] {
            *loading = true;
            table->setRowCount(int(chapters->numberOfRows()));
            for (int r = 0; r < table->rowCount(); ++r) {
                const double seconds = chapters->valueAt(r, QStringLiteral("time")).toDouble();
                // The table owns its items, and setItem deletes the one it replaces. The seconds
                // are shown as a timecode string at the chapters' frame rate.
                table->setItem(r, 0,
                               new QTableWidgetItem(TimecodeStringFromSeconds(TimecodeRounding::Nearest, false, false, true, seconds,
                                                                              chapters->smpteFPS())));
                table->setItem(r, 1, new QTableWidgetItem(chapters->valueAt(r, QStringLiteral("title")).toString()));
            }
            table->clearSelection();
            for (qint64 r : chapters->selectedRows())
                table->selectRow(int(r));
            *loading = false;
        };
        return;
    }
}

// Copies state from the row to the widgets and never the reverse, so it can be repeated at any
// time. It does nothing once either side is torn down.
void FIChainObjectView::sync()
{
    if (deleted_ || !row_ || row_->deleted())
        return;
    // Makes the store-preset handler ignore whatever happens while the widgets are being set.
    syncing_ = true;
    title_->setText(row_->name());
    enableButton_->setCheckState(qtState(row_->enableState()));
    enableButton_->setVisible(!row_->enableButtonHidden());
    if (storePresetButton_ && row_->storePresetState())
        storePresetButton_->setCheckState(qtState(*row_->storePresetState()));
    infoTextField_->setText(row_->infoText());
    infoTextField_->setAltColor(row_->infoColor());
    content_->setVisible(row_->expanded());
    // Runs for a collapsed row too, so the hidden controls are already current when the row
    // expands.
    if (syncKind_)
        syncKind_();
    syncing_ = false;
    update();
}

void FIChainObjectView::enableButtonUsed()
{
    if (deleted_ || !row_ || row_->deleted())
        return;
    row_->enableButtonUsed(rowState(enableButton_->checkState()));
    // Qt has already moved the box, perhaps to a state the row did not adopt: from off it shows
    // Mixed while the row goes to on. Syncing here corrects the box even if the row sent no
    // callback.
    sync();
}

void FIChainObjectView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // A line along the top of the title bar.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
}
