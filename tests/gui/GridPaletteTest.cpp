// The snipe grid rendered under a light and a dark palette (Fusion): every cell's text against
// its background, measured on the rendered pixels, reaches a contrast of 4.5 : 1; plain rows
// take the palette's base, outbid rows stay a recognisable yellow, and a selected row differs
// from an unselected one. Set TZM_TEST_ARTIFACTS to a folder to keep the renderings.

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QMap>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "desktop/GridColours.h"
#include "snipes/ListingParser.h"
#include "snipes/SnipeGridDelegate.h"
#include "snipes/SnipeGridModel.h"
#include "snipes/SnipeGridView.h"

namespace
{

// The style object lives only for this call; the palette is returned by value and outlasts it.
QPalette LightPalette()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

QPalette DarkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(50, 50, 54));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Light, QColor(80, 80, 84));
    dark.setColor(QPalette::Dark, QColor(20, 20, 22));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

std::string Name(const QColor& c)
{
    return c.name().toStdString();
}

// The colour most pixels of the area have: the background.
QColor Background(const QImage& image, const QRect& area)
{
    // Counts each exact colour. The strict comparison below keeps the first of equal counts, which
    // is the lowest key because QMap iterates in key order.
    QMap<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb most = 0;
    int mostCount = -1;
    for (auto i = counts.cbegin(); i != counts.cend(); ++i) {
        if (i.value() > mostCount) {
            most = i.key();
            mostCount = i.value();
        }
    }
    return QColor::fromRgb(most);
}

// The text's own colour: the pixel that stands out most from the background.
QColor Ink(const QImage& image, const QRect& area, const QColor& background)
{
    // Starts from the background, so an area without text returns the background itself and then
    // fails the 4.5 check. Blended pixels at a glyph's edges lose to its solid core, which has the
    // higher ratio.
    QColor ink = background;
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = QColor::fromRgb(image.pixel(x, y));
            const double ratio = tzm::ContrastRatio(pixel, background);
            if (ratio > best) {
                best = ratio;
                ink = pixel;
            }
        }
    }
    return ink;
}

// One parameter of the suite. The name ends up in the test's name and in the image's file name, so
// it must be unique and alphanumeric.
struct Rendering {
    const char* name;
    QPalette palette;
};

// Shows four rows that cover each pairing of state and selection: 0 plain, 1 outbid, 2 plain and
// selected, 3 outbid and selected. The tests rely on these row numbers.
class GridPaletteTest : public ::testing::TestWithParam<Rendering>
{
protected:
    void SetUp() override
    {
        // The name is kept rather than the pointer, because setStyle deletes the application's
        // previous style; TearDown creates it anew from the name.
        m_previousStyle = QApplication::style()->name();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

        tzm::ListingResult listing;
        for (int i = 0; i < 4; ++i) {
            tzm::SnipeRow row;
            row.itemId = "25461234500" + std::to_string(i);
            row.title = "Vintage camera " + std::to_string(i);
            row.group = "Group 3 (left to win 1)";
            // Rows 1 and 3 are outbid.
            row.highBid = i % 2 == 1 ? "12.50" : "9.00";
            // A high bid of 12.50 exceeds this maximum and makes the row outbid; 9.00 stays below
            // it and leaves the row plain.
            row.maxBid = "10.00";
            row.offset = "8/6";
            row.timeToEnd = "1 h, 2 m, 3 s";
            row.statusMain = "SCHEDULED";
            row.statusMirror = "NOT NEEDED - WON ON MAIN";
            row.comment = "note";
            listing.rows.push_back(row);
        }
        m_grid.ApplyListing(listing, true);
        m_grid.SetColumnCount(10);
        m_grid.SetHeader(9, QStringLiteral("Comment"));
        m_view.setHorizontalHeader(new tzm::SnipeGridHeader(&m_view));
        m_view.setModel(&m_grid);
        // The view does not take ownership of a delegate, so the parent given here is what frees
        // it.
        m_view.setItemDelegate(new tzm::SnipeGridDelegate(&m_view));
        m_view.setSelectionBehavior(QAbstractItemView::SelectRows);
        // In this mode the two selectRow calls below add up; with single selection the second
        // would replace the first.
        m_view.setSelectionMode(QAbstractItemView::MultiSelection);
        m_view.setShowGrid(true);
        m_view.verticalHeader()->hide();
        m_view.verticalHeader()->setDefaultSectionSize(24);
        for (int c = 0; c < 10; ++c)
            m_view.setColumnWidth(c, c == 1 ? 120 : 165);
        m_view.setPalette(GetParam().palette);
        // Large enough to show every cell without scrolling, since only the visible part is
        // grabbed: the columns take 9 * 165 + 120 = 1605 pixels of the width, and the rows 4 * 24
        // = 96 of the height.
        m_view.resize(1800, 200);
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
        // Rows 2 and 3, a plain and an outbid one, are selected.
        m_view.selectRow(2);
        m_view.selectRow(3);
        // Lets the pending selection and layout updates take effect before a test grabs the view.
        QCoreApplication::processEvents();
    }

    void TearDown() override { QApplication::setStyle(m_previousStyle); }

    QImage Render(QWidget* widget, const char* part) const
    {
        // RGB32 carries no transparency, so pixels of one colour compare equal as plain QRgb
        // values.
        const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (qEnvironmentVariableIsSet("TZM_TEST_ARTIFACTS"))
            image.save(
                QDir(qEnvironmentVariable("TZM_TEST_ARTIFACTS"))
                    .filePath(QStringLiteral("grid_%1_%2.png")
                                  .arg(QLatin1String(GetParam().name), QLatin1String(part))));
        return image;
    }

    // A cell's area inside the grid lines, in the image's pixels.
    QRect CellArea(const QImage& image, const QRect& logical) const
    {
        // Widget rectangles are in logical pixels, while the grabbed image is scaled by the device
        // pixel ratio. At ratio 2, a cell at (10, 0) of 100 x 20 becomes (20, 0) of 200 x 40, and
        // the inset leaves (21, 1) of 197 x 37.
        const qreal ratio = image.devicePixelRatio();
        return QRect((logical.topLeft() * ratio), logical.size() * ratio).adjusted(1, 1, -2, -2);
    }

    QString m_previousStyle;
    // Declared before the view, so that the view is destroyed first and never outlives its model.
    tzm::SnipeGridModel m_grid;
    tzm::SnipeGridView m_view;
};

TEST_P(GridPaletteTest, EveryCellReadsAndRowStatesStayApart)
{
    // The viewport is grabbed rather than the whole view, because visualRect gives viewport
    // coordinates.
    const QImage image = Render(m_view.viewport(), "rows");
    const QPalette& palette = GetParam().palette;
    QColor rowBackground[4];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 10; ++column) {
            const QRect area = CellArea(image, m_view.visualRect(m_grid.index(row, column)));
            const QColor background = Background(image, area);
            const QColor ink = Ink(image, area, background);
            EXPECT_GE(tzm::ContrastRatio(ink, background), 4.5)
                << "row " << row << " column " << column << ": " << Name(ink) << " on "
                << Name(background);
            // Column 0 sets the row's reference colour and the other columns must match it
            // exactly, so a row's state has to colour the full row.
            if (column == 0)
                rowBackground[row] = background;
            else
                EXPECT_EQ(background, rowBackground[row]) << "row " << row << " column " << column;
        }
    }
    // Plain rows follow the palette; outbid rows are yellow under any palette.
    EXPECT_EQ(rowBackground[0], palette.color(QPalette::Base)) << Name(rowBackground[0]);
    for (int row : {1, 3}) {
        const QColor yellow = rowBackground[row].toHsv();
        // Accepts hues from 54 to 66 on the 360-degree wheel, where pure yellow is 60. Saturation
        // and value run to 255: (255, 255, 160) has a saturation of 95 and passes, while the paler
        // (255, 255, 200) has 55 and fails.
        EXPECT_NEAR(yellow.hue(), 60, 6) << Name(yellow);
        EXPECT_GE(yellow.saturation(), 90) << Name(yellow);
        EXPECT_GE(yellow.value(), 200) << Name(yellow);
    }
    // Selected rows stand apart from unselected ones of the same kind.
    EXPECT_GE(tzm::ContrastRatio(rowBackground[2], rowBackground[0]), 1.2)
        << Name(rowBackground[2]) << " vs " << Name(rowBackground[0]);
    EXPECT_GE(tzm::ContrastRatio(rowBackground[3], rowBackground[1]), 1.2)
        << Name(rowBackground[3]) << " vs " << Name(rowBackground[1]);
}

TEST_P(GridPaletteTest, HeaderReads)
{
    QHeaderView* header = m_view.horizontalHeader();
    const QImage image = Render(header->viewport(), "header");
    for (int column = 0; column < 10; ++column) {
        // Built from the section's viewport position, because the image shows the header's
        // viewport alone.
        const QRect logical(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                            header->height());
        const QRect area = CellArea(image, logical);
        const QColor background = Background(image, area);
        const QColor ink = Ink(image, area, background);
        EXPECT_GE(tzm::ContrastRatio(ink, background), 4.5)
            << "column " << column << ": " << Name(ink) << " on " << Name(background);
    }
}

// The palettes are built when InitGoogleTest registers the tests, which main does after creating
// the QApplication. The last argument names the instances, as in
// Palettes/GridPaletteTest.HeaderReads/dark.
INSTANTIATE_TEST_SUITE_P(Palettes, GridPaletteTest,
                         ::testing::Values(Rendering{"light", LightPalette()},
                                           Rendering{"dark", DarkPalette()}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
