/*
 * Builds the About dialog in code, at fixed pixel positions, and answers its two controls. The
 * constructor creates every child with the dialog as parent, so Qt deletes them with it, and ends
 * with FormCreate, which loads the logo. A click on the address line arrives through eventFilter
 * and opens a mail link; the button closes the dialog.
 */
#include "dialogs/Unit3.h"

#include <QApplication>
#include <QMouseEvent>

#include "desktop/AppIdentity.h"
#include "desktop/WindowFit.h"
#include "dialogs/Logo.h"
#include "platform/Shell.h"
#include "text/Latin1.h"

namespace tzm
{
namespace
{

constexpr int kClientWidth = 306;
constexpr int kClientHeight = 211;

// A full-width line with its text centred.
QLabel* CentredLine(const QString& text, int top, int height, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Leaves 8 pixels on both sides: 306 - 16 = 290 wide.
    label->setGeometry(8, top, kClientWidth - 16, height);
    return label;
}

} // namespace

TForm3::TForm3(const Endpoints& endpoints, QWidget* parent)
    : QDialog(parent), m_supportAddress(endpoints.supportAddress)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("About"));
    setWindowIcon(QApplication::windowIcon());
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    MakeFixedSizeDialog(this);
    setFixedSize(kClientWidth, kClientHeight);

    // The application's icon, at the top left beside the logo's area.
    Icon = new QLabel(this);
    Icon->setObjectName(QStringLiteral("Icon"));
    Icon->setGeometry(8, 8, kIconSize, kIconSize);
    Icon->setPixmap(AppIcon().pixmap(QSize(kIconSize, kIconSize)));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Centred by whole-number division: (306 - 161) / 2 = 72.
    Image1->setGeometry((kClientWidth - kLogoWidth) / 2, 8, kLogoWidth, kLogoHeight);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label3 = CentredLine(QStringLiteral("Tovak Zeradad Manager"), 76, 16, this);
    Label2 = CentredLine(QStringLiteral("Version 2.0.1"), 98, 13, this);
    Label1 = CentredLine(QString::fromLatin1(kCopyright), 117, 13, this);
    Licence = CentredLine(QString::fromLatin1(kLicence), 131, 13, this);
    Licence->setObjectName(QStringLiteral("Licence"));

    // An underlined line in the window text colour on the label's own blue.
    Label4 = CentredLine(FromLatin1(m_supportAddress), 151, 13, this);
    // The address comes from the endpoints passed in; as plain text it is shown literally, even if
    // it looks like markup.
    Label4->setTextFormat(Qt::PlainText);
    // font() and palette() hand out the current values, so the changed copies must be set back to
    // take effect.
    QFont link = Label4->font();
    link.setUnderline(true);
    Label4->setFont(link);
    QPalette palette = Label4->palette();
    palette.setColor(QPalette::Window, Qt::blue);
    Label4->setPalette(palette);
    // A label paints no background of its own unless told to; the blue must show.
    Label4->setAutoFillBackground(true);
    Label4->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so the dialog watches the label's events instead.
    Label4->installEventFilter(this);

    Button1 = new QPushButton(QStringLiteral("Close"), this);
    Button1->setGeometry((kClientWidth - 75) / 2, 176, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    // Comes last because it needs Image1 to exist.
    FormCreate();
}

void TForm3::FormCreate()
{
    // The result is not used: without a readable logo the dialog still opens, with that area
    // empty.
    LoadLogo(Image1);
}

void TForm3::Label4Click()
{
    OpenUrl("mailto:" + m_supportAddress + "?subject=Tovak Zeradad Manager question");
}

void TForm3::Button1Click()
{
    close();
}

// Acts on the release of the left button inside the label, so pressing and then dragging off it
// cancels the click. The type is tested before the casts, which are valid only for mouse events. A
// handled release stops here; everything else goes on to QDialog.
bool TForm3::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label4 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        Label4->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        Label4Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tzm
