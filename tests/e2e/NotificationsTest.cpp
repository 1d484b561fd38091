// The window's notifications against tovak-sandbox: a private dbus-daemon, a notification
// service written in the test, prices and ends moved through the sandbox's admin interface.

#include <QApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "EventData.h"
#include "GuiTestUtil.h"
#include "NotificationServer.h"
#include "PrivateSessionBus.h"
#include "ProgramWindows.h"
#include "QStringPrinter.h"
#include "SandboxEndpoints.h"
#include "SandboxProcess.h"
#include "SandboxSuite.h"
#include "app/SnipeNotifier.h"
#include "text/ActivityLog.h"

using namespace std::chrono_literals;
using tzm::SnipeNotifier;
using tzm::test::NotificationServer;
using tzm::test::PrivateSessionBus;
using tzm::test::ProgramWindows;
using tzm::test::ReceivedNotification;
using tzm::test::SandboxProcess;
using tzm::test::WaitUntil;

namespace
{

std::atomic<int> g_connections{0};

// The notifications received with this summary.
std::vector<ReceivedNotification> WithSummary(const std::vector<ReceivedNotification>& received,
                                              const QString& summary)
{
    std::vector<ReceivedNotification> out;
    for (const auto& n : received) {
        if (n.summary == summary)
            out.push_back(n);
    }
    return out;
}

bool OffersEdit(const ReceivedNotification& n)
{
    return n.actions.contains(QStringLiteral("edit")) &&
           n.actions.at(n.actions.indexOf(QStringLiteral("edit")) + 1) ==
               QStringLiteral("Edit snipe");
}

// The notifications the activity log took after the entry `mark`, oldest first.
std::vector<std::string> NotificationsLogged(std::uint64_t mark)
{
    std::vector<std::string> texts;
    for (const tzm::ActivityEntry& entry : tzm::SessionLog().EntriesAfter(mark)) {
        if (entry.source == "Notification")
            texts.push_back(entry.text);
    }
    return texts;
}

class WindowNotificationsTest : public tzm::test::SandboxSuite<WindowNotificationsTest>
{
public:
    static tzm::test::SandboxData SuiteData() { return {tzm::test::kEventData}; }

protected:
    void SetUp() override
    {
        sandbox().Reset();
        m_name = QStringLiteral("tzm-test-window-%1").arg(++g_connections);
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(m_bus.Address()), m_name));
        ASSERT_TRUE(m_connection->isConnected());
    }
    void TearDown() override
    {
        notifier.reset();
        windows.reset();
        m_connection.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }

    // The window logged in with its settings retrieved, and the notifier main() makes beside it.
    void Open(bool quietPricePass, const char* user = tzm::test::kEventUser,
              const char* password = tzm::test::kEventPassword)
    {
        tzm::test::ProgramWindowsOptions options;
        options.dialogs = tzm::test::kForm4;
        options.quietPricePass = quietPricePass;
        windows = std::make_unique<ProgramWindows>(tzm::test::EndpointsOf(sandbox()), options);
        windows->LogIn(user, password);
        windows->form1->Button7Click();
        notifier = std::make_unique<SnipeNotifier>(*windows->form1, *m_connection);
    }

    // "Refresh Tovak Status": the listing and the price pass, to their end.
    void Refresh()
    {
        windows->form1->Button4Click();
        ASSERT_TRUE(WaitUntil([&] { return windows->state.RefreshRequested.load() == 0; }, 60s));
    }

    int GridRowOf(const QString& itemId)
    {
        const auto& grid = windows->form1->Grid();
        for (int r = 1; r < grid.GridRowCount(); ++r) {
            if (grid.Cell(r, 0) == itemId)
                return r;
        }
        return 0;
    }

    PrivateSessionBus m_bus;
    QString m_name;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<ProgramWindows> windows;
    std::unique_ptr<SnipeNotifier> notifier;
};

TEST_F(WindowNotificationsTest, TellsEachEventOnceAndEditSnipeOpensThatSnipe)
{
    NotificationServer server(m_bus.Address());
    Open(false);

    // The first listing after login is summed up.
    Refresh();
    ASSERT_TRUE(WaitUntil([&] { return server.Received().size() == 1; }));
    const ReceivedNotification start = server.Received()[0];
    EXPECT_EQ(start.appName, QStringLiteral("Tovak Zeradad Manager"));
    EXPECT_EQ(start.summary, QStringLiteral("1 snipe outbid"));
    EXPECT_EQ(start.body, QStringLiteral("Omega Speedmaster"));
    EXPECT_FALSE(OffersEdit(start));
    // The auctions end two hours after the sandbox's reset, which may lie within the same second.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^4 snipes \u00B7 1 outbid \u00B7 next ends in "
                                                  "(2 h 0 m 0 s|1 h 5\\d m \\d+ s)$"))
                    .match(notifier->TraySummary())
                    .hasMatch())
        << notifier->TraySummary().toStdString();

    // A price crosses a maximum, an auction ends, an outbid snipe enters its last ten minutes.
    sandbox().SetPrice("1101", "1450.00");
    sandbox().EndAuction("1102");
    sandbox().EndAuction("1103", 595);
    Refresh();
    ASSERT_TRUE(WaitUntil([&] { return server.Received().size() >= 5; }));
    auto received = server.Received();
    // Every notification is filed under the installed desktop entry and shows the installed
    // icon, both named by the application's id.
    for (const ReceivedNotification& n : received) {
        EXPECT_EQ(n.desktopEntry, QStringLiteral("example.tovak.Manager"))
            << n.summary.toStdString();
        EXPECT_EQ(n.appIcon, QStringLiteral("example.tovak.Manager")) << n.summary.toStdString();
    }

    const auto leica = WithSummary(received, QStringLiteral("Leica M6 <classic> & case"));
    ASSERT_EQ(leica.size(), 1u);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^High bid 1,450\\.00 over your 1,200\\.00, ends in "
                                          "(2 h 0 m 0 s|1 h 5\\d m \\d+ s)$"))
            .match(leica[0].body)
            .hasMatch())
        << leica[0].body.toStdString();
    EXPECT_TRUE(OffersEdit(leica[0]));
    EXPECT_EQ(leica[0].urgency, 1);

    const auto sextant = WithSummary(received, QStringLiteral("Brass sextant"));
    ASSERT_EQ(sextant.size(), 2u);
    EXPECT_EQ(sextant[0].body,
              QStringLiteral("Finished: WON (high bid 60.00, your maximum 100.00)"));
    EXPECT_EQ(sextant[1].body,
              QStringLiteral("Finished on the mirror: WON (high bid 60.00, your maximum 100.00)"));
    EXPECT_FALSE(OffersEdit(sextant[0]));

    const auto omega = WithSummary(received, QStringLiteral("Omega Speedmaster"));
    ASSERT_EQ(omega.size(), 1u);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Ending soon and outbid: high bid 3\\d\\d\\.\\d\\d "
                                          "over your 250\\.00, ends in 9 m \\d+ s$"))
            .match(omega[0].body)
            .hasMatch())
        << omega[0].body.toStdString();
    EXPECT_TRUE(OffersEdit(omega[0]));
    EXPECT_EQ(omega[0].urgency, 2);

    // "Edit snipe" on the Leica's notification, with another row selected: the window comes up
    // with the edit dialog on the Leica's snipe.
    windows->form1->SelectGridRow(GridRowOf(QStringLiteral("1103")));
    QString shownItem;
    QString selectedItem;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != windows->form4.get())
            return;
        shownItem = windows->form4->Edit1->text();
        selectedItem = windows->form1->Grid().Cell(windows->form1->SelectedGridRow(), 0);
        windows->form4->reject();
    });
    watcher.start(10);
    server.InvokeAction(leica[0].id, QStringLiteral("edit"));
    ASSERT_TRUE(WaitUntil([&] { return !shownItem.isEmpty(); }));
    watcher.stop();
    EXPECT_EQ(shownItem, QStringLiteral("1101"));
    EXPECT_EQ(selectedItem, QStringLiteral("1101"));
    EXPECT_TRUE(windows->form1->isVisible());

    // The Leica ends outbid; then the Zippo is outbid, the last event. Nothing of before came
    // again in between, though listings, price passes and looks went on.
    sandbox().EndAuction("1101");
    Refresh();
    sandbox().SetPrice("1104", "45.00");
    Refresh();
    ASSERT_TRUE(WaitUntil(
        [&] { return !WithSummary(server.Received(), QStringLiteral("Zippo lighter")).empty(); }));
    received = server.Received();
    ASSERT_EQ(received.size(), 8u);
    EXPECT_EQ(received[5].summary, QStringLiteral("Leica M6 <classic> & case"));
    EXPECT_EQ(received[5].body,
              QStringLiteral("Finished: OUTBID (high bid 1,450.00, your maximum 1,200.00)"));
    EXPECT_EQ(received[5].replacesId, leica[0].id) << "it takes the outbid notification's place";
    EXPECT_EQ(received[6].replacesId, 0u) << "the mirror's outcome stands beside it";
    EXPECT_EQ(received[6].body,
              QStringLiteral("Finished on the mirror: OUTBID (high bid 1,450.00, your maximum "
                             "1,200.00)"));
    EXPECT_TRUE(received[7].body.startsWith(QStringLiteral("High bid 45.00 over your 40.00")));
}

TEST_F(WindowNotificationsTest, AnotherAccountStartsAnew)
{
    NotificationServer server(m_bus.Address());
    Open(true);
    Refresh();
    ASSERT_TRUE(WaitUntil([&] { return server.Received().size() == 1; }));

    // The other account holds the Leica below its price: its start is summed up, not reported.
    windows->LogIn("other user", "other pass");
    Refresh();
    ASSERT_TRUE(WaitUntil([&] { return server.Received().size() == 2; }));
    const ReceivedNotification second = server.Received()[1];
    EXPECT_EQ(second.summary, QStringLiteral("1 snipe outbid"));
    EXPECT_EQ(second.body, QStringLiteral("Leica M6 <classic> & case"));
}

TEST_F(WindowNotificationsTest, WithoutANotificationServiceTheActivityLogKeepsIt)
{
    // No service on the bus, and no tray on the offscreen platform.
    Open(true);
    ASSERT_EQ(notifier->Tray(), nullptr);
    const std::uint64_t mark = tzm::SessionLog().LastSequence();
    Refresh();
    ASSERT_TRUE(WaitUntil([&] { return !NotificationsLogged(mark).empty(); }));
    EXPECT_EQ(NotificationsLogged(mark),
              std::vector<std::string>{"1 snipe outbid: Omega Speedmaster"});
    // Never an error, and nothing in the status bar.
    EXPECT_EQ(windows->form1->StatusText(0).indexOf(QStringLiteral("outbid")), -1);
}

TEST_F(WindowNotificationsTest, SwitchedOffNothingPopsUpUntilSwitchedOn)
{
    NotificationServer server(m_bus.Address());
    Open(true);
    QAction* notifications = notifier->NotificationsAction();
    ASSERT_TRUE(windows->form1->Settings1->actions().contains(notifications));
    EXPECT_EQ(notifications->text(), QStringLiteral("Notifications"));
    ASSERT_TRUE(notifications->isChecked());
    notifications->trigger();
    EXPECT_FALSE(notifier->NotificationsOn());

    const std::uint64_t mark = tzm::SessionLog().LastSequence();
    Refresh();
    ASSERT_TRUE(WaitUntil([&] { return NotificationsLogged(mark).size() == 1; }));
    EXPECT_EQ(NotificationsLogged(mark)[0], "1 snipe outbid: Omega Speedmaster");
    sandbox().SetPrice("1101", "1450.00");
    Refresh();
    ASSERT_TRUE(WaitUntil([&] { return NotificationsLogged(mark).size() == 2; }));
    EXPECT_EQ(NotificationsLogged(mark)[1].rfind(
                  "Leica M6 <classic> & case: High bid 1,450.00 over your 1,200.00", 0),
              0u)
        << NotificationsLogged(mark)[1];
    EXPECT_TRUE(server.Received().empty());

    // Back on, the next event pops up, and only that one.
    notifications->trigger();
    sandbox().SetPrice("1104", "45.00");
    Refresh();
    ASSERT_TRUE(WaitUntil([&] { return !server.Received().empty(); }));
    EXPECT_EQ(server.Received()[0].summary, QStringLiteral("Zippo lighter"));
}

// Two snipes whose titles carry a terminal's control sequences, a C1 CSI, a NUL and a
// thousand more characters: 2101 is outbid from the start, 2102 is not yet.
constexpr const char* kHostileData = R"({
  "items": [
    {"id": "2101", "title": "\u001b]0;OWNED\u0007\u001b[2J\u009b\u0000TITLE_PAD", "currency": "USD", "page": "us", "startPrice": 300, "finalPrice": 320, "endsIn": 7200},
    {"id": "2102", "title": "\u001b]0;OWNED\u0007\u001b[2J\u009b\u0000TITLE_PAD", "currency": "USD", "page": "us", "startPrice": 20, "finalPrice": 30, "endsIn": 7200}
  ],
  "accounts": [
    {"username": "hostile user", "password": "hostile pass", "mirror": false, "comments": false,
     "snipes": [
       {"item": "2101", "maxBid": "250.00", "group": "0"},
       {"item": "2102", "maxBid": "40.00", "group": "0"}
     ]}
  ]
})";

TEST_F(WindowNotificationsTest, WhatGoesOutShowsControlsAsEscapesAndIsCut)
{
    const std::string pad(1000, 'x');
    std::string data = kHostileData;
    for (std::size_t at; (at = data.find("TITLE_PAD")) != std::string::npos;)
        data.replace(at, 9, pad);
    SandboxProcess hostile(tzm::test::SandboxData{data});
    NotificationServer server(m_bus.Address());
    tzm::test::ProgramWindowsOptions options;
    options.dialogs = tzm::test::kForm4;
    windows = std::make_unique<ProgramWindows>(tzm::test::EndpointsOf(hostile), options);
    windows->LogIn("hostile user", "hostile pass");
    windows->form1->Button7Click();
    notifier = std::make_unique<SnipeNotifier>(*windows->form1, *m_connection);

    const QString shown =
        QStringLiteral("\\x1b]0;OWNED\\x07\\x1b[2J\\x9b\\x00") + QString::fromStdString(pad);
    const QString ellipsis(QChar(0x2026));
    const auto noControls = [](const QString& text) {
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            if ((u < 0x20 && u != '\n' && u != '\t') || (u >= 0x7f && u <= 0x9f))
                return false;
        }
        return true;
    };

    // The start's summary names the outbid snipe in its body: cut to 1,000 characters.
    Refresh();
    ASSERT_TRUE(WaitUntil([&] { return server.Received().size() == 1; }));
    const ReceivedNotification start = server.Received()[0];
    EXPECT_EQ(start.summary, QStringLiteral("1 snipe outbid"));
    EXPECT_EQ(start.body, shown.left(999) + ellipsis);

    // The other is outbid: its title is the summary, cut to 200 characters.
    hostile.SetPrice("2102", "45.00");
    Refresh();
    ASSERT_TRUE(WaitUntil([&] { return server.Received().size() == 2; }));
    const ReceivedNotification outbid = server.Received()[1];
    EXPECT_EQ(outbid.summary, shown.left(199) + ellipsis);
    EXPECT_TRUE(outbid.body.startsWith(QStringLiteral("High bid 45.00 over your 40.00")))
        << outbid.body.toStdString();
    for (const ReceivedNotification& n : server.Received()) {
        EXPECT_TRUE(noControls(n.summary)) << n.summary.toStdString();
        EXPECT_TRUE(noControls(n.body)) << n.body.toStdString();
    }
}

} // namespace
