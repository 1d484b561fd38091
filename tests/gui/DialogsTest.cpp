/*
 * Checks the About and the subscription dialogs: their texts and layout, what is painted, and the
 * addresses their controls hand to the shell. The shared fixture moves into a temporary directory,
 * where a test may place a logo file, and installs a recorder that collects the shell's addresses
 * in a list. CreateWindows() then builds the main form and the dialogs and connects them, so a
 * logo has to be in place before it is called. Two parameterized fixtures reuse this setup, one
 * for the state of the logo file and one for the user name in the checkout address.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OperationOverrides.h"
#include "QStringPrinter.h"
#include "app/Forms.h"
#include "app/Unit1.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit6.h"
#include "platform/Endpoints.h"
#include "platform/GuiThread.h"
#include "platform/Shell.h"
#include "service/AppState.h"
#include "service/Unit2.h"

namespace
{

// NotAPicture is a file that exists but can't be decoded. It must give the same result as no file,
// so checking that the file is there would not be enough.
enum class Logo { None, Tiff, NotAPicture };

class DialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tzm::ResetGuiShutdown();
        ASSERT_TRUE(workDir.isValid());
        // The current directory belongs to the whole process, so the old one is kept for
        // TearDown() to restore.
        previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(workDir.path()));
        // Made-up values that come back in the expected mail and checkout addresses. They are set
        // before CreateWindows(), which passes them to the forms.
        endpoints.paymentHost = "pay.example";
        endpoints.payeeAccount = "payee@tovak.example";
        endpoints.supportAddress = "help@tovak.example";
        // An hour is far longer than a test takes, so no periodic refresh should fall due during
        // one.
        state.RefreshIntervalSeconds = 3600;
        // The recorder captures this fixture, so it must be removed before the fixture is
        // destroyed.
        tzm::SetShellRecorder([this](const std::string& address) { opened.push_back(address); });
    }

    void TearDown() override
    {
        // The three dialogs were built with a pointer to form1, so they go first and form1 last.
        offer.reset();
        about.reset();
        credentials.reset();
        form1.reset();
        // An empty function takes out the recorder, which would otherwise keep a pointer to a
        // destroyed fixture.
        tzm::SetShellRecorder({});
        // Leaves the temporary directory before workDir's destructor deletes it; some systems
        // refuse to remove a current directory.
        QDir::setCurrent(previousDir);
    }

    // Writes to the current directory, which SetUp() has made the temporary one. A failed ASSERT
    // here ends this helper but not the test that called it.
    void PutLogo(Logo logo)
    {
        if (logo == Logo::Tiff) {
            QImage picture(40, 20, QImage::Format_RGB32);
            picture.fill(Qt::darkBlue);
            ASSERT_TRUE(picture.save("tovak_logo.tif", "TIFF"));
        } else if (logo == Logo::NotAPicture) {
            // The file is a local, so it is closed and its text written out before the windows are
            // created.
            QFile file("tovak_logo.tif");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a picture at all");
        }
    }

    // The windows as the program creates them, after the logo is (or is not) in place.
    void CreateWindows()
    {
        // The main form comes first because the other windows take its pointer.
        form1 = std::make_unique<tzm::TForm1>(state, endpoints);
        // Puts an empty function in place of this operation, so it does nothing in these tests.
        tzm::test::OverrideOperation(*form1, tzm::test::Op::PricePass, [] {});
        credentials = std::make_unique<tzm::TForm2>(state, form1.get());
        about = std::make_unique<tzm::TForm3>(endpoints, form1.get());
        offer = std::make_unique<tzm::TForm6>(endpoints, form1.get());
        // Three of the windows are given as null, so a test must not take a path that needs one of
        // them.
        tzm::ConnectForms(
            {form1.get(), credentials.get(), about.get(), nullptr, nullptr, offer.get(), nullptr});
    }

    QTemporaryDir workDir;
    QString previousDir;
    // Declared before the forms that are built from them, so endpoints and state are destroyed
    // after those forms.
    tzm::Endpoints endpoints;
    tzm::AppState state;
    std::unique_ptr<tzm::TForm1> form1;
    std::unique_ptr<tzm::TForm2> credentials;
    std::unique_ptr<tzm::TForm3> about;
    std::unique_ptr<tzm::TForm6> offer;
    std::vector<std::string> opened;
};

// Each widget lies below the one before it.
void ExpectTopToBottom(const std::vector<QWidget*>& widgets)
{
    // QRect::bottom() is the last row inside the widget: one at y 10 with height 20 ends at 29.
    // The next may start at 30, and a start at 29 passes too. Positions are relative to the
    // parent, so the widgets must share one.
    for (std::size_t i = 1; i < widgets.size(); ++i)
        EXPECT_GE(widgets[i]->y(), widgets[i - 1]->geometry().bottom()) << "widget " << i;
}

void ExpectInside(const QWidget* window, const QWidget* widget)
{
    // The geometry is in the parent's coordinates, so this holds for direct children of the
    // window. Touching the edge counts as inside.
    EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(widget->geometry()))
        << widget->metaObject()->className();
}

TEST_F(DialogsTest, AboutHasItsSizeTextsAndOrder)
{
    CreateWindows();
    EXPECT_EQ(about->windowTitle(), "About");
    EXPECT_EQ(about->size(), QSize(306, 211));
    // Equal minimum and maximum sizes mean that the dialog can't be resized.
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_EQ(about->Label3->text(), "Tovak Zeradad Manager");
    EXPECT_EQ(about->Label2->text(), "Version 2.0.1");
    EXPECT_EQ(about->Label1->text(), tzm::TForm3::kCopyright);
    EXPECT_TRUE(about->Label1->text().startsWith("Copyright"));
    // The licence the program is given under, whole on its line.
    EXPECT_EQ(about->Licence->text(), "Free software under the GNU GPL, version 3 or later");
    // A label narrower than its size hint would cut the text off.
    EXPECT_GE(about->Licence->width(), about->Licence->sizeHint().width());
    EXPECT_EQ(about->Label4->text(), "help@tovak.example");
    EXPECT_EQ(about->Button1->text(), "Close");

    // The image area is 161 x 57, centred at the top.
    EXPECT_EQ(about->Image1->size(), QSize(161, 57));
    // One pixel is allowed because an odd width can't be centred exactly: 161 in 306 leaves 145,
    // so with the left edge at 72 the centre is (72 + 232) / 2 = 152 against 153.
    EXPECT_LE(std::abs(about->Image1->geometry().center().x() - 306 / 2), 1);
    EXPECT_LT(about->Image1->y(), about->Label3->y());
    // In the order expected on the screen, which is not the order of the label numbers.
    const std::vector<QWidget*> lines = {about->Image1, about->Label3,  about->Label2,
                                         about->Label1, about->Licence, about->Label4,
                                         about->Button1};
    ExpectTopToBottom(lines);
    for (QWidget* w : lines)
        ExpectInside(about.get(), w);

    // The support address: underlined text in the window text colour on the label's own blue.
    EXPECT_TRUE(about->Label4->font().underline());
    EXPECT_EQ(about->Label4->palette().color(QPalette::Window), QColor(Qt::blue));
    EXPECT_EQ(about->Label4->palette().color(QPalette::WindowText),
              about->palette().color(QPalette::WindowText));
}

TEST_F(DialogsTest, AboutPaintsTheSupportAddressOnBlue)
{
    CreateWindows();
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.get()));
    // What the dialog shows where the label stands, not what the label's palette says.
    const QImage shown = about->grab(about->Label4->geometry()).toImage();
    ASSERT_FALSE(shown.isNull());
    const QRgb blue = QColor(Qt::blue).rgb();
    const QRgb text = about->palette().color(QPalette::WindowText).rgb();
    int bluePixels = 0;
    int textPixels = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            // The comparison is exact, so pixels blended at the edges of letters count neither as
            // blue nor as text.
            bluePixels += pixel == blue ? 1 : 0;
            textPixels += pixel == text ? 1 : 0;
        }
    }
    // The whole label is filled with blue but for its text and underline.
    EXPECT_EQ(shown.pixel(0, 0), blue);
    EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), blue);
    EXPECT_GT(bluePixels, shown.width() * shown.height() / 2);
    // The underline alone is a line of the text colour as wide as the address.
    EXPECT_GE(textPixels, about->Label4->fontMetrics().horizontalAdvance(about->Label4->text()));
}

TEST_F(DialogsTest, SupportLinkHandsExactlyTheMailAddressToTheShell)
{
    CreateWindows();
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.get()));
    QTest::mouseClick(about->Label4, Qt::LeftButton);
    // The address is compared whole: the spaces in the subject are handed over as they are, not
    // encoded.
    EXPECT_EQ(opened, std::vector<std::string>{
                          "mailto:help@tovak.example?subject=Tovak Zeradad Manager question"});
    QTest::mouseClick(about->Label2, Qt::LeftButton); // other labels open nothing
    EXPECT_EQ(opened.size(), 1u);
    QTest::mouseClick(about->Button1, Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());
    // Closing the dialog must not open anything either, so the count is still the one from the
    // support address.
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(DialogsTest, OfferHasEveryTextExactlyAndInOrder)
{
    CreateWindows();
    EXPECT_EQ(offer->windowTitle(), "Subscribe to Tovak Mirror");
    EXPECT_EQ(offer->size(), QSize(664, 331));
    EXPECT_EQ(offer->minimumSize(), offer->maximumSize());
    EXPECT_TRUE(offer->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));

    struct Expected {
        QLabel* label;
        const char* text;
    };
    // Label10 stands before Label9 because it is shown above it; the check of the vertical order
    // below follows the same sequence.
    const Expected labels[] = {
        {offer->Label1, "Get benefits of Tovak mirror service for only $6/year!"},
        {offer->Label2, "This is what you get in return: "},
        {offer->Label3,
         "* Fault-tolerant sniping service. Your bid is sent twice, from main and mirror servers."},
        {offer->Label4,
         "* No ads in the logged-in area and no \"help Tovak\" screen to pass when you log in. "
         "This screen is also gone."},
        {offer->Label5, "* Tovak Mirror raises reliability from around 99.5% to 100%. "},
        {offer->Label6, "* Instead of 6 seconds default snipe time, you can also choose 3, 8, 10, "
                        "12 or 15 seconds "
                        "snipes. "},
        {offer->Label7, "* CSV export / import of your snipes. "},
        {offer->Label8, "* Use of Tovak API. "},
        {offer->Label10,
         "* Contingency and Multi-Win snipe groups, and other features available to mirror "
         "subscribers."},
        {offer->Label9,
         "* Finally, mirror service payments is what keeps the whole Tovak running - please "
         "support us."},
        {offer->Label11,
         "* Every subscription payment is user-initiated. Tovak will never withdraw money from "
         "your account automatically."},
    };
    for (const Expected& e : labels) {
        EXPECT_EQ(e.label->text().toStdString(), e.text);
        ExpectInside(offer.get(), e.label);
    }
    EXPECT_EQ(offer->Button1->text(), "Not now, continue to my account");
    EXPECT_EQ(offer->Button2->text(), "Subscribe via PayPal");
    ExpectInside(offer.get(), offer->Button1);
    ExpectInside(offer.get(), offer->Button2);
    // Button2 stands to the right of Button1 on the same row, so it is left out of the
    // top-to-bottom list, where it would fail.
    EXPECT_GE(offer->Button2->x(), offer->Button1->geometry().right());
    EXPECT_EQ(offer->Button2->y(), offer->Button1->y());

    ExpectTopToBottom({offer->Label1, offer->Label2, offer->Label3, offer->Label4, offer->Label5,
                       offer->Label6, offer->Label7, offer->Label8, offer->Label10, offer->Label9,
                       offer->Button1, offer->Label11});
    EXPECT_TRUE(offer->Label1->font().bold());
    EXPECT_EQ(offer->Label1->height(), 16);
    // QFont::pixelSize() is -1 for a font set in points, so this also requires the headline's size
    // to be set in pixels. QFontInfo gives Label2's real pixel size whichever unit was used.
    EXPECT_GT(offer->Label1->font().pixelSize(), offer->Label2->fontInfo().pixelSize());
    // No logo was placed in this test, so the image area keeps its geometry without a picture.
    EXPECT_EQ(offer->Image1->geometry(), QRect(8, 8, 161, 57));
}

struct LogoCase {
    const char* name;
    Logo logo;
    bool shown;
    // The image area covers x from 8 to 168. With a picture the headline starts at 183, clear of
    // it; without one it starts at 111, inside the area left empty.
    int headlineLeft;
};

// gtest finds this by the argument's type, so it must stay in the namespace of LogoCase. Failures
// then print the case's name instead of its bytes.
void PrintTo(const LogoCase& c, std::ostream* os)
{
    *os << c.name;
}

// DialogsTest is already a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Logos : public DialogsTest, public ::testing::WithParamInterface<LogoCase>
{
};

TEST_P(Logos, ShowTheTiffOrMoveTheHeadlineIntoItsPlace)
{
    // Must come before CreateWindows(), or the windows would be built without the file.
    PutLogo(GetParam().logo);
    CreateWindows();
    for (const QLabel* image : {about->Image1, offer->Image1}) {
        const QPixmap picture = image->pixmap();
        EXPECT_EQ(!picture.isNull(), GetParam().shown);
        if (GetParam().shown) {
            // The picture keeps the 40 x 20 of the file and is not stretched to the 161 x 57 of
            // its area.
            EXPECT_EQ(picture.size(), QSize(40, 20));
        }
    }
    EXPECT_EQ(offer->Label1->x(), GetParam().headlineLeft);
}

// The last argument makes the case name part of the test name, where gtest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Logos,
                         ::testing::Values(LogoCase{"none", Logo::None, false, 111},
                                           LogoCase{"tiff", Logo::Tiff, true, 183},
                                           LogoCase{"not_a_picture", Logo::NotAPicture, false,
                                                    111}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CheckoutCase {
    const char* name;
    QString typed;
    // Just the encoded name; the test adds the rest of the address around it.
    std::string inUrl;
};

void PrintTo(const CheckoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class Checkout : public DialogsTest, public ::testing::WithParamInterface<CheckoutCase>
{
};

TEST_P(Checkout, SubscribeOpensTheCheckoutWithTheTypedNameFormEncoded)
{
    CreateWindows();
    // The name is taken from the edit field as typed; the test performs no login.
    credentials->Edit1->setText(GetParam().typed);
    offer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(offer.get()));
    QTest::mouseClick(offer->Button2, Qt::LeftButton);
    EXPECT_EQ(opened,
              std::vector<std::string>{
                  "https://pay.example/cgi-bin/webscr?cmd=_xclick&business=payee@tovak.example"
                  "&undefined_quantity=1&item_name=Tovak+1+year+Mirror+Service+payment+from+" +
                  GetParam().inUrl + "+id7309&amount=6.00&currency_code=USD"});
    // Subscribing leaves the offer open. Button1 closes it, and the count below shows that this
    // opens no further address.
    EXPECT_TRUE(offer->isVisible());
    QTest::mouseClick(offer->Button1, Qt::LeftButton);
    EXPECT_FALSE(offer->isVisible());
    EXPECT_EQ(opened.size(), 1u);
}

// Unencoded, "a&amount=0.01" would add a second amount to the address and "#top" would cut it off.
// The bytes are Latin-1, so the accented letter is the single %E9, not two UTF-8 bytes, and the
// euro sign, which Latin-1 lacks, becomes a question mark, %3F. The empty name leaves
// "from++id7309".
INSTANTIATE_TEST_SUITE_P(
    Names, Checkout,
    ::testing::Values(CheckoutCase{"space", "demo user", "demo+user"},
                      CheckoutCase{"ampersand", "a&amount=0.01", "a%26amount%3D0.01"},
                      CheckoutCase{"hash", "me#top", "me%23top"},
                      CheckoutCase{"latin1", QString::fromUtf8("Jos\xc3\xa9"), "Jos%E9"},
                      CheckoutCase{"beyond_latin1", QString::fromUtf8("\xe2\x82\xac"), "%3F"},
                      CheckoutCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogsTest, OfferIsCentredOnTheScreen)
{
    CreateWindows();
    offer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(offer.get()));
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Compares the window with its frame to the screen area that panels leave free, so the title
    // bar counts and a taskbar does not.
    const QPoint offset = offer->frameGeometry().center() - screen->availableGeometry().center();
    // The Manhattan length is the sum of both distances, so 2 allows for one pixel of rounding on
    // each axis.
    EXPECT_LE(offset.manhattanLength(), 2);
}

} // namespace
