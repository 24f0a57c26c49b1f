#pragma once
// The kinds of file-inspector row. Each sets a name when made and, when bound, takes the
// attribute's name. Edits go to the inspector (setValueForAttributeKey) under the row's current
// key unless said; the inspected files get the value when the override is switched on or when the
// file inspector writes the attributes.
// - Shared-control rows (slider, button, pop-up, zone preset): show the player's own UI item in a
//   control of the row's view, so one moves with the other; the player owns the item.
// - Embedding rows (source, file and rectangle elements): show the player's live element in the
//   row's box (its view is made through ElementViewRegistry); the quad row shows the
//   composition's own quad points view, the builder row the generator's UI builder.
// - Value rows (text field, text view, size, size-and-position style, chapters): show a value of
//   the player and hand edits back.
// - Movie preview controls: the preview's time slider, pause and mute buttons.
// Main thread only, like the base row.
#include "ui/builder/FIChainObject.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <mutex>
#include <optional>

class ElementBox;
class PLUIObject;
class UIBuilder;

// ---- shared-control rows

class FISharedControlRow : public FIChainObject {
public:
    enum class ItemKind { Slider, Button, PopUpButton, LocalPreset };
    explicit FISharedControlRow(ItemKind kind);
    ItemKind itemKind() const { return itemKind_; }
    // The player's item the row's control shows; null when the inspector returned none of the kind.
    std::shared_ptr<PLUIObject> item() const { return item_; }
    // Whether tearing the row down tears its control down too (the zone preset leaves the item).
    bool tearsControlDown() const { return itemKind_ == ItemKind::Slider || itemKind_ == ItemKind::Button; }
    void prepareToBeDeleted() override;

protected:
    void _bindKind() override;

private:
    const ItemKind itemKind_;
    std::shared_ptr<PLUIObject> item_;
};

class FISlider : public FISharedControlRow {
public:
    FISlider();
    QString className() const override { return QStringLiteral("FISlider"); }
};
class FIButton : public FISharedControlRow {
public:
    FIButton();
    QString className() const override { return QStringLiteral("FIButton"); }
};
class FIPopUpButton : public FISharedControlRow {
public:
    FIPopUpButton();
    QString className() const override { return QStringLiteral("FIPopUpButton"); }
};
class FILocalPresetItem : public FISharedControlRow {
public:
    FILocalPresetItem();
    QString className() const override { return QStringLiteral("FILocalPresetItem"); }
};

// ---- embedding rows

class FIElementRow : public FIChainObject {
public:
    // The element shown in the row's box; null when the inspector returned none.
    std::shared_ptr<ElementBox> element() const { return element_; }
    void refresh() override;

protected:
    FIElementRow(const QString& name, const char* missingLog, bool rebindOnRefresh);
    void _bindKind() override;

private:
    const char* missingLog_;
    const bool rebindOnRefresh_;
    std::shared_ptr<ElementBox> element_;
};

class FISrcElementChainObject : public FIElementRow {
public:
    FISrcElementChainObject();
    QString className() const override { return QStringLiteral("FISrcElementChainObject"); }
};
class FIFileElementChainObject : public FIElementRow {
public:
    FIFileElementChainObject();
    QString className() const override { return QStringLiteral("FIFileElementChainObject"); }
};
class FIRectangleElement : public FIElementRow {
public:
    FIRectangleElement();
    QString className() const override { return QStringLiteral("FIRectangleElement"); }
};

// The composition's quad points view, shown in the row's box (taken again at every refresh).
class FIQuadSpriteView : public FIChainObject {
public:
    FIQuadSpriteView();
    QString className() const override { return QStringLiteral("FIQuadSpriteView"); }
    QWidget* quadSpriteView() const { return quadSpriteView_.data(); }
    void refresh() override;

protected:
    void _bindKind() override;

private:
    QPointer<QWidget> quadSpriteView_;
};

// The generator's UI builder, its view shown in the row's scroll view (the player owns both);
// a button inspects the builder.
class FIUIBuilderObject : public FIChainObject {
public:
    FIUIBuilderObject();
    QString className() const override { return QStringLiteral("FIUIBuilderObject"); }
    std::shared_ptr<UIBuilder> uiBuilder() const { return uiBuilder_; }
    // The builder's view to show (null when the player has none).
    QWidget* uiBuilderView() const { return uiBuilderView_.data(); }
    // Binds again while no builder is shown yet.
    void refresh() override;
    // The builder the inspector has for the attribute goes to the builder inspector.
    void inspectUIButtonUsed();
    void prepareToBeDeleted() override;

protected:
    // Replaces the base's set-up: no redraw observer.
    void awakeFromNib() override {}
    void _bindKind() override;

private:
    std::shared_ptr<UIBuilder> uiBuilder_;
    QPointer<QWidget> uiBuilderView_;
};

// ---- value rows

class FITextFieldObject : public FIChainObject {
public:
    FITextFieldObject();
    QString className() const override { return QStringLiteral("FITextFieldObject"); }

    bool numbersOnly() const { return numbersOnly_; }
    void setNumbersOnly(bool numbersOnly) { numbersOnly_ = numbersOnly; }
    bool timecodeEntry() const { return timecodeEntry_; }
    void setTimecodeEntry(bool timecodeEntry);
    // What the field shows: the value as text, or with timecode entry the time as timecode at
    // the player's frame rate.
    QString displayedText() const { return displayedText_; }
    double timecodeFPS() const { return timecodeFPS_; }
    // With timecode entry: the shown time in seconds, and the frame rate the field edits at
    // (the player's, 0 when it has none so the field's own default applies).
    double timecodeSeconds() const { return timecodeSeconds_; }
    double timecodeFieldFPS() const { return timecodeFieldFPS_; }
    // A time committed by the timecode field; stored as seconds like typed text.
    void timecodeFieldUsed(double seconds);
    // The field's text after editing (only with a descriptor): a timecode as seconds, a number
    // as a 32-bit float (then the row refreshes), or the text itself.
    void textFieldUsed(const QString& text);

    // Plain decimal text (C form, then the user's locale); nothing for other text or a number
    // that is not finite.
    static std::optional<double> numberFromString(const QString& text);

protected:
    void _bindKind() override;

private:
    bool numbersOnly_ = false;
    bool timecodeEntry_ = false;
    QString displayedText_;
    double timecodeFPS_ = 30.0;
    double timecodeFieldFPS_ = 0.0;
    double timecodeSeconds_ = 0.0;
};

class FITextViewObject : public FIChainObject {
public:
    FITextViewObject();
    QString className() const override { return QStringLiteral("FITextViewObject"); }
    QString displayedText() const { return displayedText_; }
    // Editing ended or enter was pressed: the whole text goes to the inspector.
    void textViewUpdated(const QString& text);
    bool isBeingEdited() const { return isBeingEdited_; }
    void setBeingEdited(bool editing) { isBeingEdited_ = editing; }

protected:
    void _bindKind() override;

private:
    QString displayedText_;
    bool isBeingEdited_ = false;
};

class FISizeObject : public FIChainObject {
public:
    QString className() const override { return QStringLiteral("FISizeObject"); }
    // 4 x 3 when the player has no value.
    QSizeF displayedSize() const { return displayedSize_; }
    // Each field read as a number; an empty or unreadable width counts 16, height 9.
    void textFieldUsed(const QString& widthText, const QString& heightText);

protected:
    void _bindKind() override;

private:
    QSizeF displayedSize_{4, 3};
};

class FISizePosStyle : public FIChainObject {
public:
    FISizePosStyle();
    QString className() const override { return QStringLiteral("FISizePosStyle"); }
    static QStringList styleNames();   // the pop-up's items
    qint64 selectedIndex() const { return selectedIndex_; }
    // The index goes to the inspector under the attribute's key; then every row is rebuilt.
    void popUpButtonUsed(qint64 index);

protected:
    // Replaces the base's set-up: item 0 is chosen; no redraw observer.
    void awakeFromNib() override { selectedIndex_ = 0; }
    void _bindKind() override;

private:
    qint64 selectedIndex_ = 0;
};

class FIMovieChapters : public FIChainObject {
public:
    FIMovieChapters();
    QString className() const override { return QStringLiteral("FIMovieChapters"); }

    void refresh() override;
    // ---- the table: "time" (seconds) and "title" per chapter, ordered by time
    qint64 numberOfRows() const { return chapters_.size(); }
    QVariant valueAt(qint64 row, const QString& column) const;
    QVariantList chapters() const;
    double smpteFPS() const;
    QList<qint64> selectedRows() const { return selectedRows_; }
    void setSelectedRows(const QList<qint64>& rows) { selectedRows_ = rows; }
    // A chapter at the player's "start", titled "New Chapter" made unique; nothing without a start.
    void addChapter();
    // On main, later, while the row lives: the selected chapters go.
    void deleteSelectedChapters();
    // A cell edit: "time" takes a number or timecode text (one-based frames at the row's rate;
    // other text changes nothing), other columns take the value. The list is sorted and handed
    // on; the table reloads on main later, and when the selection is still the one from before,
    // it follows the edited chapter.
    void setObjectValue(const QVariant& value, const QString& column, qint64 row);
    void prepareToBeDeleted() override;

protected:
    void awakeFromNib() override;
    void _bindKind() override;

private:
    struct Chapter {
        std::uint64_t id;
        QVariantMap dict;
    };
    void _takeChapters(const QVariant& value);
    void _sortAndHandOn();

    QList<Chapter> chapters_;
    std::uint64_t nextId_ = 1;
    QList<qint64> selectedRows_;
    mutable std::mutex smpteLock_;   // leaf: smpteFPS_
    double smpteFPS_ = 30.0;
};

// ---- movie preview controls

class FISimpleMovieControlsObject : public FIChainObject {
public:
    FISimpleMovieControlsObject();
    QString className() const override { return QStringLiteral("FISimpleMovieControlsObject"); }
    std::shared_ptr<PLUIObject> timeItem() const { return timeItem_; }
    std::shared_ptr<PLUIObject> pauseItem() const { return pauseItem_; }
    std::shared_ptr<PLUIObject> muteItem() const { return muteItem_; }
    void refresh() override {}
    // Stores the player's "movRange" in every file.
    void writeAttributeToFile() override;
    void prepareToBeDeleted() override;

protected:
    void _bindKind() override;

private:
    std::shared_ptr<PLUIObject> timeItem_, pauseItem_, muteItem_;
};

// The choice of kind: the row a descriptor asks for (FIChainObject::createRowForDescriptor).
class FIRowKinds {
public:
    static FIChainObject::Ptr createRowForDescriptor(const std::shared_ptr<FileAttributeDescriptor>& descriptor,
                                                     const std::shared_ptr<FIFileInspectorProtocol>& inspector);
    FIRowKinds() = delete;
};
