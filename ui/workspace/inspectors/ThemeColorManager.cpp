/*
 * Builds a panel of colour wells and font controls from entry tables and keeps it in step with a
 * nested dictionary owned elsewhere. Reading goes from pushColorsToUI through resolved and valueAt
 * to walk; an edit goes through colorAttributeChanged or fontAttributeChanged to setAt and store,
 * and then to post. Paths in the tables are relative to relevantPath, which subclasses can
 * override to switch entries. Storing never creates missing maps, so only entries whose parent
 * maps exist can be changed. Controls are matched to table entries by index, so both must keep the
 * same order.
 */
#include "ui/workspace/inspectors/ThemeColorManager.h"

#include "ui/controls/additions/ColorAdditions.h"

#include "platform/foundation/NotificationCenter.h"

#include <QColorDialog>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinFontSize = 1;
constexpr int kMaxFontSize = 144;

// An empty path returns the whole dictionary. A missing key, or a value on the way that is not a
// map, gives an invalid QVariant.
QVariant walk(const QVariantMap& dict, const QStringList& path)
{
    if (path.isEmpty())
        return dict;
    QVariantMap level = dict;
    // Stops before the last key: for "tableAttribs", "fill" it descends once, and "fill" is then
    // read from that map.
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        const QVariant v = level.value(path[i]);
        if (v.typeId() != QMetaType::QVariantMap)
            return {};
        level = v.toMap();
    }
    return level.value(path.last());
}

// Recurses one key at a time. The last key may be new, but the maps leading to it must exist, and
// an invalid value is refused. On failure the dictionary is left as it was.
bool store(QVariantMap& dict, const QStringList& path, const QVariant& value)
{
    if (path.isEmpty() || !value.isValid())
        return false;
    if (path.size() == 1) {
        dict.insert(path.first(), value);
        return true;
    }
    auto it = dict.find(path.first());
    if (it == dict.end() || it->typeId() != QMetaType::QVariantMap)
        return false;
    // toMap returns a copy, so the changed map must be written back at each level; this happens
    // only after the deeper store has succeeded.
    QVariantMap sub = it->toMap();
    if (!store(sub, path.mid(1), value))
        return false;
    *it = sub;
    return true;
}

} // namespace

// ---- ColorWell

ThemeColorManager::ColorWell::ColorWell(QWidget* parent) : QToolButton(parent)
{
    setFixedSize(44, 22);
    connect(this, &QToolButton::clicked, this, [this] {
        const QColor picked = QColorDialog::getColor(color_, this, QString(), QColorDialog::ShowAlphaChannel);
        // A cancelled dialog returns an invalid colour, which must not replace the current one.
        if (picked.isValid())
            setColor(picked, true);
    });
}

// The callback runs only when andOutput is true, which separates a user's choice from merely
// showing a value.
void ThemeColorManager::ColorWell::setColor(const QColor& color, bool andOutput)
{
    color_ = color;
    update();
    if (andOutput && onColorChanged)
        onColorChanged(this);
}

void ThemeColorManager::ColorWell::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (!color_.isValid())
        return;
    QPainter p(this);
    const QRect swatch = rect().adjusted(5, 5, -5, -5);
    p.fillRect(swatch, color_);
    p.setPen(palette().color(QPalette::Dark));
    // A one-pixel pen draws the right and bottom edges just past the rectangle. The 44 x 22 button
    // has a 34 x 12 swatch, so the outline uses 33 x 11 to stay on it.
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
}

// ---- ThemeColorManager

ThemeColorManager::ThemeColorManager(QVariantMap* colorDict, const char* familyNotification, QList<ColorEntry> colors,
                                     QList<FontEntry> fonts, Style style)
    : dict_(colorDict), family_(familyNotification), style_(style), colorEntries_(std::move(colors)),
      fontEntries_(std::move(fonts))
{
    view_ = new QWidget;
    grid_ = new QGridLayout(view_);
    for (const ColorEntry& e : colorEntries_) {
        auto* well = new ColorWell(view_);
        well->setObjectName(QString::fromLatin1(e.name));
        well->onColorChanged = [this](ColorWell* w) { colorAttributeChanged(w); };
        // Fetched once per entry so that the title and its well share a row.
        const int row = nextRow();
        grid_->addWidget(new QLabel(QString::fromLatin1(e.title), view_), row, 0);
        grid_->addWidget(well, row, 1);
        wells_.append(well);
    }
    for (const FontEntry& e : fontEntries_) {
        const QString name = QString::fromLatin1(e.name);
        FontControls c;
        c.name = new QLineEdit(view_);
        c.name->setObjectName(name);
        c.size = new QSlider(Qt::Horizontal, view_);
        c.size->setObjectName(name + QStringLiteral("Size"));
        // A new slider stands at 0, so this range moves it to 1. The valueChanged connection is
        // made further down, so that step stores and posts nothing.
        c.size->setRange(kMinFontSize, kMaxFontSize);
        c.label = new QLabel(view_);
        c.label->setObjectName(name + QStringLiteral("SizeLabel"));
        // The lambdas need pointers of their own, because c is a local that ends with this loop
        // pass.
        QLineEdit* field = c.name;
        QSlider* size = c.size;
        QObject::connect(field, &QLineEdit::editingFinished, field, [this, field] { fontAttributeChanged(field); });
        QObject::connect(size, &QSlider::valueChanged, size, [this, size] { fontAttributeChanged(size); });
        const int row = nextRow();
        grid_->addWidget(new QLabel(QString::fromLatin1(e.title), view_), row, 0);
        grid_->addWidget(c.name, row, 1);
        grid_->addWidget(c.size, row, 2);
        grid_->addWidget(c.label, row, 3);
        fonts_.append(c);
    }
}

ThemeColorManager::ThemeColorManager(QVariantMap* colorDict, const char* familyNotification, QList<ColorEntry> colors,
                                     QList<FontEntry> fonts)
    : ThemeColorManager(colorDict, familyNotification, std::move(colors), std::move(fonts), Style{})
{
}

ThemeColorManager::~ThemeColorManager()
{
    // The wells and font controls are children of the panel and go with it; deleting a null
    // pointer does nothing.
    delete view_.data();
}

// An absent entry also comes back as an empty map; hasRelevantDict tells the two apart.
QVariantMap ThemeColorManager::relevantColorDict() const
{
    return dict_ ? walk(*dict_, relevantPath()).toMap() : QVariantMap();
}

bool ThemeColorManager::hasRelevantDict() const
{
    return dict_ && walk(*dict_, relevantPath()).typeId() == QMetaType::QVariantMap;
}

QVariant ThemeColorManager::valueAt(const QStringList& path) const
{
    // Without this check an empty path, such as a failed resolved(), would return the whole
    // relevant entry instead of nothing.
    if (!dict_ || path.isEmpty())
        return {};
    return walk(*dict_, relevantPath() + path);
}

QVariant ThemeColorManager::valueAtRoot(const QStringList& fullPath) const
{
    return dict_ && !fullPath.isEmpty() ? walk(*dict_, fullPath) : QVariant();
}

bool ThemeColorManager::setAtRoot(const QStringList& fullPath, const QVariant& value)
{
    return dict_ && store(*dict_, fullPath, value);
}

bool ThemeColorManager::setAt(const QStringList& path, const QVariant& value)
{
    // An empty path is refused here because the store would otherwise replace the relevant entry
    // itself.
    if (!dict_ || path.isEmpty())
        return false;
    return store(*dict_, relevantPath() + path, value);
}

// Replaces keys containing "%1" through fillPathKey. One empty key voids the whole path, which
// valueAt and setAt then reject.
QStringList ThemeColorManager::resolved(const QStringList& path) const
{
    QStringList out;
    for (const QString& key : path) {
        const QString k = key.contains(QLatin1String("%1")) ? fillPathKey(key) : key;
        if (k.isEmpty())
            return {};
        out.append(k);
    }
    return out;
}

void ThemeColorManager::showFont(int group, const QVariant& font)
{
    if (font.typeId() != QMetaType::QFont)
        return;   // missing entries leave their controls as they are
    const QFont f = font.value<QFont>();
    // pointSizeF is -1 for a font sized in pixels; that becomes 0 here, and the slider's range
    // then lifts its own value to 1.
    const double pointSize = std::max(0.0, f.pointSizeF());
    FontControls& c = fonts_[group];
    c.name->setText(f.family());
    {
        const QSignalBlocker block(c.size);   // showing a value is not a change
        // Size 12.6 puts the slider at 13 and size 200 puts it at 144, while the label below is
        // given the size before rounding and capping.
        c.size->setValue(int(std::lround(std::min(pointSize, double(kMaxFontSize)))));
    }
    c.label->setText(sizeText(pointSize));
}

void ThemeColorManager::pushColorsToUI()
{
    if (!view_ || !hasRelevantDict())
        return;
    for (qsizetype i = 0; i < wells_.size(); ++i) {
        const QStringList path = resolved(colorEntries_[i].path);
        const QVariant v = valueAt(path);
        // An entry without a stored colour leaves its well showing what it had.
        if (v.typeId() == QMetaType::QColor)
            wells_[i]->setColor(v.value<QColor>());
    }
    for (qsizetype i = 0; i < fonts_.size(); ++i)
        showFont(int(i), valueAt(resolved(fontEntries_[i].path)));
}

// Returns an invalid QVariant for an empty or unknown family. The store refuses that, so a
// mistyped name leaves the stored font alone.
QVariant ThemeColorManager::makeFont(const QString& family, double size)
{
    if (family.isEmpty() || !QFontDatabase::hasFamily(family))
        return {};
    QFont font(family);
    font.setPointSizeF(std::max(1.0, size));
    return font;
}

void ThemeColorManager::colorAttributeChanged(QObject* sender)
{
    // Without the panel its wells are gone: a sender could only be a stale address.
    if (!view_ || !hasRelevantDict())
        return;
    qsizetype i = 0;
    while (i < wells_.size() && static_cast<QObject*>(wells_[i]) != sender)
        ++i;
    // A sender that is not one of the wells, null included, stores nothing and posts only the
    // family notification.
    if (i == wells_.size()) {
        post(nullptr);
        return;
    }
    const QColor device = createDeviceColor(wells_[i]->color());
    // An invalid colour is passed as an invalid QVariant, which the store refuses: the old value
    // stays, though the notifications still go out.
    setAt(resolved(colorEntries_[i].path), device.isValid() ? QVariant(device) : QVariant());
    post(colorEntries_[i].extra);
}

void ThemeColorManager::fontAttributeChanged(QObject* sender)
{
    if (!view_ || !sender)
        return;
    qsizetype i = 0;
    // The name field and the slider of a group lead to the same index, since the font is rebuilt
    // from both.
    while (i < fonts_.size() && sender != fonts_[i].name && sender != fonts_[i].size)
        ++i;
    if (!hasRelevantDict()) {
        // With no dictionary nothing can be stored, so in this style the label falls back to size
        // 0. This path posts nothing.
        if (style_.labelShowsStored && i < fonts_.size())
            fonts_[i].label->setText(sizeText(0.0));
        return;
    }
    if (i == fonts_.size()) {
        post(nullptr);
        return;
    }
    const FontControls& c = fonts_[i];
    const QVariant font = makeFont(c.name->text(), c.size->value());
    const QStringList path = resolved(fontEntries_[i].path);
    // Only into a font-attribute dictionary that exists.
    const bool attrsExist = path.size() > 1 && valueAt(path.mid(0, path.size() - 1)).typeId() == QMetaType::QVariantMap;
    // The short circuit skips the store when the parent map is missing or the path has a single
    // key. For "tableAttribs", "textAttribs", "NSFont" the map tested is "textAttribs".
    const bool stored = attrsExist && setAt(path, font);
    // One style shows the size only after a successful store, the other for any font that could be
    // made; otherwise the label gets 0. A successful store implies a valid font, so reading the
    // size below works in both.
    const bool shown = style_.labelShowsStored ? stored : font.isValid();
    c.label->setText(sizeText(shown ? font.value<QFont>().pointSizeF() : 0.0));
    post(fontEntries_[i].extra);
}

// The panel owns the button; the caller gets the pointer to connect its action.
QPushButton* ThemeColorManager::addButton(const char* name, const char* title)
{
    auto* b = new QPushButton(QString::fromLatin1(title), view_);
    b->setObjectName(QString::fromLatin1(name));
    grid_->addWidget(b, nextRow(), 0);
    return b;
}

void ThemeColorManager::post(const char* extra)
{
    auto& center = NotificationCenter::defaultCenter();
    // The sender is this object's address when the style asks for it and null otherwise.
    const void* object = style_.postsItself ? static_cast<const void*>(this) : nullptr;
    // The extra notification goes out before the family one, and either is left out when its name
    // is null.
    if (extra)
        center.post(QString::fromLatin1(extra), object);
    if (family_)
        center.post(QString::fromLatin1(family_), object);
}
