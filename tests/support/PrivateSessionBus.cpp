/*
 * Starts a dbus-daemon on a socket in a temporary folder and returns from the constructor only
 * once that socket accepts connections. Failures are thrown as std::runtime_error, so an object
 * that exists had a bus that was listening. The configuration names no service folders, so the bus
 * has nothing to start on demand.
 */
#include "PrivateSessionBus.h"

#include <QFile>
#include <QStandardPaths>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "ChildProcess.h"

namespace tzm::test
{
namespace
{

// Whether something accepts connections on the socket yet.
bool Accepts(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most 107 bytes on Linux; the zeroed structure supplies the terminator.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // The result is only whether the connection was made; nothing is sent, and the descriptor is
    // closed again.
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder for the bus");
    const std::string daemon =
        QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).toStdString();
    if (daemon.empty())
        throw std::runtime_error("dbus-daemon is not installed (Debian package dbus-daemon)");
    const std::string socket = m_dir.filePath(QStringLiteral("bus")).toStdString();
    m_address = "unix:path=" + socket;
    const std::string config = m_dir.filePath(QStringLiteral("session.conf")).toStdString();
    QFile file(QString::fromStdString(config));
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the bus configuration");
    file.write(
        ("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>" +
         m_address +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n")
            .c_str());
    // Closing flushes QFile's buffer, so the daemon started next reads the whole configuration.
    file.close();

    m_daemon = std::make_unique<ChildProcess>(
        std::vector<std::string>{daemon, "--nofork", "--nopidfile", "--config-file=" + config});
    if (!m_daemon->Started())
        throw std::runtime_error("dbus-daemon did not start");
    // The daemon creates its socket some time after it starts, so a client that connected at once
    // could be refused. Connecting is retried every 10 ms, and after 20 seconds the daemon's own
    // output goes into the exception.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Accepts(socket)) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("dbus-daemon did not listen: " + m_daemon->Output());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon)
        m_daemon->Stop(SIGTERM);
}

} // namespace tzm::test
