/*
 * Builds the Media Files and Usage Graph panes and moves values between their controls and the
 * stored settings. In the first pane the constructor ties each field, box and menu to its key in
 * `keyOf_`, and the three handlers look the sender up there before they write. Loading runs the
 * other way: it fills the controls from the store and writes a default where a key is absent.
 * `awakeFromNib` loads first and then starts to follow the canvas size. The second pane has one
 * box and leaves the decisions to its model.
 */
#include "prefs/M6PrefsFilePanes.h"

#include "media/library/PLImageFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/models/PrefsDefaults.h"
#include "prefs/models/PrefsMediaFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kTextStyle = QStringLiteral("FileDefaultTextStyle");
const QString kImageStyle = QStringLiteral("FileDefaultImageStyle");
const QString kSizeMode = QStringLiteral("FileDefaultSizeMode");
const QString kImageSizeMode = QStringLiteral("FileMaxImageSizeMode");
const QString kMaxImageSize = QStringLiteral("FileMaxImageSize");
const QString kPreloadMode = QStringLiteral("QTFilePreloadMode");
// Positions in the menus made by the constructor: "Custom size" is the third item of its menu, so
// 2, and "Fixed size" the second of its own, so 1. The size and preload menus store the index
// itself, so moving an item changes the meaning of settings already stored.
constexpr int kCustomSizeIndex = 2;
constexpr int kFixedImageSizeIndex = 1;
} // namespace

M6FilePrefsController::M6FilePrefsController(QWidget* parent) : M6PrefsKeyedPane(QString(), parent)
{
    setIdentity(QStringLiteral("Media Files"), QStringLiteral("Files"), QStringLiteral("media-files-prefs"));
    // `editingFinished` comes on Return or when the field loses the focus, not on `setText`, so
    // filling a field from the store does not write it back by itself.
    const auto field = [this](const char* name, const char* key) {
        auto* f = new QLineEdit(this);
        f->setObjectName(QString::fromLatin1(name));
        keyOf_[f] = QString::fromLatin1(key);
        connect(f, &QLineEdit::editingFinished, this, [this, f] { textFieldUsed(f); });
        return f;
    };
    // `clicked` is not emitted by `setChecked`. With `toggled` instead, each load would run
    // `buttonUsed` and store what it had just read.
    const auto box = [this](const char* name, const char* key, const char* title) {
        auto* b = new QCheckBox(QString::fromUtf8(title), this);
        b->setObjectName(QString::fromLatin1(name));
        keyOf_[b] = QString::fromLatin1(key);
        connect(b, &QCheckBox::clicked, this, [this, b] { buttonUsed(b); });
        return b;
    };
    // `activated` reports only a choice made by the user, so neither adding the items here nor
    // `setCurrentIndex` during a load reaches `popUpButtonUsed`.
    const auto popUp = [this](const char* name, const QString& key, QStringList items) {
        auto* p = new QComboBox(this);
        p->setObjectName(QString::fromLatin1(name));
        p->addItems(items);
        keyOf_[p] = key;
        connect(p, &QComboBox::activated, this, [this, p] { popUpButtonUsed(p); });
        return p;
    };
    maxPreloadFilesPerPageTextField_ = field("maxPreloadFilesPerPageTextField", "MaxFilePreloadPerPage");
    baseQuantizationBPMTextField_ = field("baseQuantizationBPMTextField", "BaseQuantizationBPM");
    lockStateButton_ = box("lockStateButton", "FileDefaultLockState", "New media items are locked");
    defaultRevertStateButton_ = box("defaultRevertStateButton", "FileDefaultRevertState", "Revert on eject");
    defaultCustomFXChainStateButton_ = box("defaultCustomFXChainStateButton", "FileDefaultCustomFXState",
                                           "Own effect chain");
    preloadMoviesByDefaultButton_ = box("preloadMoviesByDefaultButton", "MediaBinPreloadDefault", "Preload movies");
    precomputeDurationInMeasuresButton_ = box("precomputeDurationInMeasuresButton", "FileDefaultPrecomputeDurInMeasures",
                                              "Compute durations in measures");
    textStylePopUpButton_ = popUp("textStylePopUpButton", kTextStyle, {});
    imageStylePopUpButton_ = popUp("imageStylePopUpButton", kImageStyle, {});
    renderSizePopUpButton_ = popUp("renderSizePopUpButton", kSizeMode, {QStringLiteral("Canvas size"),
                                   QStringLiteral("Media size"), QStringLiteral("Custom size")});
    renderSizeWidthTextField_ = field("renderSizeWidthTextField", "FileDefaultSizeWidth");
    renderSizeHeightTextField_ = field("renderSizeHeightTextField", "FileDefaultSizeHeight");
    renderFPSTextField_ = field("renderFPSTextField", "FileDefaultFPS");
    xTextField_ = new QLabel(QStringLiteral("×"), this);
    fpsLabelTextField_ = new QLabel(QStringLiteral("fps"), this);
    imageSizeMaxPopUpButton_ = popUp("imageSizeMaxPopUpButton", kImageSizeMode, {QStringLiteral("Canvas size"),
                                     QStringLiteral("Fixed size"), QStringLiteral("Largest texture")});
    imageSizeMaxTextField_ = field("imageSizeMaxTextField", "FileMaxImageSize");
    pixelsLabelTextField_ = new QLabel(QStringLiteral("pixels"), this);
    preloadMoviesPopUpButton_ = popUp("preloadMoviesPopUpButton", kPreloadMode, {QStringLiteral("Never"),
                                      QStringLiteral("When the page shows"), QStringLiteral("Always")});
    auto* thumbnailCacheButton = new QPushButton(QStringLiteral("Clear Thumbnail Cache"), this);
    connect(thumbnailCacheButton, &QPushButton::clicked, this, [this] { clearThumbnailCache(); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Files preloaded per page:"), maxPreloadFilesPerPageTextField_);
    form->addRow(QStringLiteral("Base quantization BPM:"), baseQuantizationBPMTextField_);
    // The empty label keeps the boxes in the column of the fields.
    for (QCheckBox* b : {lockStateButton_, defaultRevertStateButton_, defaultCustomFXChainStateButton_,
                         preloadMoviesByDefaultButton_, precomputeDurationInMeasuresButton_})
        form->addRow(QString(), b);
    form->addRow(QStringLiteral("Text source style:"), textStylePopUpButton_);
    form->addRow(QStringLiteral("Image source style:"), imageStylePopUpButton_);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(renderSizePopUpButton_);
    sizeRow->addWidget(renderSizeWidthTextField_);
    sizeRow->addWidget(xTextField_);
    sizeRow->addWidget(renderSizeHeightTextField_);
    sizeRow->addWidget(renderFPSTextField_);
    sizeRow->addWidget(fpsLabelTextField_);
    form->addRow(QStringLiteral("Generated sources render at:"), sizeRow);
    auto* imageRow = new QHBoxLayout;
    imageRow->addWidget(imageSizeMaxPopUpButton_);
    imageRow->addWidget(imageSizeMaxTextField_);
    imageRow->addWidget(pixelsLabelTextField_);
    form->addRow(QStringLiteral("Largest image size:"), imageRow);
    form->addRow(QStringLiteral("Preload movies:"), preloadMoviesPopUpButton_);
    form->addRow(QString(), thumbnailCacheButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
}

M6FilePrefsController::~M6FilePrefsController() = default;

// The observer is added last, so a canvas change is not handled here until the menus have their
// loaded indexes.
void M6FilePrefsController::awakeFromNib()
{
    PLImageFile::initialize();
    loadPreferences();
    // Image limits that follow the canvas are re-evaluated when it changes size.
    canvasSizeToken_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QStringLiteral("CanvasSizeChangedNotification"), nullptr, [this](const PLNotification&) {
            // The menu is read when the notification arrives, so a later choice needs no new
            // registration. Index 1 is a fixed number of pixels that does not depend on the
            // canvas; 0 and 2 both post the change.
            if (imageSizeMaxPopUpButton_->currentIndex() != kFixedImageSizeIndex)
                NotificationCenter::defaultCenter().post(PLImageFilePrefsChangedNotification);
        }));
}

// The box must have its items before this runs, since `count()` sets the valid range. With three
// items a stored 2 is selected, while a stored 3 or -1 selects 0 and replaces the stored value.
// The write is explicit because `setCurrentIndex` does not run the menu's handler.
void M6FilePrefsController::loadIndex(QComboBox* box, const QString& key, bool force)
{
    const std::optional<qint64> stored = PrefsMediaFiles::stored(key);
    if (force || !stored || *stored < 0 || *stored >= box->count()) {
        box->setCurrentIndex(0);
        PrefsMediaFiles::store(key, qint64(0));
    } else {
        box->setCurrentIndex(int(*stored));
    }
}

void M6FilePrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    // Hiding a field that has the focus can end its editing and so call `textFieldUsed` in the
    // middle of a load. The flag makes that handler, and the one for menus, return without
    // storing.
    loading_ = true;
    // Shows one whole number as text, or as a tick for anything but 0, and writes only when the
    // factory value was taken. For the frame rate, a stored 45 shows as 45 and is left alone; with
    // `force`, or with no stored value, 30 is shown and stored.
    const auto loadInt = [force](QObject* control, const QString& key, qint64 factory) {
        const std::optional<qint64> stored = PrefsMediaFiles::stored(key);
        const qint64 value = force || !stored ? factory : *stored;
        if (auto* f = qobject_cast<QLineEdit*>(control))
            f->setText(QString::number(value));
        else if (auto* b = qobject_cast<QCheckBox*>(control))
            b->setChecked(value != 0);
        if (force || !stored)
            PrefsMediaFiles::store(key, value);
    };
    // Paired by position with `PrefsMediaFiles::intSettings()`: the order must be the same in
    // both, and that list may not be longer than this array. A new setting there needs its control
    // here at the same place.
    QObject* const firstSeven[] = {maxPreloadFilesPerPageTextField_, baseQuantizationBPMTextField_, lockStateButton_,
                                   defaultRevertStateButton_, defaultCustomFXChainStateButton_,
                                   preloadMoviesByDefaultButton_, precomputeDurationInMeasuresButton_};
    const auto& ints = PrefsMediaFiles::intSettings();
    for (size_t i = 0; i < ints.size(); ++i)
        loadInt(firstSeven[i], QString::fromLatin1(ints[i].key), ints[i].factory);
    // The style menus come from the text and image asset library, which is not built yet: they
    // stay empty and nothing is stored for them.
    for (QComboBox* style : {textStylePopUpButton_, imageStylePopUpButton_}) {
        const QString key = keyOf_[style];
        if (!force)
            style->setCurrentIndex(style->findText(PrefsDefaults::store().stringForKey(key)));
        // Styles are stored by name, and `findText` gives -1 for a name the menu does not have.
        // The first item then takes its place in the store, but an empty menu is passed over so
        // that no empty name is written.
        if (style->currentIndex() < 0 && style->count() > 0) {
            style->setCurrentIndex(0);
            PrefsMediaFiles::store(key, style->currentText());
        }
    }
    loadIndex(renderSizePopUpButton_, kSizeMode, force);
    // Needs the index loaded just above, because visibility is worked out from the menus and not
    // from the store.
    showCustomSize();
    loadInt(renderSizeWidthTextField_, QStringLiteral("FileDefaultSizeWidth"), 1280);
    loadInt(renderSizeHeightTextField_, QStringLiteral("FileDefaultSizeHeight"), 720);
    loadInt(renderFPSTextField_, QStringLiteral("FileDefaultFPS"), 30);
    loadIndex(imageSizeMaxPopUpButton_, kImageSizeMode, force);
    // Called again because the image menu has only now taken its index; the earlier call judged
    // the pixel field by the old one.
    showCustomSize();
    loadInt(imageSizeMaxTextField_, kMaxImageSize, PrefsMediaFiles::kDefaultMaxImageSize);
    loadIndex(preloadMoviesPopUpButton_, kPreloadMode, force);
    // Cleared before the changes are posted, so a handler that runs as a result of them is not
    // ignored.
    loading_ = false;
    PrefsMediaFiles::postChanges(this);
}

// Depends on nothing but the current indexes of the two size menus, so it must follow each change
// to either, by load or by choice. Hidden fields keep their text, and their stored values are not
// touched.
void M6FilePrefsController::showCustomSize()
{
    const bool custom = renderSizePopUpButton_->currentIndex() == kCustomSizeIndex;
    // The casts give the list a single element type, which it needs because it mixes line edits
    // and labels.
    for (QWidget* w : {static_cast<QWidget*>(renderSizeWidthTextField_), static_cast<QWidget*>(renderSizeHeightTextField_),
                       static_cast<QWidget*>(renderFPSTextField_), static_cast<QWidget*>(xTextField_),
                       static_cast<QWidget*>(fpsLabelTextField_)})
        w->setVisible(custom);
    const bool fixed = imageSizeMaxPopUpButton_->currentIndex() == kFixedImageSizeIndex;
    imageSizeMaxTextField_->setVisible(fixed);
    pixelsLabelTextField_->setVisible(fixed);
}

// Style menus store the item's text and the render size its index. The image size and preload
// modes go through setters of the model instead of a plain `store`, so keep those paths when
// adding a menu.
void M6FilePrefsController::popUpButtonUsed(QComboBox* sender)
{
    // The lookup comes before `keyOf_[sender]`, which would otherwise add an empty key for an
    // unknown control.
    if (loading_ || !keyOf_.count(sender))
        return;
    const QString& key = keyOf_[sender];
    if (sender == textStylePopUpButton_ || sender == imageStylePopUpButton_) {
        PrefsMediaFiles::store(key, sender->currentText());
    } else if (sender == renderSizePopUpButton_) {
        PrefsMediaFiles::store(key, qint64(sender->currentIndex()));
        showCustomSize();
    } else if (sender == imageSizeMaxPopUpButton_) {
        PrefsMediaFiles::setImageSizeMode(sender->currentIndex());
        showCustomSize();
    } else if (sender == preloadMoviesPopUpButton_) {
        PrefsMediaFiles::setPreloadMode(sender->currentIndex(), this);
    }
}

// Stores 1 or 0, the form that the load reads back with `value != 0`. There is no test of
// `loading_`, since a load does not emit `clicked`.
void M6FilePrefsController::buttonUsed(QAbstractButton* sender)
{
    if (keyOf_.count(sender))
        PrefsMediaFiles::store(keyOf_[sender], qint64(sender->isChecked() ? 1 : 0));
}

void M6FilePrefsController::textFieldUsed(QLineEdit* sender)
{
    if (loading_ || !keyOf_.count(sender))
        return;
    // The model takes the typed text of this field and returns what should be shown. The text is
    // replaced only when it differs, and the general whole number path below is skipped.
    if (sender == imageSizeMaxTextField_) {
        const QString shown = PrefsMediaFiles::imageSizeFieldUsed(sender->text());
        if (shown != sender->text())
            sender->setText(shown);
        return;
    }
    // Text that is no whole number keeps the stored value.
    bool ok = false;
    // Spaces around the number are accepted: " 60 " stores 60. "29.97", an empty field or a number
    // too large for 64 bits fails, and the field goes back to the stored value.
    const qint64 value = sender->text().trimmed().toLongLong(&ok);
    const QString& key = keyOf_[sender];
    if (!ok) {
        // With nothing stored under the key the field shows 0.
        sender->setText(QString::number(PrefsMediaFiles::stored(key).value_or(0)));
        return;
    }
    PrefsMediaFiles::store(key, value);
}

void M6FilePrefsController::clearThumbnailCache()
{
    PrefsMediaFiles::clearThumbnailCache();
}

// ---------------------------------------------------------------- Usage Graph

M6UsageGraphPrefsController::M6UsageGraphPrefsController(QWidget* parent) : M6PrefsKeyedPane(QString(), parent)
{
    setIdentity(QStringLiteral("Usage Graph"), QStringLiteral("Usage Graph"), QStringLiteral("usage-graph-prefs"));
    showUsageGraphToggle_ = new QCheckBox(QStringLiteral("Show the hardware usage graph in the menu bar"), this);
    showUsageGraphToggle_->setObjectName(QStringLiteral("showUsageGraphToggle"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(showUsageGraphToggle_);
    layout->addStretch(1);
    connect(showUsageGraphToggle_, &QCheckBox::clicked, this, [this] { showUsageGraphToggleUsed(); });
}

// The model settles `force` against the stored value and returns the state to show. Setting the
// box does not emit `clicked`, so `showUsageGraphToggleUsed` runs only for the user's own clicks.
void M6UsageGraphPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    showUsageGraphToggle_->setChecked(PrefsUsageGraph::load(force));
}

void M6UsageGraphPrefsController::showUsageGraphToggleUsed()
{
    PrefsUsageGraph::setShowUsageItem(showUsageGraphToggle_->isChecked());
}
