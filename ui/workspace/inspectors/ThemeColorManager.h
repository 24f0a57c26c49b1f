#pragma once
// The common body of the theme colour editors: a panel of colour wells and font groups (name
// field, size slider, size label), each bound to one entry of a theme colour dictionary. A change
// is written straight into the live dictionary (colours in RGB form), then the entry's extra
// notification (labels or tables elsewhere redraw) and the family notification are posted, in
// that order, on the default centre with no object (or the editor, see Style). Controls carry
// their entry's name as objectName, so panels and tests find them.
//
// Main thread only. The dictionary is non-owning and must outlive the manager (the class-wide
// ones live for the process); null means no dictionary, and then edits do nothing.
#include "ui/controls/ColorManagerProtocol.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QVariantMap>

#include <functional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class ThemeColorManager : public ColorManagerProtocol {
public:
    // A button that shows its colour and, clicked, lets the user pick another.
    class ColorWell : public QToolButton {
    public:
        explicit ColorWell(QWidget* parent = nullptr);
        QColor color() const { return color_; }
        // With output the change is reported (onColorChanged), as a pick in the dialog does.
        void setColor(const QColor& color, bool andOutput = false);
        std::function<void(ColorWell*)> onColorChanged;

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        QColor color_;
    };

    // `path`: keys from the relevant dictionary down to the value. `extra`: the notification
    // posted before the family's, or null.
    struct ColorEntry {
        const char* name;
        const char* title;
        QStringList path;
        const char* extra;
    };
    // Controls named <name>, <name>Size, <name>SizeLabel; `path` ends at the "NSFont" key.
    struct FontEntry {
        const char* name;
        const char* title;
        QStringList path;
        const char* extra;
    };

    ~ThemeColorManager() override;
    ThemeColorManager(const ThemeColorManager&) = delete;
    ThemeColorManager& operator=(const ThemeColorManager&) = delete;

    // ---- ColorManagerProtocol
    QWidget* view() const override { return view_; }
    void pushColorsToUI() override;
    // The whole dictionary (what the theme preferences save); the part edited now is
    // relevantPath() below it.
    QVariantMap* getRelevantColorDict() const override { return dict_; }
    QVariantMap* colorDict() const override { return dict_; }

    // Keys from the whole dictionary down to the part the panel edits now (empty: all of it).
    virtual QStringList relevantPath() const { return {}; }
    // That part, or empty when it is missing.
    QVariantMap relevantColorDict() const;

    // ---- what the controls call
    virtual void colorAttributeChanged(QObject* sender);
    virtual void fontAttributeChanged(QObject* sender);

    template <typename T>
    T* control(const QString& name) const
    {
        return view_ ? view_->findChild<T*>(name) : nullptr;
    }

protected:
    // Where the editors built on this differ.
    struct Style {
        // The notifications carry the editor as their object (else none).
        bool postsItself = false;
        // A size label shows only a font that was stored, else 0, also when there is no
        // dictionary (else the font made, whether stored or not, and nothing without a dictionary).
        bool labelShowsStored = false;
    };
    ThemeColorManager(QVariantMap* colorDict, const char* familyNotification, QList<ColorEntry> colors,
                      QList<FontEntry> fonts, Style style);
    ThemeColorManager(QVariantMap* colorDict, const char* familyNotification, QList<ColorEntry> colors,
                      QList<FontEntry> fonts);
    // Subclasses add their own controls below the common ones.
    QGridLayout* grid() const { return grid_; }
    int nextRow() { return row_++; }
    // A push button named `name` on a row of its own.
    QPushButton* addButton(const char* name, const char* title);

    // Whether a relevant dictionary exists now.
    bool hasRelevantDict() const;
    // The value at `path` below the relevant part; invalid when any level is missing.
    QVariant valueAt(const QStringList& path) const;
    // Stores a valid value at `path` below the relevant part when every enclosing map exists.
    bool setAt(const QStringList& path, const QVariant& value);
    // The same from the top of the whole dictionary.
    QVariant valueAtRoot(const QStringList& fullPath) const;
    bool setAtRoot(const QStringList& fullPath, const QVariant& value);
    // Entry paths may hold "%1", filled by this (empty: the entry is off now).
    virtual QString fillPathKey(const QString& key) const { return key; }
    QStringList resolved(const QStringList& path) const;

    void post(const char* extra);
    static QString sizeText(double pointSize) { return QString::asprintf("%f", pointSize); }
    // A font of that family and size, or an invalid variant when there is no such family.
    static QVariant makeFont(const QString& family, double size);
    void showFont(int group, const QVariant& font);

    QVariantMap* dict_;
    const char* family_;
    Style style_;
    QList<ColorEntry> colorEntries_;
    QList<FontEntry> fontEntries_;
    QPointer<QWidget> view_;
    QGridLayout* grid_ = nullptr;
    int row_ = 0;
    QList<ColorWell*> wells_;   // children of view_, colorEntries_ order
    struct FontControls {
        QLineEdit* name = nullptr;
        QSlider* size = nullptr;
        QLabel* label = nullptr;
    };
    QList<FontControls> fonts_;   // children of view_, fontEntries_ order
};
