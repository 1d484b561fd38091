// The action runner with fake operations and a fake window: which operations run, in what order,
// what a newer login supersedes, and what is given back at the end. No window, no network.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/StopSignal.h"
#include "platform/ThreadComponent.h"
#include "service/ActionReport.h"
#include "service/ActionRunner.h"
#include "service/AppState.h"

namespace tzm
{
namespace
{

using namespace std::chrono_literals;

// What happened, in order, across the workers and the "GUI".
class Journal
{
public:
    void Add(std::string entry)
    {
        // The entry is added under the mutex that waiters hold while they count, so none can be
        // added unnoticed between a count and the sleep that follows it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(std::move(entry));
        m_changed.notify_all();
    }
    std::vector<std::string> Entries()
    {
        // Returns a copy, so a test can walk a fixed snapshot while the workers go on adding.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    // Waits (with a deadline) until `count` entries equal `entry`.
    bool WaitFor(const std::string& entry, int count = 1)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Counts from the start of the journal and not from this call, so an entry already there
        // ends the wait at once. To wait for a second "enable" the caller must ask for 2. The
        // result is false if ten seconds pass first.
        return m_changed.wait_for(lock, 10s, [&] {
            return std::count(m_entries.begin(), m_entries.end(), entry) >= count;
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_entries;
};

// A gate an operation waits at until the test opens it.
class Gate
{
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // There is no deadline here, so every gate must be opened before its worker can be joined.
        // Once open, a gate stays open and later waits pass straight through.
        m_opened.wait(lock, [this] { return m_open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Polls `condition` until it holds or a deadline passes.
bool WaitFor(const std::function<bool()>& condition)
{
    // Meant for conditions that no journal entry announces, such as a request counter falling to
    // zero. The condition runs on the calling thread and is checked at least once.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// "-" stands for an operation without an action, as in a plain refresh. An upload falls under
// "other", which the test of a refresh during a refresh relies on.
std::string NameOf(const ActionOperations::Action& action)
{
    if (!action)
        return "-";
    switch (action->Action()) {
    case UserAction::Login:
        return "login";
    case UserAction::Add:
        return "add";
    case UserAction::Delete:
        return "delete";
    case UserAction::Purge:
        return "purge";
    case UserAction::Edit:
        return "edit";
    default:
        return "other";
    }
}

// Stands in for the real work. A recorded operation writes "name started (action)", waits at its
// gate if it has one, and then writes its bare name. Tests wait for the first entry to know that
// an operation is under way, and for the second to know that it has passed its gate.
class FakeOperations : public ActionOperations
{
public:
    explicit FakeOperations(Journal& journal) : m_journal(journal) {}

    // Operations named here wait at their gate first.
    void SetGate(const std::string& operation, std::shared_ptr<Gate> gate)
    {
        // A null gate removes the entry. This affects only operations that start later, as one
        // already waiting holds its own pointer to the gate.
        std::lock_guard<std::mutex> lock(m_gateMutex);
        if (gate)
            m_gates[operation] = std::move(gate);
        else
            m_gates.erase(operation);
    }
    void OpenAll()
    {
        // Reaches only the gates still in the map. One removed through SetGate must be opened by
        // the test that holds it.
        std::lock_guard<std::mutex> lock(m_gateMutex);
        for (auto& gate : m_gates)
            gate.second->Open();
    }
    // What a delete or purge notes as failed.
    std::function<void()> onDelete;
    std::function<void(const std::function<bool()>&)> onSettings;

    void PricePass(const Action& a) override { Note("prices", a); }
    // Returns at once and leaves no entry, so this step neither slows the refresh loop nor shows
    // up in the expected lists.
    void WaitAfterPricePass(const std::function<bool()>&) override {}
    std::string Listing(const Action& a) override
    {
        Note("listing", a);
        return {};
    }
    void SettleLogin(const Action& a) override { Note("settle", a); }
    void Add(const Action& a) override { Note("add", a); }
    void Delete(const Action& a) override
    {
        // The hook runs on the delete worker, after the gate and before the operation returns, so
        // a failure it notes belongs to this delete. It must be set before the workers start,
        // since no lock guards it.
        Note("delete", a);
        if (onDelete)
            onDelete();
    }
    void Purge(const Action& a) override { Note("purge", a); }
    void Edit(const Action& a) override { Note("edit", a); }
    void Settings(const Action& a, const std::function<bool()>& stillWanted) override
    {
        Note("settings", a);
        if (onSettings)
            onSettings(stillWanted);
        // Asked only after the gate, so a login superseded while it waited there is recorded as
        // dropped.
        m_journal.Add(stillWanted() ? "settings applied" : "settings dropped");
    }
    // Both kinds of import look the same in the journal, as the argument is ignored and no action
    // is named.
    void Import(bool) override { Note("import", nullptr); }

private:
    void Note(const std::string& name, const Action& a)
    {
        m_journal.Add(name + " started (" + NameOf(a) + ")");
        std::shared_ptr<Gate> gate;
        {
            // The lock covers the lookup only. Waiting at the gate while holding it would block
            // OpenAll and SetGate, and the gate might never open. The copied pointer keeps the
            // gate alive even if it is taken out of the map meanwhile.
            std::lock_guard<std::mutex> lock(m_gateMutex);
            if (const auto found = m_gates.find(name); found != m_gates.end())
                gate = found->second;
        }
        if (gate)
            gate->Wait();
        m_journal.Add(name);
    }
    Journal& m_journal;
    std::mutex m_gateMutex;
    std::map<std::string, std::shared_ptr<Gate>> m_gates;
};

// Records the controls being taken and given back, the status texts and the aborted transfers.
// Carrying on an action and the end of a price pass leave no entry, so the expected lists do not
// contain them.
class FakeHost : public ActionHost
{
public:
    explicit FakeHost(Journal& journal) : m_journal(journal) {}
    std::vector<std::thread::id> aborted;

    void DisableControls() override { m_journal.Add("disable"); }
    void EnableControls() override { m_journal.Add("enable"); }
    void PostServiceStatus(const std::string& text) override { m_journal.Add("status: " + text); }
    std::shared_ptr<ActionReport> NewAction(UserAction action) override
    {
        return std::make_shared<ActionReport>(action, nullptr);
    }
    void CarryOnAction(ActionReport&) override {}
    void AbortTransferOf(std::thread::id thread) override
    {
        // Stored before the journal entry is made, so a test that has waited for "abort" is sure
        // to find the thread here. The vector has no lock of its own and depends on this order.
        aborted.push_back(thread);
        m_journal.Add("abort");
    }
    void PricePassEnded() override {}

private:
    Journal& m_journal;
};

class ActionRunnerTest : public ::testing::Test
{
protected:
    // Both parts are filled in by default, because without a user name and a password the runner
    // refuses every action these tests request.
    ActionRunnerTest() { state.setCredentials(Credentials{"demo", "pass"}); }

    void StartWorkers()
    {
        // Each loop gets a thread of its own, and all four callbacks are set before the first
        // thread starts. Tests place their gates before calling this, so that no operation slips
        // past.
        refresh.SetOnRun([this](ThreadComponent& w) { runner.RefreshLoop(w); });
        deletes.SetOnRun([this](ThreadComponent& w) { runner.DeletePurgeEditLoop(w); });
        adds.SetOnRun([this](ThreadComponent& w) { runner.AddLoop(w); });
        jobs.SetOnRun([this](ThreadComponent& w) { runner.JobLoop(w); });
        for (ThreadComponent* w : {&refresh, &deletes, &adds, &jobs})
            w->Start();
    }
    void TearDown() override
    {
        // The order matters: the workers are told to end and the runner is closed before the gates
        // open, and joining comes last. A worker still held at a gate could not be joined within
        // five seconds. This also runs when a failed ASSERT has left a test early with its gates
        // shut.
        for (ThreadComponent* w : {&refresh, &deletes, &adds, &jobs})
            w->Deactivate();
        runner.Close();
        operations.OpenAll();
        for (ThreadComponent* w : {&refresh, &deletes, &adds, &jobs})
            EXPECT_TRUE(w->Join(5s));
    }
    std::shared_ptr<Gate> GateOn(const std::string& operation)
    {
        // The gate must be in place before the operation starts, since it is looked up only then.
        // The test shares ownership and can open it even after it has left the map.
        auto gate = std::make_shared<Gate>();
        operations.SetGate(operation, gate);
        return gate;
    }

    // Members are built from top to bottom and destroyed in reverse. The journal must precede the
    // fakes that refer to it, and the state, stop signal and fakes must precede the runner and the
    // workers that use them.
    Journal journal;
    AppState state;
    StopSignal stop;
    FakeOperations operations{journal};
    FakeHost host{journal};
    ActionRunner runner{state, host, operations, stop};
    ThreadComponent refresh{"refresh", stop};
    ThreadComponent deletes{"delete/purge/edit", stop};
    ThreadComponent adds{"add", stop};
    ThreadComponent jobs{"settings/import", stop};
};

TEST_F(ActionRunnerTest, EachActionRunsItsOperationsInOrderAndGivesTheControlsBack)
{
    // The effects are the complete journal of one action, in order. Delete and purge are followed
    // by a listing that carries the same action, a refresh lists, settles and then reads prices,
    // and add and edit run alone.
    struct Case {
        const char* name;
        std::function<void(ActionRunner&)> request;
        std::vector<std::string> effects;
    };
    const std::vector<Case> cases = {
        {"add",
         [](ActionRunner& r) { r.RequestAdd(); },
         {"disable", "add started (add)", "add", "enable"}},
        {"refresh",
         [](ActionRunner& r) { r.RequestRefresh(); },
         {"disable", "listing started (-)", "listing", "settle started (-)", "settle",
          "prices started (-)", "prices", "enable"}},
        {"delete",
         [](ActionRunner& r) { r.RequestDelete(); },
         {"disable", "delete started (delete)", "delete", "listing started (delete)", "listing",
          "enable"}},
        {"purge",
         [](ActionRunner& r) { r.RequestPurge(); },
         {"disable", "purge started (purge)", "purge", "listing started (purge)", "listing",
          "enable"}},
        {"edit",
         [](ActionRunner& r) { r.RequestEdit(); },
         {"disable", "edit started (edit)", "edit", "enable"}},
    };
    StartWorkers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = journal.Entries().size();
        c.request(runner);
        // Each case adds one "enable", and the distance from the start of the table is the row's
        // index: the third row has index 2 and waits for the third entry. This works only because
        // c refers into the vector and is no copy.
        ASSERT_TRUE(journal.WaitFor("enable", static_cast<int>(&c - cases.data()) + 1));
        const std::vector<std::string> all = journal.Entries();
        // Compares only what was added since the request. "enable" is the last expected entry, so
        // the snapshot is complete once the wait has ended.
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                  c.effects);
    }
    // With all five actions ended, no request may still be counted as pending.
    EXPECT_EQ(state.AddRequested.load() + state.RefreshRequested.load() +
                  state.DeleteRequested.load() + state.PurgeRequested.load() +
                  state.EditRequested.load(),
              0);
}

TEST_F(ActionRunnerTest, AFailedDeleteIsShownAgainAfterTheListingThatFollows)
{
    // Set before the workers start, because the delete worker reads it without a lock.
    operations.onDelete = [this] { runner.NoteFailure("Could not delete item 7."); };
    // Noted before the request and absent from the expected journal: a failure from before the
    // action must not be shown with it.
    runner.NoteFailure("an older failure, already shown");
    StartWorkers();
    runner.RequestDelete();
    ASSERT_TRUE(journal.WaitFor("enable"));
    EXPECT_EQ(journal.Entries(),
              (std::vector<std::string>{"disable", "delete started (delete)", "delete",
                                        "listing started (delete)", "listing",
                                        "status: Could not delete item 7.", "enable"}));
    // The text was taken when it was shown, so a later action cannot show it a second time.
    EXPECT_EQ(runner.TakeFailure(), "");
}

TEST_F(ActionRunnerTest, ARefreshAskedDuringARefreshRunsAfterIt)
{
    // Holds the first refresh inside its listing, so the second request is certain to overlap it
    // and does not depend on timing.
    const auto listing = GateOn("listing");
    StartWorkers();
    runner.RequestRefresh();
    ASSERT_TRUE(journal.WaitFor("listing started (-)"));
    // Within an action (an upload's refresh, say): it must run, and with its action.
    const auto upload = std::make_shared<ActionReport>(UserAction::Upload, nullptr);
    runner.RequestRefresh(upload);
    listing->Open();
    // "other" is how the journal names the upload, so this entry proves both that the second
    // listing ran and that it kept its action.
    ASSERT_TRUE(journal.WaitFor("listing started (other)"));
    ASSERT_TRUE(journal.WaitFor("enable"));
    EXPECT_EQ(state.RefreshRequested.load(), 0);
}

TEST_F(ActionRunnerTest, ALoginsListingWaitsForItsSettingsAndCarriesTheLogin)
{
    // A refresh is under way when the login begins; the login's settings answer is slow.
    const auto listing = GateOn("listing");
    // With its own gate, the settings answer can be held back until after the earlier refresh has
    // finished its operations.
    const auto settings = GateOn("settings");
    StartWorkers();
    runner.RequestRefresh();
    ASSERT_TRUE(journal.WaitFor("listing started (-)"));
    state.setCredentials(Credentials{"other", "pass"});
    runner.StartLogin("");
    ASSERT_TRUE(journal.WaitFor("settings started (login)"));
    listing->Open();
    // The bare "prices" is the last operation of the earlier refresh. The settings gate is still
    // shut at this point, so a login listing sent too soon would land before "settings applied".
    ASSERT_TRUE(journal.WaitFor("prices"));
    // The refresh of the earlier account has ended; no listing may go out before the settings.
    settings->Open();
    ASSERT_TRUE(journal.WaitFor("settings applied"));
    ASSERT_TRUE(journal.WaitFor("enable"));
    const std::vector<std::string> all = journal.Entries();
    // Splits the journal at the moment the settings were applied: no listing of the login may
    // stand before it, and exactly one must stand after it.
    const auto applied = std::find(all.begin(), all.end(), "settings applied");
    const std::vector<std::string> after(applied, all.end());
    EXPECT_EQ(std::count(all.begin(), all.end(), "listing started (-)"), 1);
    EXPECT_EQ(std::count(all.begin(), applied, "listing started (login)"), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "listing started (login)"), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "settle started (login)"), 1);
    // The refresh and the login overlap, yet the controls come back once, so the end of the
    // earlier refresh must not enable them while the login goes on.
    EXPECT_EQ(std::count(all.begin(), all.end(), "enable"), 1) << "given back mid-login";
    EXPECT_EQ(state.RefreshRequested.load(), 0);
}

TEST_F(ActionRunnerTest, ANewerLoginSupersedesTheRetrievalUnderWay)
{
    // This pointer has to be kept. The gate is removed from the map below so that the second
    // login's settings run through, and after that only this pointer can release the first.
    const auto first = GateOn("settings");
    StartWorkers();
    runner.StartLogin("first");
    ASSERT_TRUE(journal.WaitFor("settings started (login)"));
    // The second OK ends the first retrieval's transfer and drops its answer.
    operations.SetGate("settings", nullptr);
    runner.StartLogin("second");
    ASSERT_TRUE(journal.WaitFor("abort"));
    first->Open();
    ASSERT_TRUE(journal.WaitFor("settings dropped"));
    ASSERT_TRUE(journal.WaitFor("settings applied"));
    ASSERT_TRUE(journal.WaitFor("enable"));
    const std::vector<std::string> all = journal.Entries();
    // Of the two texts given to StartLogin only the newer may reach the status bar, and only once.
    EXPECT_EQ(std::count(all.begin(), all.end(), "status: first"), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), "status: second"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "listing started (login)"), 1);
    EXPECT_EQ(host.aborted.size(), 1u);
}

TEST_F(ActionRunnerTest, AWaitingLoginIsNeverRunOnceANewerOneIsAsked)
{
    // The settings worker is busy with an import; two logins queue behind it.
    const auto import = GateOn("import");
    StartWorkers();
    // Imports and settings share one worker, so an import held at its gate keeps both logins
    // waiting in the queue.
    runner.StartImport(false);
    ASSERT_TRUE(journal.WaitFor("import started (-)"));
    runner.StartLogin("first");
    runner.StartLogin("second");
    import->Open();
    ASSERT_TRUE(journal.WaitFor("settings applied"));
    ASSERT_TRUE(journal.WaitFor("enable"));
    const std::vector<std::string> all = journal.Entries();
    // One start for two logins shows that the waiting one was replaced and not run after the
    // other.
    EXPECT_EQ(std::count(all.begin(), all.end(), "settings started (login)"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "status: first"), 0);
    EXPECT_TRUE(host.aborted.empty()) << "nothing of the first login was under way";
}

TEST_F(ActionRunnerTest, WithoutCredentialsNothingStartsAndTheStatusBarSaysLogInFirst)
{
    // The rows with only a user name or only a password show that one missing part is enough for a
    // refusal.
    struct Case {
        const char* name;
        Credentials credentials;
        std::function<void(ActionRunner&)> request;
    };
    const auto add = [](ActionRunner& r) { r.RequestAdd(); };
    const auto refresh = [](ActionRunner& r) { r.RequestRefresh(); };
    const std::vector<Case> cases = {
        {"add, nothing typed", {}, add},
        {"refresh, nothing typed", {}, refresh},
        {"refresh, no password", {"demo", ""}, refresh},
        {"refresh, no user name", {"", "pass"}, refresh},
        {"delete", {}, [](ActionRunner& r) { r.RequestDelete(); }},
        {"purge", {}, [](ActionRunner& r) { r.RequestPurge(); }},
        {"edit", {}, [](ActionRunner& r) { r.RequestEdit(); }},
        {"import", {}, [](ActionRunner& r) { r.StartImport(true); }},
        {"refresh within an upload",
         {},
         [](ActionRunner& r) {
             r.RequestRefresh(std::make_shared<ActionReport>(UserAction::Upload, nullptr));
         }},
    };
    StartWorkers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.setCredentials(c.credentials);
        const std::size_t before = journal.Entries().size();
        c.request(runner);
        // Told at once, on the asking thread; the controls were never taken.
        const std::vector<std::string> all = journal.Entries();
        // There is no wait before the snapshot, so the text must be written before the request
        // returns. The exact match also rules out a "disable".
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                  std::vector<std::string>{std::string("status: ") + kLogInFirstText});
    }
    // Nothing pending that a worker could pick up once credentials are there.
    state.setCredentials(Credentials{"demo", "pass"});
    // A valid purge brings to light whatever the refused requests left behind. Only the purge and
    // its own listing may run; a refresh still pending would show as "listing started (-)".
    runner.RequestPurge();
    ASSERT_TRUE(journal.WaitFor("enable"));
    const std::vector<std::string> all = journal.Entries();
    for (const char* operation : {"add", "listing started (-)", "delete", "edit", "import"})
        EXPECT_EQ(std::count(all.begin(), all.end(), operation), 0) << operation;
    EXPECT_EQ(std::count(all.begin(), all.end(), "purge"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "listing"), 1);
}

TEST_F(ActionRunnerTest, ALoginWithoutCredentialsEndsTheOneUnderWayAndSendsNothing)
{
    // OK pressed with empty fields while the earlier login still waits for its settings.
    const auto settings = GateOn("settings");
    StartWorkers();
    runner.StartLogin("first");
    ASSERT_TRUE(journal.WaitFor("settings started (login)"));
    // Cleared while the first login is still held at its gate, so the second one finds no
    // credentials although the first one had them.
    state.setCredentials(Credentials{});
    runner.StartLogin("second");
    ASSERT_TRUE(journal.WaitFor("abort"));
    settings->Open();
    ASSERT_TRUE(journal.WaitFor("settings dropped"));
    ASSERT_TRUE(journal.WaitFor(std::string("status: ") + kLogInFirstText));
    // The first login's refresh finds no credentials either: it ends without a listing.
    EXPECT_TRUE(WaitFor([this] { return state.RefreshRequested.load() == 0; }));
    const std::vector<std::string> all = journal.Entries();
    EXPECT_EQ(std::count(all.begin(), all.end(), "settings started (login)"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "listing started (login)"), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), "listing started (-)"), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), "status: first"), 0);
    // Every disable has its enable: the controls came back.
    EXPECT_TRUE(WaitFor([this] {
        // The last "enable" comes from a worker and may arrive after the entries awaited above, so
        // the journal is read anew on every poll.
        const std::vector<std::string> now = journal.Entries();
        return std::count(now.begin(), now.end(), "enable") >=
               std::count(now.begin(), now.end(), "disable");
    }));
}

TEST_F(ActionRunnerTest, ShutdownEndsEveryLoopAndDropsWaitingJobs)
{
    const auto import = GateOn("import");
    StartWorkers();
    runner.StartImport(false);
    ASSERT_TRUE(journal.WaitFor("import started (-)"));
    // Queued behind the held import, so it is still waiting when the shutdown begins.
    runner.StartLogin("never");
    // Stop and Close must both come before the gate opens. Otherwise the worker could finish the
    // import and take up the waiting login before it learns of the shutdown.
    stop.Raise();
    runner.Close();
    import->Open();
    // Joined before the journal is read, so no worker can add an entry after the count. TearDown
    // closes and joins once more, so both calls must stand being repeated.
    for (ThreadComponent* w : {&refresh, &deletes, &adds, &jobs})
        EXPECT_TRUE(w->Join(5s));
    const std::vector<std::string> all = journal.Entries();
    EXPECT_EQ(std::count(all.begin(), all.end(), "settings started (login)"), 0);
}

} // namespace
} // namespace tzm
