// Every window of the program at the scale of this run (QT_SCALE_FACTOR 1, 1.5 or 2 on a
// 1280 x 900 screen; ctest runs it at each): it opens wholly on the screen's available area,
// every control lies inside it, and no label or button text is cut. The main window also from
// its minimum size up.

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestUtil.h"
#include "ProgramWindows.h"
#include "TempEnvironment.h"
#include "desktop/Mnemonics.h"
#include "snipes/ColumnLayout.h"
#include "snipes/SnipeWindow.h"

namespace
{

using tzm::test::ProgramWindows;
using tzm::test::WaitUntil;

std::string Describe(const QWidget* widget)
{
    std::string name = widget->metaObject()->className();
    if (!widget->objectName().isEmpty())
        name += " " + widget->objectName().toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        name += " \"" + label->text().toStdString() + "\"";
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        name += " \"" + button->text().toStdString() + "\"";
    return name;
}

std::string Describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// The window lies wholly on its screen's available area, every control shown in it lies inside
// it, and every label and button has room for its whole text.
void ExpectFits(QWidget* window)
{
    ASSERT_TRUE(window->isVisible()) << Describe(window);
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << Describe(window) << " at " << Describe(window->frameGeometry()) << " on "
        << Describe(available);

    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->window() != window || !child->isVisibleTo(window))
            continue;
        const QRect place(child->mapTo(window, QPoint(0, 0)), child->size());
        EXPECT_TRUE(window->rect().contains(place))
            << Describe(child) << " at " << Describe(place) << " in " << Describe(window);

        if (auto* label = qobject_cast<QLabel*>(child);
            label != nullptr && !label->text().isEmpty()) {
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << Describe(label);
            } else {
                EXPECT_GE(label->width(), label->sizeHint().width()) << Describe(label);
                EXPECT_GE(label->height(), label->sizeHint().height()) << Describe(label);
            }
        }
        if (auto* box = qobject_cast<QCheckBox*>(child)) {
            EXPECT_GE(box->width(), box->sizeHint().width()) << Describe(box);
        } else if (auto* button = qobject_cast<QPushButton*>(child)) {
            const int text =
                button->fontMetrics().horizontalAdvance(tzm::WithoutMnemonics(button->text()));
            EXPECT_GE(button->width(), text + 4) << Describe(button);
        }
    }
}

class WindowFitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tzm::test::ProgramWindowsOptions options;
        options.quietPricePass = true;
        program = std::make_unique<ProgramWindows>(tzm::Endpoints{}, options);
    }
    void TearDown() override { program.reset(); }

    // Opens a modal dialog, and while it is up checks it and closes it.
    void CheckWhileModal(QDialog* dialog, const std::function<void()>& open)
    {
        bool checked = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() != dialog || !dialog->isVisible())
                return;
            poll.stop();
            ExpectFits(dialog);
            checked = true;
            dialog->reject();
        });
        poll.start(10);
        open();
        EXPECT_TRUE(checked) << Describe(dialog);
    }

    tzm::test::TempEnvironment env; // no tovak.ini: the credentials dialog comes up
    std::unique_ptr<ProgramWindows> program;
};

TEST_F(WindowFitTest, RunsAtTheScaleItWasAskedFor)
{
    const double wanted = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                              ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                              : 1.0;
    EXPECT_DOUBLE_EQ(program->form1->devicePixelRatioF(), wanted);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(available.width(), qRound(1280 / wanted));
    EXPECT_EQ(available.height(), qRound(900 / wanted));
}

TEST_F(WindowFitTest, EveryWindowOpensOnTheScreenWithEveryControlInside)
{
    tzm::TForm1& main = *program->form1;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ExpectFits(&main);
    // A new user: the credentials dialog comes up by itself.
    ASSERT_TRUE(WaitUntil([&] { return program->form2->isVisible(); }));
    ExpectFits(program->form2.get());

    // With comments the comment row and the grid move down, still inside.
    program->state.CommentsEnabled = true;
    main.SetGridTop(88);
    main.Label5->show();
    main.Edit3->show();
    ExpectFits(&main);

    main.Preferences1->trigger();
    ASSERT_TRUE(WaitUntil([&] { return program->form5->isVisible(); }));
    ExpectFits(program->form5.get());

    CheckWhileModal(program->form3.get(), [&] { main.About1->trigger(); });
    // The edit dialog as Edit opens it on a selected snipe, with long texts.
    tzm::ChosenSnipe chosen;
    chosen.gridRow = 1;
    chosen.row.cells[tzm::GridColumn::ItemId] = QStringLiteral("314159265358");
    chosen.row.cells[tzm::GridColumn::Title] = QString(80, QLatin1Char('W'));
    chosen.row.cells[tzm::GridColumn::MaxBid] = QStringLiteral("1,234,567.89");
    CheckWhileModal(program->form4.get(), [&] { program->form4->ShowModalFor(chosen); });
    CheckWhileModal(program->form6.get(), [&] { program->form6->exec(); });
    CheckWhileModal(program->form7.get(), [&] { main.UploadTool1->trigger(); });
}

TEST_F(WindowFitTest, MainWindowKeepsEveryControlInsideFromItsMinimumSizeUp)
{
    tzm::TForm1& main = *program->form1;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QSize minimum = main.minimumSize();
    // The smallest window fits on the screen of a scale of 2 on 1280 x 900.
    EXPECT_LE(minimum.width(), 640);
    EXPECT_LE(minimum.height(), 450);

    QWidget* inputs[] = {main.Label1,  main.Edit1,     main.Label2,  main.Edit2,     main.ComboBox1,
                         main.Label3,  main.ComboBox2, main.Label4,  main.ComboBox3, main.Button1,
                         main.Button8, main.Button6,   main.Button4, main.Label5,    main.Edit3};
    for (bool comments : {false, true}) {
        if (comments) {
            program->state.CommentsEnabled = true;
            main.SetGridTop(88);
            main.Label5->show();
            main.Edit3->show();
        }
        for (int width = minimum.width(); width <= 1600; width += 37) {
            main.resize(width, minimum.height());
            QCoreApplication::processEvents();
            ASSERT_EQ(main.width(), width);
            const QRect client = main.centralWidget()->rect();
            int bottom = 0;
            for (QWidget* w : inputs) {
                if (!w->isVisibleTo(&main))
                    continue;
                EXPECT_TRUE(client.contains(w->geometry()))
                    << Describe(w) << " at " << Describe(w->geometry()) << ", width " << width;
                bottom = std::max(bottom, w->geometry().bottom());
                for (QWidget* other : inputs) {
                    if (other == w || !other->isVisibleTo(&main))
                        continue;
                    EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                        << Describe(w) << " and " << Describe(other) << ", width " << width;
                }
            }
            // The grid stays below the input rows and keeps some height.
            EXPECT_GT(main.StringGrid1->y(), bottom) << "width " << width;
            EXPECT_GE(main.StringGrid1->height(), 100) << "width " << width;
            for (const char* panel : {"StatusPanel0", "StatusPanel1"}) {
                const QWidget* shown = main.findChild<QWidget*>(panel);
                ASSERT_NE(shown, nullptr);
                const QRect place(shown->mapTo(&main, QPoint(0, 0)), shown->size());
                EXPECT_TRUE(main.rect().contains(place)) << panel << ", width " << width;
            }
        }
    }
}

} // namespace
