/*
 * Implements a rich-text note whose look follows a theme dictionary shared by all notes. A redraw
 * notification makes updateTheme() apply that dictionary to the palette and to the whole text,
 * while loading a snapshot brings back the styling stored with the note. The options controller is
 * attached in create(), because it needs the finished shared object, and setInspected() reports
 * changes of the inspected state to it. The redraw observer holds a bare this, so teardown has to
 * release it.
 */
#include "plugins/core/kinds/StickyPlugin.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/kinds/StickyColorManager.h"
#include "plugins/core/kinds/StickyPluginOptions.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QFont>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const QString kTextAttribs = QStringLiteral("textAttribs");

} // namespace

void StickyPlugin::classSetUp()
{
    // Dictionary and editor are prepared once, however often this is called; the factory
    // registration below runs on each call.
    static std::once_flag once;
    std::call_once(once, [] {
        _stickyColorDict();
        _stickyColorManager();
    });
    PLRegisterPluginFactory(QString::fromLatin1(kClassName), [] { return std::shared_ptr<PLPlugin>(create()); });
}

// Returns a reference to one static dictionary, which the colour manager also points to. Replacing
// it by a copy would cut updateTheme() off from changes made there.
QVariantMap& StickyPlugin::_stickyColorDict()
{
    // The default theme's entry, overlaid with the stored theme's ("colors"), made at first use.
    static QVariantMap dict = ThemeColorStore::buildColorDict(
        QString::fromLatin1(ThemeColorStore::kStickyColorDict),
        UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(ThemeColorStore::kColorsDefaultsKey)));
    return dict;
}

StickyColorManager* StickyPlugin::_stickyColorManager()
{
    static auto* manager = new StickyColorManager(&_stickyColorDict());
    return manager;
}

std::shared_ptr<StickyPlugin> StickyPlugin::create()
{
    StickyPluginOptions::classSetUp();
    // The options controller receives the shared plugin and its text view, so it can only be made
    // after the constructor has returned.
    auto made = std::make_shared<StickyPlugin>();
    made->optionsController_ = std::make_shared<StickyPluginOptions>(made, made->textView_);
    return made;
}

StickyPlugin::StickyPlugin()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("Sticky"));
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));

    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    textView_ = new QTextEdit(view);
    textView_->setObjectName(QStringLiteral("textView"));
    textView_->setAcceptRichText(true);
    setTextViewEditable(textView_, true);
    column->addWidget(textView_);
    setContentView(view);
    setMinViewSize(QSizeF(120, 80));
    setDefaultViewSize(QSizeF(280, 200));
    updateTheme();
    generalInit();
}

StickyPlugin::~StickyPlugin()
{
    if (!deleted())
        prepareToBeDeleted();
}

void StickyPlugin::generalInit()
{
    // Posted on main by the colour manager and the theme preferences.
    redrawObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kSticky), nullptr, [this](const PLNotification&) { colorDictDidChange(); }));
}

// The frame goes along with the editable state, and borderType() reads the border back from the
// frame. Changing the read-only flag directly would let the two drift apart.
void StickyPlugin::setTextViewEditable(QTextEdit* textView, bool editable)
{
    if (!textView)
        return;
    textView->setReadOnly(!editable);
    textView->setFrameShape(editable ? QFrame::StyledPanel : QFrame::NoFrame);
}

int StickyPlugin::borderType(const QTextEdit* textView)
{
    return textView && textView->frameShape() != QFrame::NoFrame ? kBezelBorder : kNoBorder;
}

void StickyPlugin::updateTheme()
{
    if (!textView_)
        return;
    const QVariant attribsValue = _stickyColorDict().value(kTextAttribs);
    // Without a "textAttribs" map the note keeps its present look.
    if (attribsValue.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap attribs = attribsValue.toMap();
    QPalette palette = textView_->palette();
    const QVariant bg = attribs.value(QStringLiteral("BGColor"));
    // A missing, mistyped or invalid colour leaves the palette entry as it was.
    if (bg.typeId() == QMetaType::QColor && bg.value<QColor>().isValid())
        palette.setColor(QPalette::Base, bg.value<QColor>());
    // The whole text takes the theme, stored styling too; the insertion point follows the text colour.
    QTextCharFormat format;
    // Stays false when the theme gives a background only: the palette still changes, but no run of
    // text is restyled.
    bool restyle = false;
    const QVariant text = attribs.value(QStringLiteral("NSColor"));
    if (text.typeId() == QMetaType::QColor && text.value<QColor>().isValid()) {
        palette.setColor(QPalette::Text, text.value<QColor>());
        format.setForeground(text.value<QColor>());
        restyle = true;
    }
    const QVariant font = attribs.value(QStringLiteral("NSFont"));
    if (font.typeId() == QMetaType::QFont) {
        const QFont f = font.value<QFont>();
        textView_->document()->setDefaultFont(f);
        // Family and size only: bold and italic runs keep their weight and slant.
        format.setFontFamilies({f.family()});
        // A font sized in pixels reports a point size of -1, so the text keeps its own size then
        // and takes only the family.
        if (f.pointSizeF() > 0)
            format.setFontPointSize(f.pointSizeF());
        restyle = true;
    }
    textView_->setPalette(palette);
    if (!restyle)
        return;
    QTextCursor all(textView_->document());
    all.select(QTextCursor::Document);
    // Merging changes just the properties set in format; underlines and other styling of a run
    // remain.
    all.mergeCharFormat(format);
    // Covers what is typed next at the insertion point, which matters above all in an empty note.
    textView_->mergeCurrentCharFormat(format);
}

QVariantMap StickyPlugin::createSnapshot()
{
    QVariantMap snap = PLPlugin::createSnapshot();
    // After teardown, or without a view, the base snapshot goes out without text or editable flag.
    if (deleted() || !textView_)
        return snap;
    const QString html = textView_->document()->toHtml();
    if (!html.isEmpty())
        snap.insert(QString::fromLatin1(kAttrStrKey), html);
    else
        PLLog("\t\terr: couldn't get string from textView, %s", __func__);
    snap.insert(QString::fromLatin1(kIsEditableKey), !textView_->isReadOnly());
    return snap;
}

void StickyPlugin::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted())
        return;
    PLPlugin::loadSnapshot(snapshot);
    if (!restoreContent() || !textView_)
        return;
    const QVariant attrStr = snapshot.value(QString::fromLatin1(kAttrStrKey));
    const QVariant plain = snapshot.value(QString::fromLatin1(kStringKey));
    // Styled text wins over plain text. The plain string is used when the styled one is missing,
    // empty or not a string; an empty plain string clears the note, and with neither present the
    // text stays.
    if (attrStr.typeId() == QMetaType::QString && !attrStr.toString().isEmpty()) {
        // The stored styling, not the theme's.
        textView_->clear();
        textView_->document()->setHtml(attrStr.toString());
    } else if (plain.typeId() == QMetaType::QString) {
        textView_->setPlainText(plain.toString());
    }
    const QVariant editable = snapshot.value(QString::fromLatin1(kIsEditableKey));
    switch (editable.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    // Numbers count as flags too: 0 makes the note read-only and 1 makes it editable. A string is
    // ignored, whatever it says.
    case QMetaType::Double: setTextViewEditable(textView_, editable.toBool()); break;
    default: break;   // missing or not a flag: as it is
    }
}

void StickyPlugin::setInspected(bool inspected)
{
    // Read before the base call, which may change it. Setting the same state twice therefore does
    // not inspect or uninspect a second time.
    const bool was = this->inspected();
    PLPlugin::setInspected(inspected);
    if (was == inspected)
        return;
    if (inspected)
        StickyPluginOptions::inspectThisObject(optionsController_);
    else
        StickyPluginOptions::uninspectThisObject(optionsController_);
}

void StickyPlugin::prepareToBeDeleted()
{
    if (deleted())
        return;
    PLPlugin::prepareToBeDeleted();
    // Released here, not left to the member's destruction, because a torn-down note can live on
    // while someone still holds a shared pointer to it.
    redrawObserver_.reset();
    if (optionsController_)
        StickyPluginOptions::uninspectThisObject(optionsController_);
}
