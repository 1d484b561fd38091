// Settings > History: the choices persist in the program's settings file, OK prunes the file to
// the chosen age, "Clear history" asks first and then empties it. A real history file, filled
// through the store.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <ctime>
#include <string>
#include <vector>

#include "GuiTestUtil.h"
#include "history/HistorySettingsDialog.h"
#include "history/HistoryStore.h"
#include "platform/MessageBox.h"

namespace tzm::history
{
namespace
{

using namespace std::chrono_literals;

constexpr std::int64_t kDay = 86400;

// One finished snipe per age in days (ended that long ago), for user "anna".
void Fill(const std::string& path, const std::vector<int>& ages)
{
    // The snipes are recorded in two steps, first as scheduled and then as won, so that the store
    // itself sees them finish. The store closes on return, before a dialog opens the same file.
    const std::int64_t now = std::time(nullptr);
    HistoryStore store(path);
    ASSERT_TRUE(store.available()) << store.TakeNotice();
    ListingLook look;
    for (const int age : ages) {
        ListedSnipe row;
        // The item id is the age in days, so expected results read as ages: item "400" ended 400
        // days ago.
        row.itemId = std::to_string(age);
        row.title = "Lamp " + row.itemId;
        row.maxBid = "40.00";
        row.highBid = "30.00";
        row.statusMain = "SCHEDULED";
        row.endTime = now - age * kDay;
        look.rows.push_back(row);
    }
    // The first listing has to predate every end time; 2000 days back is well before the oldest
    // age used here, 800.
    look.serviceNow = now - 2000 * kDay;
    ASSERT_TRUE(store.RecordListing("anna", look));
    for (ListedSnipe& row : look.rows)
        row.statusMain = "WON";
    look.serviceNow = now;
    ASSERT_TRUE(store.RecordListing("anna", look));
}

std::vector<std::string> FinishedItems(const std::string& path)
{
    HistoryStore store(path, HistoryStore::Mode::ReadOnly);
    std::vector<std::string> items;
    for (const FinishedSnipe& snipe : store.Finished({}))
        items.push_back(snipe.state.itemId);
    return items;
}

// The settings folder is shared by the whole suite, while each test gets a history file in a
// temporary folder of its own.
class HistorySettingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Before the first QSettings of the run, which fixes the folder.
        s_config = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", s_config->path().toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete s_config;
        s_config = nullptr;
    }
    void SetUp() override
    {
        // Choices saved by an earlier test would otherwise replace the defaults.
        QFile::remove(ConfigFile());
        m_path = m_data.path().toStdString() + "/history.sqlite";
    }
    // An answerer captures a test's local variables, so it is removed here even when a failed
    // assertion ended the test early.
    void TearDown() override { SetQuestionAnswerer({}); }
    static QString ConfigFile() { return s_config->path() + "/tovak-manager/tovak-manager.conf"; }
    static QString ConfigText()
    {
        // A missing file reads as empty text, so a check on its contents fails with a message.
        QFile file(ConfigFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static QTemporaryDir* s_config;
    QTemporaryDir m_data;
    std::string m_path;
};

QTemporaryDir* HistorySettingsTest::s_config = nullptr;

TEST_F(HistorySettingsTest, DefaultsThenChoicesPersistAndOkPrunesToTheChosenAge)
{
    Fill(m_path, {10, 200, 400, 800});
    HistorySettingsDialog dialog(nullptr, QString::fromStdString(m_path));
    dialog.ShowNonModal();
    EXPECT_TRUE(dialog.KeepBox->isChecked());
    EXPECT_EQ(dialog.MonthsBox->currentText(), "24 months");
    QStringList choices;
    for (int i = 0; i < dialog.MonthsBox->count(); ++i)
        choices << dialog.MonthsBox->itemText(i);
    EXPECT_EQ(choices, QStringList({"6 months", "12 months", "24 months", "Always"}));

    struct Case {
        bool keep;
        const char* choice;
        std::vector<std::string> left; // by end time, oldest first
    };
    // The cases share one file and each starts from what the last one left, so they run from the
    // longest age to the shortest. 24 months is about 730 days and drops 800, 12 months drops 400,
    // and 6 months, about 182 days, drops 200. The third case shows that pruning also happens with
    // keeping switched off.
    const Case cases[] = {
        {true, "Always", {"800", "400", "200", "10"}},
        {true, "24 months", {"400", "200", "10"}},
        {false, "12 months", {"200", "10"}},
        {true, "6 months", {"10"}},
    };
    QSignalSpy done(&dialog, &HistorySettingsDialog::fileWorkFinished);
    for (const Case& c : cases) {
        dialog.ShowNonModal();
        dialog.KeepBox->setChecked(c.keep);
        EXPECT_EQ(dialog.MonthsBox->isEnabled(), c.keep) << c.choice;
        dialog.MonthsBox->setCurrentText(QString::fromLatin1(c.choice));
        // The spy counts across all cases, so each one waits for a single signal beyond the count
        // taken before its click.
        const int before = done.count();
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_FALSE(dialog.isVisible()) << c.choice;
        // "Always" sets no age to prune to, so no end of file work is awaited.
        if (std::string(c.choice) != "Always") {
            ASSERT_TRUE(test::WaitUntil([&] { return done.count() == before + 1; }, 20s))
                << c.choice;
        }
        EXPECT_EQ(FinishedItems(m_path), c.left) << c.choice;
        // A new dialog, as after a restart, reads the choices back.
        HistorySettingsDialog again(nullptr, QString::fromStdString(m_path));
        EXPECT_EQ(again.KeepBox->isChecked(), c.keep) << c.choice;
        EXPECT_EQ(again.MonthsBox->currentText(), c.choice);
    }
    // The file holds the choices of the last case.
    EXPECT_TRUE(ConfigText().contains("months=6")) << ConfigText().toStdString();
    EXPECT_TRUE(ConfigText().contains("keep=true")) << ConfigText().toStdString();

    // A value nobody offers falls back to the default.
    QFile file(ConfigFile());
    // WriteOnly truncates the file, so these values replace the saved ones. The two settings are
    // judged apart: months=7 becomes 24, while keep=false is still honoured.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[history]\nkeep=false\nmonths=7\n");
    file.close();
    EXPECT_EQ(LoadHistoryKeeping().months, 24);
    EXPECT_FALSE(LoadHistoryKeeping().keep);
}

TEST_F(HistorySettingsTest, ClearAsksFirstAndThenEmptiesTheFile)
{
    Fill(m_path, {10, 20});
    HistorySettingsDialog dialog(nullptr, QString::fromStdString(m_path));
    dialog.ShowNonModal();
    QSignalSpy done(&dialog, &HistorySettingsDialog::fileWorkFinished);
    // Used up from the front, one for each question, so the list needs an entry for every click on
    // the button below.
    std::vector<bool> answers = {false, true};
    std::vector<std::string> asked;
    SetQuestionAnswerer([&](const Question& question) {
        asked.push_back(question.title + "/" + question.actionButton);
        const bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    // Declined: nothing happens.
    dialog.ClearButton->click();
    // Read straight after the click, with both snipes still there, oldest first.
    EXPECT_EQ(FinishedItems(m_path), (std::vector<std::string>{"20", "10"}));
    EXPECT_EQ(done.count(), 0);
    // Accepted: the file is emptied off the interface thread, and the dialog says so.
    dialog.ClearButton->click();
    // Waiting processes GUI events, which lets the dialog take in the end of the work before its
    // label and button are checked.
    ASSERT_TRUE(test::WaitUntil([&] { return done.count() == 1; }, 20s));
    EXPECT_TRUE(FinishedItems(m_path).empty());
    EXPECT_EQ(dialog.StatusLabel->text(), "The history was cleared.");
    EXPECT_TRUE(dialog.ClearButton->isEnabled());
    // Two entries show that each click asked exactly once, the declined one included.
    EXPECT_EQ(asked, (std::vector<std::string>{"Clear history/Clear history",
                                               "Clear history/Clear history"}));
}

} // namespace
} // namespace tzm::history
