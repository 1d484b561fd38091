#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tzm::test
{

// The desktop's unlock prompt, played by the test: on a keyring session's bus it owns the name
// gnome-keyring asks for its prompts (org.gnome.keyring.SystemPrompter) and answers the system
// prompter interface (org.gnome.keyring.internal.Prompter) from a thread of its own. Each
// password prompt is held open until the test answers it, or answered at once as told: declined,
// or with a password typed (sent through the prompter's secret exchange, as a real prompter
// does). Made and destroyed on one thread; the queries and Answer() from any thread.
class KeyringPrompter
{
public:
    enum class Reply { Hold, Decline, Password };

    // On the bus at address; every prompt is answered as reply says (Hold: not until Answer(),
    // or declined once held for holdLimit, so that a program that waits for it on the test's own
    // thread is not held for good).
    KeyringPrompter(const std::string& address, Reply reply, std::string password = {},
                    std::chrono::seconds holdLimit = std::chrono::seconds(20));
    ~KeyringPrompter();
    KeyringPrompter(const KeyringPrompter&) = delete;
    KeyringPrompter& operator=(const KeyringPrompter&) = delete;

    // The name is ours on the bus and the interface answers.
    bool Started() const { return m_started.load(); }
    // Password prompts asked for so far, and whether one waits for its answer now.
    int Prompts() const { return m_prompts.load(); }
    bool Waiting() const { return m_waiting.load(); }
    // Answers the prompt that waits (and every later one) as reply says.
    void Answer(Reply reply, std::string password = {});

    struct State; // the prompter's D-Bus side, on its thread

private:
    void Run(const std::string& address);

    std::unique_ptr<State> m_state;
    std::thread m_thread;
    std::atomic<bool> m_started{false};
    std::atomic<int> m_prompts{0};
    std::atomic<bool> m_waiting{false};
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_setUp = false;
};

} // namespace tzm::test
