#pragma once
// The editor of the object-chain theme colours (ObjectChainObjectView::_objectChainColorDict()):
// ten colour wells, three font-name fields, three size sliders and three size labels. Each
// change writes its dictionary entry, posts the entry's extra notification (labels or tables
// elsewhere redraw) and then "PLRedrawObjectChainsNotification" (every chain panel re-reads the
// dictionary). The controls carry their entry's name as objectName ("titleBar", "labelTextFont",
// "tableTextFontSize", "titleBarTextFontSizeLabel", ...).
//
// Main thread only. One class-wide instance (mainInstance), never freed; it edits the class-wide
// dictionary. Other instances (tests) may edit a dictionary of their own, non-owning, which must
// outlive the manager; null means no dictionary, and then changes do nothing.
#include "ui/controls/ColorManagerProtocol.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QVariantMap>

#include <functional>

class QLabel;
class QLineEdit;
class QSlider;

class ObjectChainColorManager : public ColorManagerProtocol {
public:
    // A button that shows its colour and, clicked, lets the user pick another.
    class ColorWell : public QToolButton {
    public:
        explicit ColorWell(QWidget* parent = nullptr);
        QColor color() const { return color_; }
        // With output, the change is reported (onColorChanged), as a pick in the dialog does.
        void setColor(const QColor& color, bool andOutput = false);
        std::function<void(ColorWell*)> onColorChanged;

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        QColor color_;
    };

    // Edits `colorDict` (non-owning, may be null).
    explicit ObjectChainColorManager(QVariantMap* colorDict);
    ~ObjectChainColorManager() override;
    ObjectChainColorManager(const ObjectChainColorManager&) = delete;
    ObjectChainColorManager& operator=(const ObjectChainColorManager&) = delete;

    // The class-wide editor of the class-wide dictionary, made on first use.
    static ObjectChainColorManager* mainInstance();

    // ---- ColorManagerProtocol
    QWidget* view() const override { return view_; }
    void pushColorsToUI() override;
    QVariantMap* getRelevantColorDict() const override { return dict_; }
    QVariantMap* colorDict() const override { return dict_; }

    // ---- what the controls call
    void colorAttributeChanged(ColorWell* sender);
    // sender: a font-name field or a size slider.
    void fontAttributeChanged(QWidget* sender);

    // Notification names the editor posts besides the chain panels' redraw.
    static constexpr const char* kRedrawLabelsNotification = "PLRedrawLabelsNotification";
    static constexpr const char* kRedrawTablesNotification = "PLRedrawTablesNotification";

private:
    struct FontControls {
        QLineEdit* name = nullptr;
        QSlider* size = nullptr;
        QLabel* label = nullptr;
    };
    void buildView();
    void postChange(const char* extraNotification);

    QVariantMap* dict_;   // non-owning, see above
    QPointer<QWidget> view_;   // owned, unless a window has re-parented and freed it
    QList<ColorWell*> wells_;   // children of view_, table order
    FontControls fonts_[3];   // title bar, labels, tables; children of view_
};
