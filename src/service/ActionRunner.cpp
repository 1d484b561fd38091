#include "service/ActionRunner.h"

#include <utility>

#include "platform/ThreadComponent.h"
#include "service/AppState.h"

namespace tzm
{
namespace
{

using namespace std::chrono_literals;

// Only a fallback: a request wakes its worker at once.
constexpr std::chrono::milliseconds kRequestPoll = 500ms;

} // namespace

ActionRunner::ActionRunner(AppState& state, ActionHost& host, ActionOperations& operations,
                           StopSignal& wake)
    : m_state(state), m_host(host), m_standard(operations), m_wake(wake)
{
}

void ActionRunner::ReplaceOperations(std::shared_ptr<ActionOperations> replacement)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replacement = std::move(replacement);
}

std::shared_ptr<ActionOperations> ActionRunner::Operations()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_replacement)
        return m_replacement;
    // The window's operations live as long as the runner: a pointer that owns nothing.
    return std::shared_ptr<ActionOperations>(std::shared_ptr<void>(), &m_standard);
}

bool ActionRunner::RefusedWithoutLogin()
{
    if (m_state.hasCredentials())
        return false;
    m_host.PostServiceStatus(kLogInFirstText);
    return true;
}

bool ActionRunner::DroppedWithoutLogin(std::initializer_list<std::atomic<int>*> flags)
{
    if (!RefusedWithoutLogin())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refreshAction.reset();
        for (std::atomic<int>* flag : flags)
            *flag = 0;
    }
    m_host.EnableControls();
    return true;
}

void ActionRunner::Request(std::atomic<int>& flag)
{
    if (RefusedWithoutLogin())
        return;
    // The controls go first: the worker may be done before this returns.
    m_host.DisableControls();
    flag = 1;
    m_wake.Notify();
}

void ActionRunner::RequestAdd()
{
    Request(m_state.AddRequested);
}

void ActionRunner::RequestRefresh(Action within)
{
    if (RefusedWithoutLogin())
        return;
    m_host.DisableControls();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (within) {
            m_refreshAction = std::move(within);
            ++m_refreshRequests;
        }
        m_state.RefreshRequested = 1;
    }
    m_wake.Notify();
}

void ActionRunner::RequestDelete()
{
    Request(m_state.DeleteRequested);
}

void ActionRunner::RequestPurge()
{
    Request(m_state.PurgeRequested);
}

void ActionRunner::RequestEdit()
{
    Request(m_state.EditRequested);
}

void ActionRunner::StartLogin(std::string note)
{
    m_host.DisableControls();
    const unsigned generation = ++m_loginGeneration;
    // No refresh starts until this login's settings are applied: its listing depends on them.
    m_settlingLogin = generation;
    // Before the new job is queued, so that only the earlier login's transfer can be hit.
    m_jobs.IfRunning(kLoginJob, [this] { m_host.AbortTransferOf(m_jobThread.load()); });
    m_jobs.Push(
        kLoginJob, [this, generation, note = std::move(note)] { RunLogin(generation, note); },
        true);
}

void ActionRunner::RunLogin(unsigned generation, const std::string& note)
{
    // OK with a field left empty: this login only ends the earlier one.
    if (RefusedWithoutLogin()) {
        unsigned settling = generation;
        m_settlingLogin.compare_exchange_strong(settling, 0);
        m_host.EnableControls();
        // A refresh the superseded login asked for finds no credentials either and ends.
        m_wake.Notify();
        return;
    }
    // The settings retrieval and the refresh that follows are one action of the user: one box
    // at most.
    const Action login = m_host.NewAction(UserAction::Login);
    const auto current = [this, generation] { return m_loginGeneration.load() == generation; };
    // The refresh is part of the login from its start: nothing shows the login as done between
    // its settings and its listing. It waits for the settings (m_settlingLogin).
    m_state.RefreshRequested = 1;
    Operations()->Settings(login, current);
    // A newer login took over; it asks for the refresh itself.
    if (!current())
        return;
    if (!note.empty())
        m_host.PostServiceStatus(note);
    // Only now may the listing start: its request depends on the settings just applied.
    RequestRefresh(login);
    unsigned settling = generation;
    m_settlingLogin.compare_exchange_strong(settling, 0);
    m_wake.Notify();
}

void ActionRunner::StartImport(bool tovakList)
{
    if (RefusedWithoutLogin())
        return;
    m_host.DisableControls();
    m_jobs.Push(kImportJob, [this, tovakList] {
        if (!DroppedWithoutLogin({}))
            Operations()->Import(tovakList);
    });
}

void ActionRunner::Close()
{
    m_closed = true;
    m_jobs.Close();
    m_wake.Notify();
}

void ActionRunner::NoteFailure(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failure = text;
}

std::string ActionRunner::TakeFailure()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_failure, std::string());
}

void ActionRunner::ReshowFailure()
{
    const std::string failure = TakeFailure();
    if (!failure.empty())
        m_host.PostServiceStatus(failure);
}

void ActionRunner::RunPricePass(const Action& action)
{
    Operations()->PricePass(action);
    m_host.PricePassEnded();
}

void ActionRunner::PriceTimerLoop(ThreadComponent& worker,
                                  const std::atomic<std::uint32_t>& intervalSeconds)
{
    for (;;) {
        // The interval is read before every step, so a new choice takes effect at once.
        for (std::uint32_t step = 0; step < intervalSeconds.load() && worker.Active(); ++step)
            worker.Sleep(1000ms);
        if (!worker.Active())
            return;
        if (m_state.RefreshRequested.load() == 1) {
            // The refresh worker ends its own action with a price pass.
            worker.Sleep(1000ms);
            continue;
        }
        RunPricePass();
        Operations()->WaitAfterPricePass([&worker] { return !worker.Active(); });
    }
}

void ActionRunner::AddLoop(ThreadComponent& worker)
{
    const auto asked = [this] { return !m_closed.load() && m_state.AddRequested.load() == 1; };
    while (worker.SleepUntil(kRequestPoll, asked)) {
        if (!asked() || DroppedWithoutLogin({&m_state.AddRequested}))
            continue;
        Operations()->Add(m_host.NewAction(UserAction::Add));
        // The add clears its flag after its listing; a failed connection ends it before.
        m_state.AddRequested = 0;
        m_host.EnableControls();
    }
}

void ActionRunner::RefreshLoop(ThreadComponent& worker)
{
    const auto asked = [this] {
        return !m_closed.load() && m_state.RefreshRequested.load() == 1 &&
               m_settlingLogin.load() == 0;
    };
    while (worker.SleepUntil(kRequestPoll, asked)) {
        if (!asked() || DroppedWithoutLogin({&m_state.RefreshRequested}))
            continue;
        const std::uint64_t login = m_state.loginNumber();
        Action action;
        std::uint64_t requests = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            action = std::move(m_refreshAction);
            requests = m_refreshRequests;
        }
        if (action)
            m_host.CarryOnAction(*action);
        const std::shared_ptr<ActionOperations> operations = Operations();
        operations->Listing(action);
        operations->SettleLogin(action);
        RunPricePass(action);
        // A login during the refresh asks for its own, which this one cannot stand for, and a
        // refresh asked meanwhile may carry an action of its own: the request stays and runs
        // next.
        if (m_state.loginNumber() != login)
            continue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_refreshRequests != requests)
                continue;
            m_state.RefreshRequested = 0;
        }
        m_host.EnableControls();
    }
}

void ActionRunner::DeletePurgeEditLoop(ThreadComponent& worker)
{
    const auto asked = [this] {
        return !m_closed.load() &&
               (m_state.DeleteRequested.load() == 1 || m_state.PurgeRequested.load() == 1 ||
                m_state.EditRequested.load() == 1);
    };
    while (worker.SleepUntil(kRequestPoll, asked)) {
        if (!asked() || DroppedWithoutLogin({&m_state.DeleteRequested, &m_state.PurgeRequested,
                                             &m_state.EditRequested}))
            continue;
        if (m_state.DeleteRequested.load() == 1) {
            const Action action = m_host.NewAction(UserAction::Delete);
            TakeFailure();
            const std::shared_ptr<ActionOperations> operations = Operations();
            operations->Delete(action);
            operations->Listing(action);
            ReshowFailure();
            m_state.DeleteRequested = 0;
            m_host.EnableControls();
        }
        if (m_state.PurgeRequested.load() == 1) {
            const Action action = m_host.NewAction(UserAction::Purge);
            TakeFailure();
            const std::shared_ptr<ActionOperations> operations = Operations();
            operations->Purge(action);
            operations->Listing(action);
            ReshowFailure();
            m_state.PurgeRequested = 0;
            m_host.EnableControls();
        }
        if (m_state.EditRequested.load() == 1) {
            Operations()->Edit(m_host.NewAction(UserAction::Edit));
            m_state.EditRequested = 0;
            m_host.EnableControls();
        }
    }
}

void ActionRunner::JobLoop(ThreadComponent&)
{
    m_jobThread = std::this_thread::get_id();
    // Woken by each new job and by Close() at shutdown.
    while (const auto job = m_jobs.Take())
        (*job)();
}

} // namespace tzm
