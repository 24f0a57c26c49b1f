// The text-field section: themed fields (one inside a scroll area), a first-responder field, the
// font-name field, search fields with and without a menu, and the labels. What they tell:
//   "event NAME action TEXT"        the field's action ran with that text;
//   "event NAME focus 1|0 WIDGET"   the ring came or went; WIDGET is the window's focus widget
//                                    by object name, "none" when nothing has the focus;
//   "event scrolledField at X Y W H" where the field inside the scroll area is on screen after
//                                    each scroll;
//   "event fields selection R G B"  the theme's ring colour, once at start.
#include "tests/ViewsGallery.h"

#include "ui/controls/views/FirstResponderTextField.h"
#include "ui/controls/views/PLFontPanelTextField.h"
#include "ui/controls/views/PLNSColoredTextLabel.h"
#include "ui/controls/views/PLNSSearchField.h"
#include "ui/controls/views/PLNSTableViewTextLabel.h"
#include "ui/controls/views/PLNSTextLabel.h"

#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

namespace {

const QString kSection = QStringLiteral("fields");

void report(ViewsGallery& gallery, const QString& name, PLNSTextField* field)
{
    field->setObjectName(name);
    field->setAction([name](PLNSTextField* sender) { ViewsGallery::event(name, QStringLiteral("action ") + sender->stringValue()); });
    QObject::connect(field, &PLNSTextField::hasFocusChanged, field, [name, field, &gallery](bool shown) {
        const QWidget* focus = gallery.focusWidget();
        const QString holder = focus ? (focus->objectName().isEmpty() ? QStringLiteral("unnamed") : focus->objectName()) : QStringLiteral("none");
        ViewsGallery::event(name, QStringLiteral("focus %1 %2").arg(shown ? 1 : 0).arg(holder));
    });
}

} // namespace

void addTextFields(ViewsGallery& gallery)
{
    auto* field = new PLNSTextField;
    field->setStringValue(QStringLiteral("1920"));
    field->setFixedSize(140, 22);
    report(gallery, QStringLiteral("textField"), field);
    gallery.add(kSection, QStringLiteral("textField"), field);

    // A field far down a scroll area, with an opaque neighbour beside it.
    auto* scroll = new QScrollArea;
    scroll->setFixedSize(200, 90);
    auto* content = new QWidget;
    content->setFixedSize(180, 400);
    auto* scrolled = new PLNSTextField(content);
    scrolled->setGeometry(10, 150, 120, 22);
    scrolled->setStringValue(QStringLiteral("30"));
    report(gallery, QStringLiteral("scrolledField"), scrolled);
    auto* neighbour = new QWidget(content);
    neighbour->setAutoFillBackground(true);
    QPalette pal = neighbour->palette();
    pal.setColor(QPalette::Window, Qt::white);
    neighbour->setPalette(pal);
    neighbour->setGeometry(131, 140, 30, 42);
    scroll->setWidget(content);
    gallery.add(kSection, QStringLiteral("fieldScroll"), scroll);
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scrolled, [scrolled] {
        const QPoint at = scrolled->mapToGlobal(QPoint(0, 0));
        ViewsGallery::event(QStringLiteral("scrolledField"),
                            QStringLiteral("at %1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(scrolled->width()).arg(scrolled->height()));
    });

    auto* first = new FirstResponderTextField;
    first->setStringValue(QStringLiteral("25"));
    first->setFixedSize(100, 22);
    report(gallery, QStringLiteral("firstResponderField"), first);
    gallery.add(kSection, QStringLiteral("firstResponderField"), first);

    auto* search = new PLNSSearchField;
    search->setPlaceholderText(QStringLiteral("Search"));
    search->setFixedSize(180, 22);
    report(gallery, QStringLiteral("searchField"), search);
    gallery.add(kSection, QStringLiteral("searchField"), search);

    auto* menuSearch = new PLNSSearchField;
    auto* menu = new QMenu(menuSearch);
    menu->addAction(QStringLiteral("Names"));
    menu->addAction(QStringLiteral("Paths"));
    menuSearch->setSearchMenuTemplate(menu);
    menuSearch->setFixedSize(180, 22);
    report(gallery, QStringLiteral("searchMenuField"), menuSearch);
    gallery.add(kSection, QStringLiteral("searchMenuField"), menuSearch);

    auto* fontField = new PLFontPanelTextField;
    fontField->setText(QStringLiteral("DejaVu Sans"));
    fontField->setFixedSize(140, 22);
    auto* sizeSlider = new QSlider(Qt::Horizontal);
    sizeSlider->setRange(6, 96);
    sizeSlider->setValue(12);
    fontField->setFontSizeSlider(sizeSlider);
    fontField->setAction([](PLFontPanelTextField* sender) { ViewsGallery::event(QStringLiteral("fontField"), QStringLiteral("action ") + sender->text()); });
    gallery.add(kSection, QStringLiteral("fontField"), fontField);
    gallery.add(kSection, QStringLiteral("fontSizeSlider"), sizeSlider);

    auto* label = new PLNSTextLabel(QStringLiteral("Opacity"));
    label->setObjectName(QStringLiteral("textLabel"));
    gallery.add(kSection, QStringLiteral("textLabel"), label);
    auto* tableLabel = new PLNSTableViewTextLabel(QStringLiteral("/layer/1/opacity"));
    gallery.add(kSection, QStringLiteral("tableLabel"), tableLabel);
    auto* colored = new PLNSColoredTextLabel(QStringLiteral("recording"));
    colored->setAltColor(QColor(230, 60, 60));
    gallery.add(kSection, QStringLiteral("coloredLabel"), colored);

    const QColor selection = gallery.tableAttribs().value(QStringLiteral("selection")).value<QColor>();
    ViewsGallery::event(QStringLiteral("fields"),
                        QStringLiteral("selection %1 %2 %3").arg(selection.red()).arg(selection.green()).arg(selection.blue()));
}
