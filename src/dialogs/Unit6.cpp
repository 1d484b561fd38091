/*
 * Builds the subscription offer at fixed pixel positions and offers two ways on: closing the
 * dialog or opening the checkout page. The constructor creates the widgets, connects the buttons
 * and ends with FormCreate, which adjusts the headline to the logo. The user name is read at the
 * moment of the pay click, so SetUserName has to be called before that. The event filter and the
 * focus set in showEvent together keep the keyboard's Enter on the continue button.
 */
#include "dialogs/Unit6.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "desktop/WindowFit.h"
#include "dialogs/CheckoutUrl.h"
#include "dialogs/Logo.h"
#include "platform/Shell.h"
#include "text/Latin1.h"

namespace tzm
{
namespace
{

constexpr int kClientWidth = 664;
constexpr int kClientHeight = 331;
constexpr int kTextLeft = 16;
// The same margin is left on both sides: 664 - 2 * 16 gives 632 pixels.
constexpr int kTextWidth = kClientWidth - 2 * kTextLeft;

// The parent owns the returned label. The text is one 13-pixel line at the shared left margin, so
// a caller chooses just the top; the starred lines from 100 to 226 are 18 pixels apart.
QLabel* TextLine(const char* text, int top, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(kTextLeft, top, kTextWidth, 13);
    return label;
}

} // namespace

TForm6::TForm6(const Endpoints& endpoints, QWidget* parent)
    : QDialog(parent), m_endpoints(endpoints)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Subscribe to Tovak Mirror"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    MakeFixedSizeDialog(this);
    setFixedSize(kClientWidth, kClientHeight);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, kLogoWidth, kLogoHeight);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label1 =
        new QLabel(QStringLiteral("Get benefits of Tovak mirror service for only $6/year!"), this);
    // A 16-pixel line: a bold face about two points above the dialog's 8.
    QFont headline = Label1->font();
    headline.setBold(true);
    headline.setPixelSize(13);
    Label1->setFont(headline);
    // The width runs to 8 pixels before the right edge: 664 - 183 - 8 is 473.
    Label1->setGeometry(kHeadlineLeft, 28, kClientWidth - kHeadlineLeft - 8, 16);

    Label2 = TextLine("This is what you get in return: ", 80, this);
    Label3 = TextLine(
        "* Fault-tolerant sniping service. Your bid is sent twice, from main and mirror servers.",
        100, this);
    Label4 = TextLine(
        "* No ads in the logged-in area and no \"help Tovak\" screen to pass when you log in. "
        "This screen is also gone.",
        118, this);
    Label5 = TextLine("* Tovak Mirror raises reliability from around 99.5% to 100%. ", 136, this);
    Label6 = TextLine(
        "* Instead of 6 seconds default snipe time, you can also choose 3, 8, 10, 12 or 15 "
        "seconds snipes. ",
        154, this);
    Label7 = TextLine("* CSV export / import of your snipes. ", 172, this);
    Label8 = TextLine("* Use of Tovak API. ", 190, this);
    Label10 =
        TextLine("* Contingency and Multi-Win snipe groups, and other features available to mirror "
                 "subscribers.",
                 208, this);
    Label9 = TextLine(
        "* Finally, mirror service payments is what keeps the whole Tovak running - please "
        "support us.",
        226, this);

    Button1 = new QPushButton(QStringLiteral("Not now, continue to my account"), this);
    Button1->setGeometry(140, 256, 200, 25);
    Button2 = new QPushButton(QStringLiteral("Subscribe via PayPal"), this);
    Button2->setGeometry(356, 256, 168, 25);
    // Enter never pays: it continues to the account; paying takes a click or Space on the button.
    // Some platform themes (GTK's) let Enter and Return press the focused button: the pay
    // button hands them to the dialog instead, which continues.
    Button1->setDefault(true);
    Button2->setAutoDefault(false);
    Button2->installEventFilter(this);
    // Passing this as the context ends the connection when the dialog is destroyed, so the lambda
    // cannot run on a dead object.
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    Label11 = TextLine(
        "* Every subscription payment is user-initiated. Tovak will never withdraw money from "
        "your account automatically.",
        298, this);

    // Comes last because it uses Image1 and Label1, which must exist by then.
    FormCreate();
}

void TForm6::FormCreate()
{
    if (!LoadLogo(Image1))
        Label1->move(kHeadlineLeftWithoutLogo, Label1->y());
}

void TForm6::Button1Click()
{
    close();
}

void TForm6::Button2Click()
{
    // Nothing here closes the dialog, so it stays open behind the checkout page.
    OpenUrl(CheckoutUrl(m_endpoints.paymentHost, m_endpoints.payeeAccount, ToLatin1(m_userName)));
}

bool TForm6::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested before the cast below, since just key events may be read as QKeyEvent.
    // Both halves of the keystroke are swallowed, but the press alone clicks Button1; acting on
    // the release too would click twice.
    if (watched == Button2 &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select) {
            if (event->type() == QEvent::KeyPress)
                Button1->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm6::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Narrower than designed where the screen is: the lines wrap and the dialog grows down.
    const int room = AvailableArea(this).width() - (frameGeometry().width() - width());
    // The labels are listed from top to bottom, which puts Label10 (top 208) before Label9 (top
    // 226).
    if (room < width())
        NarrowDialog(this, room,
                     {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label10,
                      Label9, Label11});
    // Fitting follows the narrowing because wrapped lines change the dialog's height.
    FitOnScreen(this, true);
    // With the focus here, Space also continues instead of paying.
    Button1->setFocus(Qt::OtherFocusReason);
}

} // namespace tzm
