#pragma once

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace tzm::test
{

// A desktop keyring for one test: a private session bus (dbus-daemon, with no services to
// start on demand) and on it a real gnome-keyring-daemon whose login collection is unlocked
// with a test password. While the object lives, this process's DBUS_SESSION_BUS_ADDRESS names
// that bus, so the program's code and the programs the test starts meet this keyring and no
// other. The destructor stops both daemons and puts the variable back.
// No prompter runs on the bus unless the test starts one (KeyringPrompter): an unlock the
// keyring would ask the user about is then refused, as when the user declines it.
class KeyringSession
{
public:
    KeyringSession();
    ~KeyringSession();
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    // Both daemons run and the keyring answers with its unlocked login collection.
    bool Started() const { return m_started; }
    // What went wrong when it did not start.
    const std::string& Problem() const { return m_problem; }
    // What the keyring daemon wrote so far (standard output and error).
    std::string DaemonOutput() const { return m_keyring ? m_keyring->Output() : std::string(); }
    const std::string& BusAddress() const { return m_address; }
    // The login collection's password, as a user would type it at the unlock prompt.
    static const char* Password();

    // How the keyring daemon comes up: unlocked with the login password (a desktop login that
    // unlocks it); Locked: with what it stored on disk but nothing unlocked (a daemon the session
    // bus starts on demand); Empty: as Locked, over no stored keyrings at all, so that there is
    // no "login" collection.
    enum class Start { Unlocked, Locked, Empty };

    // The keyring daemon goes away (the bus stays) / comes back, with what it stored on disk.
    void StopKeyring();
    bool StartKeyring(Start start = Start::Unlocked);
    // Locks the login collection, as a screen lock does.
    bool Lock();

    // secret-tool against this keyring, e.g. {"search", "application", "tovak-manager"}.
    ChildRun SecretTool(const std::vector<std::string>& arguments,
                        const std::string& input = {}) const;
    // The secrets of the items secret-tool finds for application=tovak-manager.
    std::vector<std::string> StoredKeys() const;

private:
    bool WaitForKeyring(bool loginCollection);
    ChildRun BusCall(const std::vector<std::string>& arguments) const;
    std::vector<std::string> Environment() const;

    QTemporaryDir m_dir;
    std::unique_ptr<ChildProcess> m_bus;
    std::unique_ptr<ChildProcess> m_keyring;
    std::string m_address;
    std::string m_oldAddress;
    bool m_hadAddress = false;
    bool m_started = false;
    std::string m_problem;
};

} // namespace tzm::test
