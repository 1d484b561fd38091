// The desktop notification service over D-Bus: a private dbus-daemon and a notification
// service written here, talked to through DesktopNotifications as the program does.

#include <QAction>
#include <QDBusConnection>
#include <QDBusError>
#include <QImage>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>

#include "GuiTestUtil.h"
#include "NotificationServer.h"
#include "PrivateSessionBus.h"
#include "QStringPrinter.h"
#include "app/NotifierHost.h"
#include "app/SnipeNotifier.h"
#include "platform/DesktopNotifications.h"
#include "text/ActivityLog.h"

using tzm::DesktopNotification;
using tzm::DesktopNotifications;
using tzm::test::NotificationServer;
using tzm::test::PrivateSessionBus;
using tzm::test::WaitUntil;

namespace
{

// Qt keeps D-Bus connections in a process-wide table by name, and asking again for a name still in
// use returns the old connection. The counter gives each test a new name, so its client can't end
// up on the bus of an earlier test.
std::atomic<int> g_clients{0};

// Members are destroyed in reverse order, so m_bus, declared first, outlives the connection and
// the client that use it. Servers and signal spies are locals of the test bodies and are gone
// before TearDown() runs.
class DesktopNotificationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter is raised before use, so the first test of a process gets
        // "tzm-test-client-1".
        m_name = QStringLiteral("tzm-test-client-%1").arg(++g_clients);
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(m_bus.Address()), m_name));
        // A fatal failure in SetUp() makes gtest skip the test body, so no test runs on a dead
        // connection; TearDown() still runs.
        ASSERT_TRUE(m_connection->isConnected())
            << m_connection->lastError().message().toStdString();
    }
    void TearDown() override
    {
        // The client was built on the connection and goes first, then our handle to it. The
        // disconnect by name comes last: Qt's own table holds the connection open until its name
        // is removed.
        m_notifications.reset();
        m_connection.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }

    // Built on the first call and kept for the rest of the test, so spies and sends work on one
    // object. A test decides by its order of calls whether the client or the server exists first.
    DesktopNotifications& Client()
    {
        if (!m_notifications)
            m_notifications = std::make_unique<DesktopNotifications>(*m_connection);
        return *m_notifications;
    }

    // Both texts carry tags and an ampersand, so a test can see whether they were escaped. Apart
    // from the key, each call gives the same notification.
    static DesktopNotification Outbid(const QString& key)
    {
        DesktopNotification n;
        n.summary = QStringLiteral("Vintage <b>Omega</b> & case");
        n.body = QStringLiteral("High bid 1,450.00 over your 1,200.00 <i>soon</i> & more");
        n.actions = {{QStringLiteral("default"), QStringLiteral("Show")},
                     {QStringLiteral("edit"), QStringLiteral("Edit snipe")}};
        n.key = key;
        n.urgency = DesktopNotification::Urgency::Critical;
        return n;
    }

    PrivateSessionBus m_bus;
    QString m_name;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<DesktopNotifications> m_notifications;
};

TEST_F(DesktopNotificationsTest, SendsThePlainTextsTheIconAndTheActions)
{
    NotificationServer server(m_bus.Address());
    // The icon is 4:3 and larger than the limit on both sides. Scaling by 64/128 = 0.5 gives the
    // 64 x 48 expected below; a square icon would not reveal lost proportions.
    QImage icon(128, 96, QImage::Format_ARGB32);
    icon.fill(Qt::darkGreen);
    Client().SetSender(QStringLiteral("Tovak Zeradad Manager"),
                       QStringLiteral("example.tovak.Manager"),
                       QStringLiteral("example.tovak.Manager-icon"), icon);
    // The spy has to exist before Send(), since it records only the signals emitted after it was
    // made.
    QSignalSpy delivered(&Client(), &DesktopNotifications::Delivered);
    Client().Send(Outbid(QStringLiteral("254612345001")));
    ASSERT_TRUE(WaitUntil([&] { return delivered.count() == 1; }));
    // The first index picks the emission, the second its argument: the key the notification was
    // sent with.
    EXPECT_EQ(delivered.at(0).at(0).toString(), QStringLiteral("254612345001"));

    const auto received = server.Received();
    ASSERT_EQ(received.size(), 1u);
    const auto& n = received[0];
    EXPECT_EQ(n.appName, QStringLiteral("Tovak Zeradad Manager"));
    EXPECT_EQ(n.appIcon, QStringLiteral("example.tovak.Manager-icon"));
    EXPECT_EQ(n.desktopEntry, QStringLiteral("example.tovak.Manager"));
    // Zero asks the service for a new notification instead of replacing one on the screen.
    EXPECT_EQ(n.replacesId, 0u);
    // Without "body-markup" the service shows the body as it is.
    EXPECT_EQ(n.summary, QStringLiteral("Vintage <b>Omega</b> & case"));
    EXPECT_EQ(n.body, QStringLiteral("High bid 1,450.00 over your 1,200.00 <i>soon</i> & more"));
    // D-Bus carries the actions as one flat list in which each identifier is followed by its
    // label, so two actions make four strings.
    EXPECT_EQ(n.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Show"),
                                      QStringLiteral("edit"), QStringLiteral("Edit snipe")}));
    // Critical is the value 2 of the urgency hint, and a timeout of -1 leaves the expiry to the
    // service.
    EXPECT_EQ(n.urgency, 2);
    EXPECT_EQ(n.expireTimeout, -1);
    // The icon, kept in its proportions within 64 x 64.
    EXPECT_EQ(n.imageWidth, 64);
    EXPECT_EQ(n.imageHeight, 48);
}

TEST_F(DesktopNotificationsTest, EscapesTheBodyOnlyForAServiceThatReadsMarkup)
{
    // This service reads markup and shows no actions.
    NotificationServer server(m_bus.Address(),
                              {QStringLiteral("body"), QStringLiteral("body-markup")});
    QSignalSpy delivered(&Client(), &DesktopNotifications::Delivered);
    Client().Send(Outbid(QStringLiteral("1")));
    ASSERT_TRUE(WaitUntil([&] { return delivered.count() == 1; }));
    const auto received = server.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(
        received[0].body,
        QStringLiteral("High bid 1,450.00 over your 1,200.00 &lt;i&gt;soon&lt;/i&gt; &amp; more"));
    // The summary is never markup.
    EXPECT_EQ(received[0].summary, QStringLiteral("Vintage <b>Omega</b> & case"));
    // "actions" is not among the capabilities given to this server, so the client has to leave out
    // the two that Outbid() set.
    EXPECT_TRUE(received[0].actions.isEmpty());
    EXPECT_EQ(received[0].imageWidth, 0) << "no icon was given";
    EXPECT_TRUE(received[0].desktopEntry.isEmpty()) << "no desktop entry was given";
}

TEST_F(DesktopNotificationsTest, ANotificationReplacesTheOneOfItsKeyUntilThatIsClosed)
{
    NotificationServer server(m_bus.Address());
    QSignalSpy delivered(&Client(), &DesktopNotifications::Delivered);
    // Sends one notification and waits for its own delivery by counting from the number seen
    // before. The wait matters for replacing: the id to replace comes with the service's reply, so
    // a second "A" sent at once could go out before that id is known.
    const auto send = [&](const char* key) {
        const int before = delivered.count();
        Client().Send(Outbid(QString::fromLatin1(key)));
        return WaitUntil([&] { return delivered.count() == before + 1; });
    };
    ASSERT_TRUE(send("A"));
    ASSERT_TRUE(send("B"));
    ASSERT_TRUE(send("A"));
    auto received = server.Received();
    ASSERT_EQ(received.size(), 3u);
    // B is the first of its key and replaces nothing, although A is already on the screen.
    EXPECT_EQ(received[1].replacesId, 0u);
    // The third call is A again and must name the id of the first one, not that of B, which was
    // sent last.
    EXPECT_EQ(received[2].replacesId, received[0].id);

    // Once closed on the screen, the next one of the key is a new notification.
    QSignalSpy actions(&Client(), &DesktopNotifications::ActionInvoked);
    server.Close(received[0].id, 2);
    // No spy watches the close itself. The action on B is sent after it and arrives after it, so
    // once the action is counted the client has had the close too, and the next send can't race
    // with it.
    server.InvokeAction(received[1].id, QStringLiteral("edit")); // after the close, in order
    ASSERT_TRUE(WaitUntil([&] { return actions.count() == 1; }));
    ASSERT_TRUE(send("A"));
    // The list is a copy taken at the earlier call, so it has to be fetched again to show the
    // fourth notification.
    received = server.Received();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[3].replacesId, 0u);
}

TEST_F(DesktopNotificationsTest, AnActionComesBackWithTheKeyOfItsNotification)
{
    NotificationServer server(m_bus.Address());
    QSignalSpy delivered(&Client(), &DesktopNotifications::Delivered);
    QSignalSpy actions(&Client(), &DesktopNotifications::ActionInvoked);
    Client().Send(Outbid(QStringLiteral("254612345001")));
    // Sent without waiting for the first, so both calls can be pending at once and each reply has
    // to be matched with its own key.
    Client().Send(Outbid(QStringLiteral("404512345010")));
    ASSERT_TRUE(WaitUntil([&] { return delivered.count() == 2; }));
    const auto received = server.Received();
    ASSERT_EQ(received.size(), 2u);

    // Another program's notification shares the signal; it is not ours.
    server.InvokeAction(received[1].id + 100, QStringLiteral("edit"));
    server.InvokeAction(received[1].id, QStringLiteral("edit"));
    server.InvokeAction(received[0].id, QStringLiteral("default"));
    // The foreign action was invoked first. Had it been passed on, it would stand at index 0 and
    // the check of the first key would fail, so waiting for two is enough.
    ASSERT_TRUE(WaitUntil([&] { return actions.count() == 2; }));
    // The actions were invoked in the reverse order of sending, so a client that matched them by
    // order instead of by id would give the wrong keys.
    EXPECT_EQ(actions.at(0).at(0).toString(), QStringLiteral("404512345010"));
    EXPECT_EQ(actions.at(0).at(1).toString(), QStringLiteral("edit"));
    EXPECT_EQ(actions.at(1).at(0).toString(), QStringLiteral("254612345001"));
    EXPECT_EQ(actions.at(1).at(1).toString(), QStringLiteral("default"));
}

TEST_F(DesktopNotificationsTest, WithoutAServiceEachNotificationFailsUntilOneComes)
{
    QSignalSpy failed(&Client(), &DesktopNotifications::Failed);
    QSignalSpy delivered(&Client(), &DesktopNotifications::Delivered);
    Client().Send(Outbid(QStringLiteral("1")));
    Client().Send(Outbid(QStringLiteral("2")));
    ASSERT_TRUE(WaitUntil([&] { return failed.count() == 2; }));
    // The signal hands back the whole notification and not just its key, so a receiver has the
    // texts at hand to show them some other way.
    EXPECT_EQ(failed.at(0).at(0).value<DesktopNotification>().key, QStringLiteral("1"));
    EXPECT_EQ(failed.at(1).at(0).value<DesktopNotification>().key, QStringLiteral("2"));
    EXPECT_FALSE(failed.at(0).at(1).toString().isEmpty()) << "the reason";

    // A service that starts later is found by the next notification.
    NotificationServer server(m_bus.Address());
    Client().Send(Outbid(QStringLiteral("3")));
    ASSERT_TRUE(WaitUntil([&] { return delivered.count() == 1; }));
    // The count stays at 2 because the third was delivered, and the server holding a single
    // notification shows that the two failed ones were not sent again.
    EXPECT_EQ(failed.count(), 2);
    ASSERT_EQ(server.Received().size(), 1u);
}

TEST_F(DesktopNotificationsTest, WithoutABusItFailsWithoutWaiting)
{
    const QString name = QStringLiteral("tzm-test-nowhere");
    // No socket exists at this path, so the connection is never made. It has a name of its own,
    // which TearDown() doesn't know; the test removes it itself at the end.
    DesktopNotifications nowhere(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tzm-bus"), name));
    QSignalSpy failed(&nowhere, &DesktopNotifications::Failed);
    nowhere.Send(Outbid(QStringLiteral("1")));
    // The failure comes from the event loop and not from inside Send(), so a caller can finish its
    // own work before its slot runs.
    EXPECT_EQ(failed.count(), 0) << "reported after Send() has returned";
    // Two seconds is far below the 25 that a D-Bus call waits by default, so a client that sat out
    // the call's timeout would fail here.
    ASSERT_TRUE(WaitUntil([&] { return failed.count() == 1; }, std::chrono::milliseconds(2000)));
    QDBusConnection::disconnectFromBus(name);
}

TEST(NotificationTextTest, ControlsShowAsTheGridShowsThemAndLongTextsAreCut)
{
    const QString ellipsis(QChar(0x2026));
    const QString xs1000(1000, QLatin1Char('x'));
    struct Case {
        const char* name;
        QString text;
        // The limit counts characters as shown, the ellipsis included: 201 letters at a limit of
        // 200 leave 199 and the ellipsis.
        int limit;
        bool keepLineBreaks;
        QString expected;
    };
    // Cut texts have 199 places before the ellipsis. Sixty ESC show as 60 x 4 = 240 characters; 49
    // escapes take 196 and a fiftieth would need 200, so 49 remain. After 197 letters two places
    // are left, too few for an escape of four, so it is dropped whole. The emoji is two QChars but
    // counts as one, so 199 + 1 just fits. With line breaks kept, CR LF becomes LF, while a CR
    // alone is still escaped.
    const Case cases[] = {
        {"plain text unchanged", QStringLiteral("Leica M6 <classic> & caf\u00e9"), 200, false,
         QStringLiteral("Leica M6 <classic> & caf\u00e9")},
        {"ESC, BEL and a C1 CSI", QStringLiteral("a\x1b]0;OWNED\x07\x1b[2J\u009b b"), 200, false,
         QStringLiteral("a\\x1b]0;OWNED\\x07\\x1b[2J\\x9b b")},
        {"a NUL does not cut the text",
         QStringLiteral("before") + QChar(0) + QStringLiteral("after"), 200, false,
         QStringLiteral("before\\x00after")},
        {"DEL and the C1 range's ends",
         QString(QChar(0x7f)) + QChar(0x80) + QChar(0x9f) + QChar(0xa0), 200, false,
         QStringLiteral("\\x7f\\x80\\x9f") + QChar(0xa0)},
        {"a summary escapes line breaks", QStringLiteral("one\ntwo\tthree\r\n"), 200, false,
         QStringLiteral("one\\x0atwo\\x09three\\x0d\\x0a")},
        {"a body keeps them (CR LF is LF)", QStringLiteral("one\ntwo\tthree\r\nfour\r"), 1000, true,
         QStringLiteral("one\ntwo\tthree\nfour\\x0d")},
        {"exactly the limit stays whole", QString(200, QLatin1Char('y')), 200, false,
         QString(200, QLatin1Char('y'))},
        {"one over is cut with an ellipsis", QString(201, QLatin1Char('y')), 200, false,
         QString(199, QLatin1Char('y')) + ellipsis},
        {"a long body", xs1000 + QStringLiteral("yy"), 1000, true, xs1000.left(999) + ellipsis},
        {"an escape is never split",
         QString(197, QLatin1Char('y')) + QChar(0x1b) + QStringLiteral("zz"), 200, false,
         QString(197, QLatin1Char('y')) + ellipsis},
        {"escapes count as what they show", QString(60, QChar(0x1b)), 200, false,
         QStringLiteral("\\x1b").repeated(49) + ellipsis},
        {"a surrogate pair is one character",
         QString(199, QLatin1Char('y')) + QString::fromUcs4(U"\U0001F600"), 200, false,
         QString(199, QLatin1Char('y')) + QString::fromUcs4(U"\U0001F600")},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; the loop goes on after a failed EXPECT_EQ, so
        // several rows may report.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tzm::NotificationText(c.text, c.limit, c.keepLineBreaks), c.expected);
    }
}

// The notifier against a host of plain rows: no main window, no grid.
class FakeNotifierHost final : public tzm::NotifierHost
{
public:
    QWidget window;
    std::vector<tzm::SnipeRow> rows;
    bool underWay = false;
    // Empty until the notifier registers its callback. Calling an empty std::function throws,
    // which is why the edit test asserts it before the first SetUnderWay().
    std::function<void(bool)> underWayChanged;
    std::function<void(const QString&)> listing;
    std::vector<QString> opened;
    std::vector<QString> statuses;
    std::vector<QAction*> entries;

    QWidget* NotifierWindow() override { return &window; }
    std::vector<tzm::SnipeRow> ListedRows() const override { return rows; }
    // A fixed time makes what the notifier works out from it repeatable. A row ending at
    // 1'700'007'200 has 7200 seconds left.
    std::int64_t NotifierServiceNow() const override { return 1'700'000'000; }
    QString LoggedInAccount() const override { return QStringLiteral("user"); }
    bool ActionUnderWay() const override { return underWay; }
    // The QObject is ignored, so nothing drops the callback when the notifier is destroyed. Tests
    // may fire it only while the notifier lives.
    void OnActionUnderWayChanged(QObject*, std::function<void(bool)> changed) override
    {
        underWayChanged = std::move(changed);
    }
    // Keeps the listing callback for a test to fire by hand. The second callback is discarded, so
    // nothing that depends on it can happen with this host.
    void OnLooksDue(QObject*, std::function<void(const QString&)> onListing,
                    std::function<void()>) override
    {
        listing = std::move(onListing);
    }
    // Each request is recorded, even one that fails. The id "gone" plays an item that can't be
    // opened, which false reports to the notifier.
    bool OpenEdit(const QString& itemId) override
    {
        opened.push_back(itemId);
        return itemId != QStringLiteral("gone");
    }
    void ShowNotifierStatus(const QString& text) override { statuses.push_back(text); }
    void AddSettingsEntry(QAction* action) override { entries.push_back(action); }

    // The flag changes before the callback runs, so a notifier that asks ActionUnderWay() from
    // within it gets the new state. The callback also runs when the value stays the same, which
    // the edit test uses.
    void SetUnderWay(bool now)
    {
        underWay = now;
        underWayChanged(now);
    }
};

TEST(SnipeNotifierHostTest, AnEditWaitsForTheActionUnderWayToEnd)
{
    FakeNotifierHost host;
    // No connection was made under this name, so the notifier gets one that is not connected and
    // the test needs no bus.
    tzm::SnipeNotifier notifier(host, QDBusConnection(QStringLiteral("tzm-no-bus")));
    ASSERT_EQ(host.entries.size(), 1u);
    EXPECT_EQ(host.entries[0]->text(), QStringLiteral("Notifications"));
    ASSERT_TRUE(host.underWayChanged);

    host.SetUnderWay(true);
    notifier.EditSnipe(QStringLiteral("1101"));
    // Lets work queued by EditSnipe() run. Without these rounds the list could be empty merely
    // because the event loop had no turn.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(host.opened.empty()) << "opened while an action was under way";

    host.SetUnderWay(false);
    EXPECT_TRUE(WaitUntil([&] { return !host.opened.empty(); }));
    EXPECT_EQ(host.opened, std::vector<QString>{QStringLiteral("1101")});
    EXPECT_TRUE(host.statuses.empty());

    // A change that says nothing new opens nothing more.
    host.SetUnderWay(false);
    // Gives a wrongly repeated opening the chance to happen before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.opened.size(), 1u);

    // An item the list no longer holds is said so.
    notifier.EditSnipe(QStringLiteral("gone"));
    EXPECT_TRUE(WaitUntil([&] { return !host.statuses.empty(); }));
    EXPECT_EQ(host.statuses[0], QStringLiteral("Item gone is no longer in the list"));
}

TEST(SnipeNotifierHostTest, LooksAtTheHostsRows)
{
    FakeNotifierHost host;
    tzm::SnipeRow row;
    row.itemId = "1103";
    row.title = "Omega Speedmaster";
    // The high bid of 320.00 lies above the maximum of 250.00, which makes the row outbid while
    // both statuses still say SCHEDULED.
    row.highBid = "320.00";
    row.maxBid = "250.00";
    row.statusMain = "SCHEDULED";
    row.statusMirror = "SCHEDULED";
    row.endTime = 1'700'007'200;
    host.rows = {row};
    tzm::SnipeNotifier notifier(host, QDBusConnection(QStringLiteral("tzm-no-bus")));
    // The log is shared by the whole process. Only entries after this mark count, so an equal text
    // from an earlier test can't satisfy the wait.
    const std::uint64_t mark = tzm::SessionLog().LastSequence();
    // Fires the callback that the notifier's constructor registered; the rows had to be in place
    // before this, as the notifier reads them from the host.
    host.listing(QStringLiteral("user"));
    // No bus, no tray: the activity log keeps it.
    EXPECT_TRUE(WaitUntil([&] {
        for (const tzm::ActivityEntry& entry : tzm::SessionLog().EntriesAfter(mark)) {
            if (entry.source == "Notification" && entry.text == "1 snipe outbid: Omega Speedmaster")
                return true;
        }
        return false;
    }));
    // Only the start is compared, so the test does not fix what the summary says after the counts.
    EXPECT_TRUE(notifier.TraySummary().startsWith(QStringLiteral("1 snipe \u00b7 1 outbid")))
        << notifier.TraySummary().toStdString();
}

} // namespace
