/*
 * Chooses an inspector row for an attribute descriptor and implements how the rows load and store
 * what they show. The factory creates a row, gives it the inspector and then the descriptor; the
 * row's _bindKind later pulls an item, element, view or value from the inspector. Value rows keep
 * a displayed copy and send user edits back through setValueForAttributeKey, so the inspector
 * holds the value and the row only mirrors it. Chapter edits are the most involved: they re-sort
 * the list, hand it on whole, and finish their selection work in a task on the main thread.
 */
#include "ui/builder/FIRowKinds.h"

#include "media/library/FileAttributeDescriptor.h"
#include "media/library/PLFile.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/builder/models/ElementBox.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/controls/additions/TimeColorStrings.h"
#include "ui/controls/additions/TimecodeStrings.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/windows/ModWinGeometry.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// These strings are both the keys in each chapter map given to the inspector and the table's
// column names, so changing one changes the data format as well as the table.
const QString kTime = QStringLiteral("time");
const QString kTitle = QStringLiteral("title");

// The dynamic cast gives null both for a null object and for an object of another type, so callers
// need just one null check.
template <class Item>
std::shared_ptr<PLUIObject> itemOfKind(const std::shared_ptr<MirxObject>& object)
{
    return std::dynamic_pointer_cast<Item>(object);
}

std::shared_ptr<PLUIObject> itemFor(FISharedControlRow::ItemKind kind, const std::shared_ptr<MirxObject>& object)
{
    switch (kind) {
    case FISharedControlRow::ItemKind::Slider: return itemOfKind<SliderUIObject>(object);
    case FISharedControlRow::ItemKind::Button: return itemOfKind<ButtonUIObject>(object);
    case FISharedControlRow::ItemKind::PopUpButton: return itemOfKind<PopUpButtonUIObject>(object);
    case FISharedControlRow::ItemKind::LocalPreset: return itemOfKind<LocalPresetUIObject>(object);
    }
    // Reached only when kind holds a value outside the enumerators. With no default case,
    // compilers can warn when a new enumerator is left unhandled.
    return nullptr;
}
} // namespace

// ---- the choice of kind

FIChainObject::Ptr FIRowKinds::createRowForDescriptor(const std::shared_ptr<FileAttributeDescriptor>& descriptor,
                                                      const std::shared_ptr<FIFileInspectorProtocol>& inspector)
{
    if (!descriptor)
        return nullptr;
    FIChainObject::Ptr row;
    const QString key = descriptor->attributeKey();
    // The view type alone picks the class, except for type 0, which covers several special rows
    // told apart by attribute key. An unlisted key under type 0 leaves row null and so produces no
    // row.
    switch (descriptor->viewType()) {
    case 0:
        if (key == QLatin1String("imgSrcElementGroup") || key == QLatin1String("txtSrcElementGroup")) {
            row = ObjectChainObject::create<FISrcElementChainObject>();
        } else if (key == QLatin1String("txtFileElementGroup")) {
            row = ObjectChainObject::create<FIFileElementChainObject>();
        } else if (key == QLatin1String("durInBars") || key == QLatin1String("tcStart")) {
            // One class serves both keys with opposite flags: durInBars accepts numbers only,
            // tcStart accepts timecode. The flags are set before the descriptor arrives below, so
            // a bind already sees the right mode.
            auto text = ObjectChainObject::create<FITextFieldObject>();
            text->setNumbersOnly(key == QLatin1String("durInBars"));
            text->setTimecodeEntry(key == QLatin1String("tcStart"));
            row = text;
        } else if (key == QLatin1String("movControls")) {
            row = ObjectChainObject::create<FISimpleMovieControlsObject>();
            row->hideEnableButton();
        } else if (key == QLatin1String("chapters")) {
            row = ObjectChainObject::create<FIMovieChapters>();
        } else if (key == QLatin1String("sizeAndPosStyle")) {
            row = ObjectChainObject::create<FISizePosStyle>();
        }
        break;
    case 1: row = ObjectChainObject::create<FISlider>(); break;
    case 2: row = ObjectChainObject::create<FIButton>(); break;
    case 3: row = ObjectChainObject::create<FIPopUpButton>(); break;
    case 4: row = ObjectChainObject::create<FISizeObject>(); break;
    case 6: row = ObjectChainObject::create<FITextFieldObject>(); break;
    case 7: {
        auto text = ObjectChainObject::create<FITextFieldObject>();
        text->setNumbersOnly(true);
        row = text;
        break;
    }
    case 8: row = ObjectChainObject::create<FITextViewObject>(); break;
    case 9: row = ObjectChainObject::create<FIUIBuilderObject>(); break;
    case 10:
        row = ObjectChainObject::create<FILocalPresetItem>();
        row->hideEnableButton();
        break;
    case 11: row = ObjectChainObject::create<FIRectangleElement>(); break;
    case 12: row = ObjectChainObject::create<FIQuadSpriteView>(); break;
    default: break;   // 5 and above 12: no row
    }
    if (!row)
        return nullptr;
    // The inspector goes in before the descriptor because binding needs both: without an
    // inspector, the _bindKind methods keep their old state or fall back to empty or default
    // values.
    row->setFileInspector(inspector);
    row->setAttributeDescriptor(descriptor);
    return row;
}

// ---- shared-control rows

FISharedControlRow::FISharedControlRow(ItemKind kind) : itemKind_(kind) {}

// Looks the item up afresh at each bind. A missing inspector or descriptor, or an object of
// another kind under the key, clears the earlier item rather than leaving it shown.
void FISharedControlRow::_bindKind()
{
    const auto inspector = fileInspector();
    const auto d = attributeDescriptor();
    item_ = inspector && d ? itemFor(itemKind_, inspector->objectForAttributeKey(d->attributeKey())) : nullptr;
}

void FISharedControlRow::prepareToBeDeleted()
{
    // A row already marked deleted returns here, so the base teardown is not run a second time.
    if (deleted())
        return;
    FIChainObject::prepareToBeDeleted();
    item_.reset();   // the player owns it
}

FISlider::FISlider() : FISharedControlRow(ItemKind::Slider)
{
    setName(QStringLiteral("Slider"));
}
FIButton::FIButton() : FISharedControlRow(ItemKind::Button)
{
    setName(QStringLiteral("Button"));
}
FIPopUpButton::FIPopUpButton() : FISharedControlRow(ItemKind::PopUpButton)
{
    setName(QStringLiteral("Pop Up Button"));
}
FILocalPresetItem::FILocalPresetItem() : FISharedControlRow(ItemKind::LocalPreset)
{
    setName(QStringLiteral("Zone Preset UI"));
}

// ---- embedding rows

FIElementRow::FIElementRow(const QString& name, const char* missingLog, bool rebindOnRefresh)
    : missingLog_(missingLog), rebindOnRefresh_(rebindOnRefresh)
{
    setName(name);
}

// Without an inspector or descriptor the earlier element stays and no change is signalled. With
// both, the lookup result replaces it even when null, and the view is told either way.
void FIElementRow::_bindKind()
{
    const auto inspector = fileInspector();
    const auto d = attributeDescriptor();
    if (!inspector || !d)
        return;
    element_ = std::dynamic_pointer_cast<ElementBox>(inspector->objectForAttributeKey(d->attributeKey()));
    // missingLog_ is a format string that receives the key as its one string argument. Only the
    // pointer is kept, so the text must outlive the row; the subclasses pass string literals.
    if (!element_)
        PLLog(missingLog_, qPrintable(d->attributeKey()));
    _stateChanged();
}

// Rebinding here is opt-in through the constructor flag. Of the embedding rows below, only
// FIFileElementChainObject passes true; the other two keep their element until the next bind.
void FIElementRow::refresh()
{
    FIChainObject::refresh();
    if (rebindOnRefresh_ && attributeDescriptor())
        _bindKind();
}

FISrcElementChainObject::FISrcElementChainObject()
    : FIElementRow(QStringLiteral("Src Mode Picker"), "err: srcElement was nil for %s", false)
{
}
// The %.0s takes the key argument but prints none of it, which lets this message share the logging
// call in _bindKind with the one that does print the key.
FIFileElementChainObject::FIFileElementChainObject()
    : FIElementRow(QStringLiteral("Image Mode"), "err: fileElement was nil%.0s", true)
{
}
FIRectangleElement::FIRectangleElement()
    : FIElementRow(QStringLiteral("Rectangle Element"), "\t\terr: could not get rect element%.0s", false)
{
}

// ---- quad row

FIQuadSpriteView::FIQuadSpriteView()
{
    setName(QStringLiteral("Quad Sprite View"));
}

// The view is held in a QPointer, which turns null by itself when the widget is destroyed, so
// readers must expect null even after a successful bind.
void FIQuadSpriteView::_bindKind()
{
    const auto inspector = fileInspector();
    const auto d = attributeDescriptor();
    quadSpriteView_ = inspector && d ? inspector->viewForAttributeKey(d->attributeKey()) : nullptr;
    _stateChanged();
}

void FIQuadSpriteView::refresh()
{
    FIChainObject::refresh();
    if (!attributeDescriptor())
        return;
    _bindKind();
    // Only refresh reports a missing view; a plain bind that finds none stays silent.
    if (!quadSpriteView_)
        PLLog("\t\terr: could not get QSV");
}

// ---- UI builder row

FIUIBuilderObject::FIUIBuilderObject()
{
    setName(QStringLiteral("UI Builder"));
}

void FIUIBuilderObject::_bindKind()
{
    const auto inspector = fileInspector();
    const auto d = attributeDescriptor();
    // Once a builder is found, later binds return here and keep it, even if the descriptor has
    // changed. Only prepareToBeDeleted lets go of it.
    if (uiBuilder_ || !inspector || !d)
        return;
    uiBuilder_ = std::dynamic_pointer_cast<UIBuilder>(inspector->objectForAttributeKey(d->attributeKey()));
    // The view is asked for only together with a builder, so the row does not show a view whose
    // builder it could not get.
    if (uiBuilder_)
        uiBuilderView_ = inspector->viewForAttributeKey(d->attributeKey());
    _stateChanged();
}

void FIUIBuilderObject::refresh()
{
    FIChainObject::refresh();
    if (!uiBuilder_ && attributeDescriptor())
        _bindKind();
}

void FIUIBuilderObject::inspectUIButtonUsed()
{
    const auto inspector = fileInspector();
    const auto d = attributeDescriptor();
    if (!inspector || !d)
        return;
    // Asks the inspector again instead of using uiBuilder_, so the button opens the builder that
    // is current now, which may differ from the one the row took when it was bound.
    if (auto builder = std::dynamic_pointer_cast<UIBuilder>(inspector->objectForAttributeKey(d->attributeKey())))
        UIBuilder::inspectThisObject(builder);
}

void FIUIBuilderObject::prepareToBeDeleted()
{
    if (deleted())
        return;
    FIChainObject::prepareToBeDeleted();
    uiBuilder_.reset();
    uiBuilderView_.clear();
}

// ---- text field row

FITextFieldObject::FITextFieldObject()
{
    setName(QStringLiteral("Text"));
}

// Switches the mode and signals the change, but leaves displayedText_ as it was; the text takes
// the new form at the next bind.
void FITextFieldObject::setTimecodeEntry(bool timecodeEntry)
{
    timecodeEntry_ = timecodeEntry;
    _stateChanged();
}

std::optional<double> FITextFieldObject::numberFromString(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The C form is tried first and wins over the locale. On a German system "1,5" fails here and
    // is then read as 1.5 by the locale, while "1.234" is already taken as 1.234 and not as 1234.
    double v = trimmed.toDouble(&ok);
    if (!ok)
        v = QLocale::system().toDouble(trimmed, &ok);
    // Text such as "inf" or "nan" can parse successfully, so finiteness needs its own test.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

void FITextFieldObject::_bindKind()
{
    const auto inspector = fileInspector();
    const auto d = attributeDescriptor();
    const QVariant value = inspector && d ? inspector->valueForAttributeKey(d->attributeKey()) : QVariant();
    if (timecodeEntry_) {
        // Two rates are kept because they treat an unknown rate differently. If the inspector
        // reports 0, timecodeFPS_ becomes 30 so that formatting and parsing still work, while
        // timecodeFieldFPS_ becomes 0. Without an inspector both are 30.
        const double fps = inspector ? inspector->playerFPS() : 30.0;
        const bool known = std::isfinite(fps) && fps > 0;
        timecodeFPS_ = known ? fps : 30.0;
        timecodeFieldFPS_ = known ? fps : 0.0;
        // A value that is missing, not numeric or not finite is shown as time zero.
        const double seconds = PLSnapshotValue::number(value).value_or(0.0);
        timecodeSeconds_ = std::isfinite(seconds) ? seconds : 0.0;
        displayedText_ = TimecodeStringFromSeconds(TimecodeRounding::Nearest, false, false, false, timecodeSeconds_, timecodeFPS_);
    } else {
        displayedText_ = value.isValid() ? value.toString() : QString();
    }
}

void FITextFieldObject::timecodeFieldUsed(double seconds)
{
    const auto inspector = fileInspector();
    if (!attributeDescriptor() || !inspector || !std::isfinite(seconds))
        return;
    // Storing comes before refresh(), so whatever a refresh reads back is already the new time.
    // Edits are written under currentAttributeKey(), while binds read under the descriptor's own
    // key.
    inspector->setValueForAttributeKey(seconds, currentAttributeKey());
    timecodeSeconds_ = seconds;
    displayedText_ = TimecodeStringFromSeconds(TimecodeRounding::Nearest, false, false, false, seconds, timecodeFPS_);
    refresh();
}

void FITextFieldObject::textFieldUsed(const QString& text)
{
    const auto inspector = fileInspector();
    if (!attributeDescriptor() || !inspector)
        return;
    const QString key = currentAttributeKey();
    // Timecode entry is checked first and so overrides numbersOnly_ if both flags are set.
    if (timecodeEntry_) {
        double seconds = 0;
        // Parsing uses timecodeFPS_, which is never 0, and not the field's rate. Text that does
        // not parse leaves the stored value alone, but it is still shown and the row still
        // refreshes.
        if (SecondsFromTimecodeString(text, false, &seconds, timecodeFPS_) && std::isfinite(seconds))
            inspector->setValueForAttributeKey(seconds, key);
        displayedText_ = text;
        refresh();
        return;
    }
    if (numbersOnly_) {
        // A refused entry returns before displayedText_ changes. For example, "1e39" is a valid
        // double but lies above the float maximum of about 3.4e38, so it is logged and dropped.
        const auto number = numberFromString(text);
        // A value beyond the 32-bit float range would store an infinity.
        if (!number || std::fabs(*number) > double(std::numeric_limits<float>::max())) {
            PLLog("\t\terr: %s, couldn't parse string %s, bailing", "FITextFieldObject::textFieldUsed", qPrintable(text));
            return;
        }
        inspector->setValueForAttributeKey(float(*number), key);
        displayedText_ = text;
        refresh();
        return;
    }
    // Free text is passed on unchanged, and unlike the two modes above this path does not refresh
    // the row.
    displayedText_ = text;
    inspector->setValueForAttributeKey(text, key);
}

// ---- text view row

FITextViewObject::FITextViewObject()
{
    setName(QStringLiteral("Text"));
}

void FITextViewObject::_bindKind()
{
    const auto inspector = fileInspector();
    const auto d = attributeDescriptor();
    const QVariant value = inspector && d ? inspector->valueForAttributeKey(d->attributeKey()) : QVariant();
    // An invalid value keeps the text already shown, whereas the text field row clears its text in
    // that case.
    if (value.isValid())
        displayedText_ = value.toString();
}

void FITextViewObject::textViewUpdated(const QString& text)
{
    const auto inspector = fileInspector();
    if (!attributeDescriptor() || !inspector)
        return;
    displayedText_ = text;
    inspector->setValueForAttributeKey(text, currentAttributeKey());
}

// ---- size row

void FISizeObject::_bindKind()
{
    const auto inspector = fileInspector();
    const auto d = attributeDescriptor();
    const QVariant value = inspector && d ? inspector->valueForAttributeKey(d->attributeKey()) : QVariant();
    // The size travels as text: sizeFromString reads here what stringFromSize writes in
    // textFieldUsed, so the two must agree on the format.
    displayedSize_ = value.isValid() ? ModWinGeometry::sizeFromString(value.toString()) : QSizeF(4, 3);
}

void FISizeObject::textFieldUsed(const QString& widthText, const QString& heightText)
{
    const auto inspector = fileInspector();
    if (!attributeDescriptor() || !inspector)
        return;
    // Each field falls back on its own: a width of "1920" with an empty height gives 1920 x 9, not
    // 16 x 9.
    displayedSize_ = QSizeF(FITextFieldObject::numberFromString(widthText).value_or(16.0),
                            FITextFieldObject::numberFromString(heightText).value_or(9.0));
    inspector->setValueForAttributeKey(ModWinGeometry::stringFromSize(displayedSize_), currentAttributeKey());
}

// ---- size and position style row

FISizePosStyle::FISizePosStyle()
{
    setName(QStringLiteral("Size and Position Style"));
}

// The position in this list is the stored value, and its length bounds both binding and editing.
// Reordering the names would change the meaning of stored indexes; appending keeps it.
QStringList FISizePosStyle::styleNames()
{
    return {QStringLiteral("Size and Position"), QStringLiteral("Free Quad")};
}

void FISizePosStyle::_bindKind()
{
    const auto inspector = fileInspector();
    const auto d = attributeDescriptor();
    const QVariant value = inspector && d ? inspector->valueForAttributeKey(d->attributeKey()) : QVariant();
    // With two names the accepted range is 0 to 1; when no integer comes back, the first style is
    // selected.
    selectedIndex_ = PLSnapshotValue::integer(value, 0, styleNames().size() - 1).value_or(0);
}

void FISizePosStyle::popUpButtonUsed(qint64 index)
{
    const auto inspector = fileInspector();
    const auto d = attributeDescriptor();
    if (!d || !inspector || index < 0 || index >= styleNames().size())
        return;
    selectedIndex_ = index;
    inspector->setValueForAttributeKey(index, d->attributeKey());
    // Must come last: rows are rebuilt from the inspector here, so the new index has to be stored
    // already, and no member of this row is touched afterwards.
    inspector->updateAttributeChains();
}

// ---- chapters row

FIMovieChapters::FIMovieChapters()
{
    setName(QString());
}

void FIMovieChapters::awakeFromNib()
{
    // Replaces the base's set-up: the info line takes new theme colours at the next refresh.
    chapters_.clear();
    std::lock_guard<std::mutex> lock(smpteLock_);
    smpteFPS_ = 30.0;
}

void FIMovieChapters::prepareToBeDeleted()
{
    if (deleted())
        return;
    FIChainObject::prepareToBeDeleted();
    chapters_.clear();
}

// The rate is written under the same lock, so a caller gets a whole value as a copy and holds
// nothing on return.
double FIMovieChapters::smpteFPS() const
{
    std::lock_guard<std::mutex> lock(smpteLock_);
    return smpteFPS_;
}

// Rebuilds the list from scratch, keeping only time and title. Given time 5 "B", a plain string, a
// map with only a title, and time 2 without a title, the result is 2 with an empty title, then 5
// "B". An invalid value gives an empty list.
void FIMovieChapters::_takeChapters(const QVariant& value)
{
    chapters_.clear();
    for (const auto& v : value.toList()) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap c = v.toMap();
        const auto time = PLSnapshotValue::number(c.value(kTime));
        if (!time)
            continue;   // a chapter needs a start
        QVariantMap clean{{kTime, *time}, {kTitle, PLSnapshotValue::string(c.value(kTitle)).value_or(QString())}};
        // Ids keep counting up across rebuilds, so an id remembered from before a rebuild matches
        // no chapter afterwards instead of matching the wrong one.
        chapters_.append({nextId_++, clean});
    }
    // The stable sort keeps chapters with equal times in the order they came in.
    std::stable_sort(chapters_.begin(), chapters_.end(),
                     [](const Chapter& a, const Chapter& b) { return a.dict.value(kTime).toDouble() < b.dict.value(kTime).toDouble(); });
}

// Takes the chapters but not the frame rate; smpteFPS_ stays at its earlier value, 30 at first,
// until refresh() runs.
void FIMovieChapters::_bindKind()
{
    const auto inspector = fileInspector();
    const auto d = attributeDescriptor();
    _takeChapters(inspector && d ? inspector->valueForAttributeKey(d->attributeKey()) : QVariant());
    _stateChanged();
}

void FIMovieChapters::refresh()
{
    FIChainObject::refresh();
    const auto inspector = fileInspector();
    const auto d = attributeDescriptor();
    if (!d || !inspector)
        return;
    const QVariant value = inspector->valueForAttributeKey(d->attributeKey());
    // The rate is fetched before the lock is taken, so no call into the inspector happens while
    // smpteLock_ is held.
    const double fps = inspector->playerFPS();
    {
        std::lock_guard<std::mutex> lock(smpteLock_);
        smpteFPS_ = std::isfinite(fps) && fps > 0 ? fps : 30.0;
    }
    _takeChapters(value);
    _stateChanged();
}

QVariant FIMovieChapters::valueAt(qint64 row, const QString& column) const
{
    // Row numbers from the table can lag behind the list, because some edits reload it later; a
    // stale row or an unknown column yields an invalid QVariant.
    return row >= 0 && row < chapters_.size() ? chapters_.at(row).dict.value(column) : QVariant();
}

QVariantList FIMovieChapters::chapters() const
{
    QVariantList out;
    for (const auto& c : chapters_)
        out.append(c.dict);
    return out;
}

// Sorts, then hands the inspector the complete list, not just the changed chapter. Row numbers
// taken before this call may no longer fit, and signalling the change is left to the caller.
void FIMovieChapters::_sortAndHandOn()
{
    std::stable_sort(chapters_.begin(), chapters_.end(),
                     [](const Chapter& a, const Chapter& b) { return a.dict.value(kTime).toDouble() < b.dict.value(kTime).toDouble(); });
    if (const auto inspector = fileInspector())
        inspector->setValueForAttributeKey(chapters(), currentAttributeKey());
}

void FIMovieChapters::addChapter()
{
    const auto inspector = fileInspector();
    if (deleted() || !inspector || !attributeDescriptor())
        return;
    // The new chapter's time is the player's "start" value, not the end of the list. With chapters
    // at 5 and 20 and a start of 12, the sort places it at row 1.
    const auto start = PLSnapshotValue::number(inspector->valueForAttributeKey(QStringLiteral("start")));
    if (!start)
        return;
    QVariantList titles;
    for (const auto& c : chapters_)
        titles.append(c.dict.value(kTitle));
    const QString title = uniqueStringWithBase(QStringLiteral("New Chapter"), titles);
    chapters_.append({nextId_++, QVariantMap{{kTime, *start}, {kTitle, title}}});
    _sortAndHandOn();
    _stateChanged();
}

void FIMovieChapters::deleteSelectedChapters()
{
    // The task holds only a weak pointer, so a pending delete does not keep the row alive.
    // shared_from_this() requires that the row is owned by a shared_ptr.
    std::weak_ptr<FIMovieChapters> weak = std::static_pointer_cast<FIMovieChapters>(shared_from_this());
    runOnMain([weak] {
        auto self = weak.lock();
        // The selection is read when the task runs, not when the deletion was requested.
        if (!self || self->deleted() || self->selectedRows_.isEmpty())
            return;
        QList<qint64> rows = self->selectedRows_;
        // Highest row first, so a removal does not shift the rows still to go. With rows 1 and 3
        // of five, removing 1 first would move the old row 4 into place 3 and delete the wrong
        // chapter.
        std::sort(rows.begin(), rows.end(), std::greater<>());
        for (qint64 r : rows)
            if (r >= 0 && r < self->chapters_.size())
                self->chapters_.removeAt(r);
        // The old row numbers mean nothing after the removals, so the selection is emptied before
        // the list is handed on.
        self->selectedRows_.clear();
        self->_sortAndHandOn();
        self->_stateChanged();
    });
}

void FIMovieChapters::setObjectValue(const QVariant& value, const QString& column, qint64 row)
{
    if (deleted() || !value.isValid() || column.isEmpty() || row < 0 || row >= chapters_.size())
        return;
    // Works on a copy, so an entry rejected further down leaves the list untouched. The copy keeps
    // the chapter's id, which the task below relies on.
    Chapter edited = chapters_.at(row);
    if (column != kTime) {
        // Any column other than time is stored as given. Names besides title reach the inspector
        // too, but _takeChapters drops them the next time it reads the list.
        edited.dict.insert(column, value);
    } else if (const auto seconds = PLSnapshotValue::number(value); seconds && value.typeId() != QMetaType::QString) {
        edited.dict.insert(kTime, *seconds);
    } else if (value.typeId() == QMetaType::QString) {
        double parsed = 0;
        if (!SecondsFromTimecodeString(value.toString(), true, &parsed, smpteFPS()) || !std::isfinite(parsed))
            return;   // not timecode: nothing changes
        edited.dict.insert(kTime, parsed);
    } else {
        return;
    }
    chapters_[row] = edited;
    _sortAndHandOn();
    // The selection and the id are captured now, since the sort may have moved the chapter and the
    // user may select something else before the task runs.
    const QList<qint64> selectionBefore = selectedRows_;
    const std::uint64_t id = edited.id;
    std::weak_ptr<FIMovieChapters> weak = std::static_pointer_cast<FIMovieChapters>(shared_from_this());
    runOnMain([weak, selectionBefore, id] {
        auto self = weak.lock();
        if (!self || self->deleted())
            return;
        // Finds the chapter by id because its row may have changed. With times 0, 10 and 20,
        // setting row 0 to 15 moves it to row 1, and the selection becomes row 1. If the id is
        // gone, the selection stays as it is.
        if (self->selectedRows_ == selectionBefore) {
            for (qint64 i = 0; i < self->chapters_.size(); ++i)
                if (self->chapters_.at(i).id == id)
                    self->selectedRows_ = {i};
        }
        self->_stateChanged();
    });
}

// ---- movie preview controls

FISimpleMovieControlsObject::FISimpleMovieControlsObject()
{
    setName(QStringLiteral("Movie Preview Controls"));
}

// Uses fixed keys and needs no descriptor. refresh() does nothing for this row, so the three items
// change only at a bind, and without an inspector the earlier ones stay.
void FISimpleMovieControlsObject::_bindKind()
{
    const auto inspector = fileInspector();
    if (!inspector)
        return;
    timeItem_ = itemFor(FISharedControlRow::ItemKind::Slider, inspector->objectForAttributeKey(QStringLiteral("TimeGroup")));
    pauseItem_ = itemFor(FISharedControlRow::ItemKind::Button, inspector->objectForAttributeKey(QStringLiteral("PauseGroup")));
    muteItem_ = itemFor(FISharedControlRow::ItemKind::Button, inspector->objectForAttributeKey(QStringLiteral("MuteGroup")));
}

void FISimpleMovieControlsObject::writeAttributeToFile()
{
    const auto inspector = fileInspector();
    QList<std::shared_ptr<PLFile>> files;
    // Writing needs an inspector that describes the inspected files and a file list from _files();
    // otherwise nothing is written.
    if (!inspector || !inspector->describesInspectedFiles() || !_files(files))
        return;
    // The range is read once, before the loop, so the files all receive the same value. An invalid
    // range leaves what they hold untouched.
    const QVariant range = inspector->valueForAttributeKey(QStringLiteral("movRange"));
    if (!range.isValid())
        return;
    for (const auto& file : files)
        file->setAttribute(range, QStringLiteral("movRange"));
}

void FISimpleMovieControlsObject::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The name and items are released before the base teardown, the reverse of the other rows
    // here, so base code running then finds them already empty.
    setName(QString());
    timeItem_.reset();
    pauseItem_.reset();
    muteItem_.reset();
    FIChainObject::prepareToBeDeleted();
}
