#pragma once

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace tzm::test
{

class ChildProcess;

// A D-Bus session bus of the test's own: dbus-daemon with a session-type configuration that
// listens on a socket in a temporary folder and activates no services, so that no notification
// daemon installed on the machine can answer in the test's place.
class PrivateSessionBus
{
public:
    PrivateSessionBus(); // throws std::runtime_error when the daemon does not come up
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // "unix:path=...", for QDBusConnection::connectToBus or DBUS_SESSION_BUS_ADDRESS.
    const std::string& Address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ChildProcess> m_daemon;
    std::string m_address;
};

} // namespace tzm::test
