/*
 * Checks small views through their public state and by painting them into images and reading
 * single pixels. The two warning view tests share the stored warning type: the first needs it
 * unset at the start, and both set it to 0 last. The web view test counts teardowns with a
 * subclass.
 */
#include "ui/controls/views/CIQCWarningView.h"
#include "ui/controls/views/ColorChangePanel.h"
#include "ui/controls/views/PLFavIconDisplay.h"
#include "ui/controls/views/PLNSTextLabel.h"
#include "ui/controls/views/PLWebView.h"
#include "ui/controls/theme/WinFormatSupplierView.h"
#include "ui/controls/models/CIQCWarning.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLLogCapture.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <thread>

TEST(CIQCWarningView, UnsetMeansDisabledWithARedFillAndTheTwoLineLabel)
{
    ASSERT_FALSE(UserDefaults::standardUserDefaults().objectForKey(CIQCWarning::kDefaultsKey).isValid());
    // With nothing stored the type reads as 2, the disabled state.
    EXPECT_EQ(CIQCWarningView::warningType(), 2);
    CIQCWarningView view;
    view.resize(200, 80);
    ASSERT_TRUE(view.tf());
    EXPECT_EQ(view.tf()->stringValue(), "* Disabled *\rInfo in \"Rendering\" Preferences");
    EXPECT_TRUE(view.tf()->isReadOnly());
    const QImage img = view.grab().toImage();
    EXPECT_EQ(view.tf()->geometry(), view.rect());   // it covers the view and follows its size
    // The label covers this corner too, so red here also shows that the label leaves the fill
    // visible.
    EXPECT_EQ(QColor(img.pixel(2, 2)), QColor(Qt::red));

    int posted = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(CIQCWarning::kNotification, nullptr,
                                                                       [&posted](const PLNotification&) { ++posted; });
    // Setting the type already in effect posts nothing and stores nothing, so the key stays unset.
    CIQCWarningView::setWarningType(2);
    EXPECT_EQ(posted, 0);
    EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey(CIQCWarning::kDefaultsKey).isValid());

    // A later change neither adds nor removes a label; type 1 shows the caution sign, 0 nothing.
    CIQCWarningView::setWarningType(1);
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(view.tf());
    CIQCWarningView caution;
    caution.resize(80, 80);
    EXPECT_FALSE(caution.tf());
    const QImage signed_ = caution.grab().toImage();
    EXPECT_NE(QColor(signed_.pixel(40, 40)), QColor(Qt::red));
    CIQCWarningView::setWarningType(0);
    EXPECT_EQ(posted, 2);
    // The observer writes to a local counter, so it has to be removed before the test returns.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(CIQCWarningView, TheLabelTakesTheThemeItIsShownIn)
{
    // The type must be 2 before the view is built, because a later change would not add the label.
    CIQCWarning::setWarningType(2);
    WinFormatSupplierView window;
    auto* view = new CIQCWarningView(&window);
    window.resize(200, 80);
    view->resize(200, 80);
    const QColor text = window.textLabelAttribs().value(QStringLiteral("NSColor")).value<QColor>();
    ASSERT_TRUE(text.isValid());
    (void)window.grab();   // the view paints the label's text itself
    EXPECT_FALSE(view->tf()->needsColors());
    EXPECT_EQ(view->tf()->palette().color(QPalette::Text), text);
    CIQCWarning::setWarningType(0);
}

TEST(PLWebView, MadeOnTheMainThreadOnlyAndTornDownOnce)
{
    PLLogCapture log;
    // Starts as a non-null marker that is never dereferenced, so a null afterwards can only come
    // from create.
    PLWebView* offMain = reinterpret_cast<PLWebView*>(1);
    std::thread([&offMain] { offMain = PLWebView::create(); }).join();
    EXPECT_EQ(offMain, nullptr);
    EXPECT_TRUE(log.has("ERR: tried to init a WebView on non-main thread! -[PLWebView initWithFrame:]"));

    struct Counting : PLWebView {
        explicit Counting(int* n) : PLWebView(nullptr), teardowns(n) {}
        ~Counting() override
        {
            // The override has to run while this part of the object is still alive. It sets the
            // flag, so the base destructor then skips its own teardown.
            if (!deleted())
                Counting::prepareToBeDeleted();
        }
        void prepareToBeDeleted() override
        {
            // Read before the base call sets the flag, so only the first teardown is counted.
            if (!deleted())
                ++*teardowns;
            PLWebView::prepareToBeDeleted();
        }
        int* teardowns;
    };
    int n = 0;
    delete new Counting(&n);
    EXPECT_EQ(n, 1);
    QWidget host;
    auto* prepared = new Counting(&n);
    prepared->setParent(&host);
    prepared->prepareToBeDeleted();
    EXPECT_EQ(prepared->parentWidget(), nullptr);
    prepared->prepareToBeDeleted();
    // Teardown took the view out of host, which therefore won't delete it. The destructor finds
    // the flag set, so n stays at 2 after three chances to count this object.
    delete prepared;
    EXPECT_EQ(n, 2);

    std::unique_ptr<PLWebView> web(PLWebView::create());
    ASSERT_TRUE(web);
    // A new browser has an empty document, which counts as none and gives the fallback size and a
    // zero rectangle.
    EXPECT_EQ(web->getPageSize(), QSizeF(320, 240));
    EXPECT_EQ(web->documentVisibleRect(), QRectF());
    web->resize(200, 100);
    web->setHtml("<p>page</p>");
    EXPECT_NE(web->getPageSize(), QSizeF(320, 240));
}

TEST(ColorChangePanel, BlendsRedYellowGreenWithThePercentage)
{
    ColorChangePanel panel;
    panel.resize(60, 20);
    // Red to yellow covers the first half and yellow to green the second: 0.25 is halfway to
    // yellow, so green is 127.5, rounded to 128. NaN counts as 0 and 7 is limited to 1.
    const struct {
        double val;
        QColor colour;
    } cases[] = {
        {0, QColor(255, 0, 0)}, {0.25, QColor(255, 128, 0)}, {0.5, QColor(255, 255, 0)}, {1, QColor(0, 255, 0)},
        {NAN, QColor(255, 0, 0)}, {7, QColor(0, 255, 0)},
    };
    for (const auto& c : cases) {
        panel.setVal(c.val);
        const QImage img = panel.grab().toImage();
        const QColor top(img.pixel(55, 2));   // clear of the text
        EXPECT_NEAR(top.red(), c.colour.red(), 1) << c.val;
        EXPECT_NEAR(top.green(), c.colour.green(), 1) << c.val;
        EXPECT_EQ(top.blue(), 0) << c.val;
        // Black text sits in the lower left corner.
        bool dark = false;
        // Pure red has a qGray of 87 and the other fills are brighter, so a value below 80 can
        // only come from the text.
        for (int x = 1; x < 30 && !dark; ++x)
            for (int y = 8; y < 20 && !dark; ++y)
                dark = qGray(img.pixel(x, y)) < 80;
        EXPECT_TRUE(dark) << c.val;
    }
    // The last case set 7, so the limited value is what the panel keeps.
    EXPECT_EQ(panel.val(), 1);
    EXPECT_EQ(panel.font9().pointSizeF(), 9);
}

TEST(PLFavIconDisplay, DragsTheAddressWithTheIconOrABlankImage)
{
    PLFavIconDisplay icon;
    icon.resize(16, 16);
    // Without an icon the drag image is a blank of 80 by 60; with one it takes the icon's own
    // size, not that of the 16 by 16 view.
    EXPECT_EQ(icon.dragImage().size(), QSize(80, 60));
    QImage site(32, 32, QImage::Format_ARGB32_Premultiplied);
    site.fill(Qt::blue);
    icon.setImage(site);
    EXPECT_EQ(icon.dragImage().size(), QSize(32, 32));
    const QImage shown = icon.grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(8, 8)), QColor(Qt::blue));
    // A null image must clear the old icon: the centre turns white instead of staying blue.
    icon.setImage(QImage());
    EXPECT_EQ(QColor(icon.grab().toImage().pixel(8, 8)), QColor(Qt::white));
    EXPECT_EQ(PLFavIconDisplay::sourceOperationMask(true), Qt::MoveAction);
    EXPECT_EQ(PLFavIconDisplay::sourceOperationMask(false), Qt::IgnoreAction);
}
