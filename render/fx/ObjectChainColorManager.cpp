/*
 * Builds a panel of colour and font controls and keeps it in step with a nested theme dictionary.
 * Two static tables drive the work: an entry's index is also the index of its control, so showing
 * and storing a value go through the same key path. Values come in through pushColorsToUI, which
 * notifies nobody; user edits go out through the two change handlers, which store first and then
 * call postChange. The constructor leaves the controls unfilled, so pushColorsToUI has to run
 * before they show the dictionary. A window may free the view, so code that touches the raw child
 * pointers tests view_ first.
 */
#include "render/fx/ObjectChainColorManager.h"

#include "render/fx/ObjectChainObjectView.h"

#include "platform/foundation/NotificationCenter.h"

#include <QColorDialog>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

const char* const kLabels = ObjectChainColorManager::kRedrawLabelsNotification;
const char* const kTables = ObjectChainColorManager::kRedrawTablesNotification;

// Where each control writes, and who else must redraw. Order = the wells' order in the panel.
struct ColorEntry {
    const char* sender;
    const char* title;
    // Keys from the outermost dictionary inwards, the last one naming the value itself; valueAt
    // and setAt need at least one.
    QStringList path;
    // Null when no redraw besides the chain panels' is needed.
    const char* extra;
};
const ColorEntry kColorEntries[] = {
    {"titleBar", "Title bar", {"titleBar"}, nullptr},
    {"fill", "Fill", {"fill"}, kLabels},
    {"expand", "Expand toggle", {"expand"}, nullptr},
    {"resize", "Resize handle", {"resize"}, nullptr},
    {"titleBarText", "Title bar text", {"titleBarFontAttribs", "NSColor"}, nullptr},
    {"labelText", "Label text", {"textLabelAttribs", "NSColor"}, kLabels},
    {"tableFill", "Table fill", {"tableAttribs", "fill"}, kTables},
    {"tableFrame", "Table frame", {"tableAttribs", "frame"}, kTables},
    {"tableSelection", "Table selection", {"tableAttribs", "selection"}, kTables},
    {"tableText", "Table text", {"tableAttribs", "textAttribs", "NSColor"}, kTables},
};

// The controls of group i are named <prefix>Font, <prefix>FontSize and <prefix>FontSizeLabel.
struct FontEntry {
    const char* prefix;
    const char* title;
    QStringList path;
    const char* extra;
};
// The rows pair by index with fonts_, so the array size there and the loop bounds of 3 must change
// together with this table.
const FontEntry kFontEntries[3] = {
    {"titleBarText", "Title bar font", {"titleBarFontAttribs", "NSFont"}, nullptr},
    {"labelText", "Label font", {"textLabelAttribs", "NSFont"}, kLabels},
    {"tableText", "Table font", {"tableAttribs", "textAttribs", "NSFont"}, kTables},
};

// The lower bound keeps the slider from giving QFont a point size of 0, which setPointSizeF does
// not accept.
constexpr int kMinFontSize = 1;
constexpr int kMaxFontSize = 144;

// Opens one nested dictionary for each key but the last, then looks the last one up. A missing
// key, or a value of another type on the way, gives an invalid QVariant, so callers only test the
// type of the result. For {"tableAttribs", "textAttribs", "NSFont"} two levels are opened and
// "NSFont" is read from the second.
QVariant valueAt(const QVariantMap& dict, const QStringList& path)
{
    QVariantMap level = dict;
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        const QVariant v = level.value(path[i]);
        if (v.typeId() != QMetaType::QVariantMap)
            return {};
        level = v.toMap();
    }
    return level.value(path.last());
}

// Sets the entry when the value exists and every enclosing dictionary does; false otherwise.
bool setAt(QVariantMap& dict, const QStringList& path, const QVariant& value)
{
    // An invalid value, which colorAttributeChanged passes for a well without a colour, leaves the
    // old entry in place instead of erasing it.
    if (!value.isValid())
        return false;
    if (path.size() == 1) {
        dict.insert(path.first(), value);
        return true;
    }
    const QVariant v = dict.value(path.first());
    if (v.typeId() != QMetaType::QVariantMap)
        return false;
    // Qt maps are values, so the inner dictionary is edited as a copy and put back only when the
    // deeper call succeeds. For {"tableAttribs", "fill"} the recursion inserts "fill" into the
    // copy, then this level stores the copy under "tableAttribs"; on failure dict stays unchanged.
    QVariantMap sub = v.toMap();
    if (!setAt(sub, path.mid(1), value))
        return false;
    dict.insert(path.first(), sub);
    return true;
}

QString sizeText(double pointSize)
{
    // Six decimals, so 12 reads "12.000000".
    return QString::asprintf("%f", pointSize);
}

} // namespace

// ---- ColorWell

ObjectChainColorManager::ColorWell::ColorWell(QWidget* parent) : QToolButton(parent)
{
    setFixedSize(44, 22);
    connect(this, &QToolButton::clicked, this, [this] {
        // A cancelled dialog returns an invalid colour, and the well then keeps the one it has.
        const QColor picked = QColorDialog::getColor(color_, this, QString(), QColorDialog::ShowAlphaChannel);
        if (picked.isValid())
            setColor(picked, true);
    });
}

void ObjectChainColorManager::ColorWell::setColor(const QColor& color, bool andOutput)
{
    color_ = color;
    update();
    if (andOutput && onColorChanged)
        onColorChanged(this);
}

void ObjectChainColorManager::ColorWell::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (!color_.isValid())
        return;
    QPainter p(this);
    const QRect swatch = rect().adjusted(5, 5, -5, -5);
    p.fillRect(swatch, color_);
    p.setPen(palette().color(QPalette::Dark));
    // With a one-pixel pen drawRect covers one pixel more than the rectangle each way. The 44 by
    // 22 button has a 34 by 12 swatch, and a 33 by 11 rectangle keeps the outline inside it.
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
}

// ---- ObjectChainColorManager

ObjectChainColorManager::ObjectChainColorManager(QVariantMap* colorDict) : dict_(colorDict)
{
    buildView();
}

ObjectChainColorManager::~ObjectChainColorManager()
{
    // The controls' callbacks hold a raw pointer to this manager, so they must not outlive it. If
    // the view is already gone, the QPointer is null and delete does nothing.
    delete view_.data();
}

ObjectChainColorManager* ObjectChainColorManager::mainInstance()
{
    // Never freed: its widgets must not outlive the application object at exit.
    static auto* manager = new ObjectChainColorManager(&ObjectChainObjectView::_objectChainColorDict());
    return manager;
}

void ObjectChainColorManager::buildView()
{
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("ObjectChainColorManager"));
    auto* grid = new QGridLayout(view_);
    int row = 0;
    for (const auto& e : kColorEntries) {
        auto* well = new ColorWell(view_);
        well->setObjectName(QString::fromLatin1(e.sender));
        well->onColorChanged = [this](ColorWell* w) { colorAttributeChanged(w); };
        grid->addWidget(new QLabel(QString::fromLatin1(e.title), view_), row, 0);
        grid->addWidget(well, row, 1);
        wells_.append(well);
        ++row;
    }
    for (int i = 0; i < 3; ++i) {
        const QString prefix = QString::fromLatin1(kFontEntries[i].prefix);
        FontControls& c = fonts_[i];
        c.name = new QLineEdit(view_);
        c.name->setObjectName(prefix + QStringLiteral("Font"));
        c.size = new QSlider(Qt::Horizontal, view_);
        c.size->setObjectName(prefix + QStringLiteral("FontSize"));
        // Set before the signals are connected: it moves a fresh slider from 0 to 1, which emits
        // valueChanged, and the handler needs the group's label, which does not exist yet.
        c.size->setRange(kMinFontSize, kMaxFontSize);
        c.label = new QLabel(view_);
        c.label->setObjectName(prefix + QStringLiteral("FontSizeLabel"));
        QLineEdit* name = c.name;
        QSlider* size = c.size;
        QObject::connect(name, &QLineEdit::editingFinished, name, [this, name] { fontAttributeChanged(name); });
        // Fires for each step of a drag, so the font is stored and the redraws are posted while
        // the slider moves.
        QObject::connect(size, &QSlider::valueChanged, size, [this, size] { fontAttributeChanged(size); });
        grid->addWidget(new QLabel(QString::fromLatin1(kFontEntries[i].title), view_), row, 0);
        grid->addWidget(c.name, row, 1);
        grid->addWidget(c.size, row, 2);
        grid->addWidget(c.label, row, 3);
        ++row;
    }
}

void ObjectChainColorManager::pushColorsToUI()
{
    if (!view_)
        return;
    // Without a dictionary the lookups below all fail, which blanks the wells and the name fields.
    const QVariantMap dict = dict_ ? *dict_ : QVariantMap();
    for (qsizetype i = 0; i < wells_.size(); ++i) {
        const QVariant v = valueAt(dict, kColorEntries[i].path);
        wells_[i]->setColor(v.typeId() == QMetaType::QColor ? v.value<QColor>() : QColor());
    }
    for (int i = 0; i < 3; ++i) {
        const QVariant v = valueAt(dict, kFontEntries[i].path);
        const bool isFont = v.typeId() == QMetaType::QFont;
        const QFont font = isFont ? v.value<QFont>() : QFont();
        // A font sized in pixels reports a point size of -1, shown here as 0.
        const double pointSize = isFont ? std::max(0.0, font.pointSizeF()) : 0.0;
        fonts_[i].name->setText(isFont ? font.family() : QString());
        {
            // Showing a value is not a change.
            const QSignalBlocker block(fonts_[i].size);
            // Capped before rounding, so a 200 point font puts the slider at 144 while the label
            // still reads 200.000000. A size of 0 lands on the slider's minimum of 1.
            fonts_[i].size->setValue(int(std::lround(std::min(pointSize, double(kMaxFontSize)))));
        }
        fonts_[i].label->setText(sizeText(pointSize));
    }
}

void ObjectChainColorManager::colorAttributeChanged(ColorWell* sender)
{
    if (!dict_ || !view_)
        return;
    const qsizetype i = wells_.indexOf(sender);
    if (i < 0)
        return;
    const QColor color = sender->color();
    // createDeviceColor: the device space is sRGB here.
    setAt(*dict_, kColorEntries[i].path, color.isValid() ? QVariant(color.toRgb()) : QVariant());
    postChange(kColorEntries[i].extra);
}

void ObjectChainColorManager::fontAttributeChanged(QWidget* sender)
{
    if (!view_ || !sender)
        return;
    int i = 0;
    // Either control of a group selects it, since the font is rebuilt from the name and the size
    // together.
    while (i < 3 && sender != fonts_[i].name && sender != fonts_[i].size)
        ++i;
    if (i == 3)
        return;
    const FontControls& c = fonts_[i];
    const QString family = c.name->text();
    bool stored = false;
    QFont font;
    // An empty or uninstalled family stores nothing, because QFont would silently substitute
    // another one; the old entry stays.
    if (dict_ && !family.isEmpty() && QFontDatabase::hasFamily(family)) {
        font = QFont(family);
        font.setPointSizeF(c.size->value());
        stored = setAt(*dict_, kFontEntries[i].path, font);
    }
    // The label shows what was stored; 0 says nothing was.
    c.label->setText(sizeText(stored ? font.pointSizeF() : 0.0));
    if (dict_)
        postChange(kFontEntries[i].extra);
}

void ObjectChainColorManager::postChange(const char* extraNotification)
{
    auto& center = NotificationCenter::defaultCenter();
    if (extraNotification)
        center.post(QString::fromLatin1(extraNotification), this);
    center.post(QString::fromLatin1(ObjectChainObjectView::kRedrawNotification), this);
}
