#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/JobQueue.h"
#include "platform/StopSignal.h"
#include "service/ActionFailure.h"

namespace tzm
{

class ActionReport;
class AppState;
class ThreadComponent;

// The service panel's text for a service action asked without credentials to send.
inline constexpr const char* kLogInFirstText = "Log in first (Settings > Username and Password).";

// The operations the window's actions are made of. Each runs on the calling worker and tells its
// messages through `action` (null: background work, the box is the operation's own). The
// window's operations are the real ones; tests hand the runner fakes.
class ActionOperations
{
public:
    virtual ~ActionOperations() = default;
    using Action = std::shared_ptr<ActionReport>;

    virtual void PricePass(const Action& action) = 0;
    // The wait after a price pass: longer after one that could not reach the auction site, until
    // the next listing after one that found nothing to price. Ends early once `quit` holds.
    virtual void WaitAfterPricePass(const std::function<bool()>& quit) = 0;
    // What the listing left in the status bar when it failed or was not taken whole.
    virtual std::string Listing(const Action& action) = 0;
    // A login's settings refusal that no listing settled is told now.
    virtual void SettleLogin(const Action& action) = 0;
    virtual void Add(const Action& action) = 0;
    virtual void Delete(const Action& action) = 0;
    virtual void Purge(const Action& action) = 0;
    virtual void Edit(const Action& action) = 0;
    // A login's settings retrieval; `stillWanted` false when the answer is in drops it.
    virtual void Settings(const Action& action, const std::function<bool()>& stillWanted) = 0;
    virtual void Import(bool tovakList) = 0;
};

// What the runner needs of the window. Any thread unless said.
class ActionHost
{
public:
    virtual ~ActionHost() = default;
    virtual void DisableControls() = 0;
    virtual void EnableControls() = 0;
    // A text for the service panel of the status bar.
    virtual void PostServiceStatus(const std::string& latin1Text) = 0;
    // A new action of the user whose later messages go to the status bar.
    virtual std::shared_ptr<ActionReport> NewAction(UserAction action) = 0;
    // An action another window began goes on here: its later messages go to this status bar.
    virtual void CarryOnAction(ActionReport& action) = 0;
    // Ends the transfer the given thread has under way (a superseded login's retrieval).
    virtual void AbortTransferOf(std::thread::id thread) = 0;
    // A price pass has ended; on the worker that ran it.
    virtual void PricePassEnded() = 0;
};

// The sequencing of the window's actions: the pending-action flags of AppState and the workers
// that carry them out, a login's retrieval and the refresh it asks for, the failure a listing
// would overwrite, and giving the controls back. Requests come from the GUI thread; each wakes
// its worker at once (the flags stay, and the worker's period is only a fallback). Lifetime:
// outlives the workers that run its loops; Close() before they are joined.
class ActionRunner
{
public:
    using Action = std::shared_ptr<ActionReport>;

    ActionRunner(AppState& state, ActionHost& host, ActionOperations& operations,
                 StopSignal& wake = ShutdownSignal());
    ActionRunner(const ActionRunner&) = delete;
    ActionRunner& operator=(const ActionRunner&) = delete;

    // Tests: other operations from now on; null restores the window's. Any thread.
    void ReplaceOperations(std::shared_ptr<ActionOperations> replacement);
    // The operations in use (keep the pointer only for the call).
    std::shared_ptr<ActionOperations> Operations();

    // The user's requests (GUI thread). A refresh asked within an action belongs to it and runs
    // even when asked while one is under way; a plain one asked meanwhile is absorbed by it.
    // Without credentials (a user name and a password) nothing is asked or sent: the status bar
    // says kLogInFirstText and the controls stay as they are.
    void RequestAdd();
    void RequestRefresh(Action within = {});
    void RequestDelete();
    void RequestPurge();
    void RequestEdit();
    // A login: the settings retrieval, then (unless a newer login superseded it) the note and the
    // refresh. A newer login's retrieval supersedes one not yet sent, and ends one under way.
    // A login without credentials supersedes the earlier one as well, sends nothing, says
    // kLogInFirstText and gives the controls back.
    void StartLogin(std::string note);
    void StartImport(bool tovakList);
    // True when there are no credentials to send; the status bar then says kLogInFirstText.
    // Any thread.
    bool RefusedWithoutLogin();
    // A login's settings retrieval or an import is waiting or under way. Any thread.
    bool SettingsOrImportPending() { return !m_jobs.Idle(); }

    // A delete or purge whose request failed notes it; shown again after the listing that
    // follows, which would otherwise overwrite it.
    void NoteFailure(const std::string& text);
    std::string TakeFailure();

    // A price pass and its end (the timer's, a refresh's, the hidden button's).
    void RunPricePass(const Action& action = {});

    // The workers' loops; each returns when its worker is deactivated or the program stops.
    void PriceTimerLoop(ThreadComponent& worker, const std::atomic<std::uint32_t>& intervalSeconds);
    void AddLoop(ThreadComponent& worker);
    void RefreshLoop(ThreadComponent& worker);
    void DeletePurgeEditLoop(ThreadComponent& worker);
    void JobLoop(ThreadComponent& worker);
    // Shutdown, before the workers are deactivated: no pending action starts any more, the
    // waiting jobs are dropped and JobLoop ends.
    void Close();

private:
    void Request(std::atomic<int>& flag);
    void RunLogin(unsigned generation, const std::string& note);
    // A worker about to start an action whose credentials were taken away meanwhile: nothing is
    // sent, the flags are cleared and the controls come back. True when it did so.
    bool DroppedWithoutLogin(std::initializer_list<std::atomic<int>*> flags);
    void ReshowFailure();

    AppState& m_state;
    ActionHost& m_host;
    ActionOperations& m_standard;
    StopSignal& m_wake;
    std::mutex m_mutex; // the replacement, the refresh's action and the failure
    std::shared_ptr<ActionOperations> m_replacement;
    Action m_refreshAction;              // the action the pending refresh is part of
    std::uint64_t m_refreshRequests = 0; // refreshes asked within an action so far
    std::string m_failure;
    enum JobKind : int { kLoginJob, kImportJob };
    JobQueue m_jobs;
    std::atomic<std::thread::id> m_jobThread{};
    std::atomic<unsigned> m_loginGeneration{0};
    std::atomic<bool> m_closed{false};
    // The login whose settings are not applied yet (0: none); no refresh starts meanwhile.
    std::atomic<unsigned> m_settlingLogin{0};
};

} // namespace tzm
