/*
 * Swaps the process-wide working directory and two environment variables for temporary ones, and
 * puts the old ones back on destruction.
 */
#include "TempEnvironment.h"

#include <QDir>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace tzm::test
{

TempEnvironment::TempEnvironment()
{
    m_oldCwd = QDir::currentPath();
    m_oldDataHome = qgetenv("XDG_DATA_HOME");
    // qgetenv gives an empty array both for an unset and for an empty variable; the flag tells
    // them apart.
    m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    EXPECT_TRUE(m_work.isValid() && m_data.isValid());
    m_oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    m_hadBus = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    QDir::setCurrent(m_work.path());
    qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_data.path().toLocal8Bit() + "/no-bus");
}

TempEnvironment::~TempEnvironment()
{
    // Leaves the temporary folder before the members' destructors remove it.
    QDir::setCurrent(m_oldCwd);
    if (m_hadDataHome)
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
    if (m_hadBus)
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_oldBus);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace tzm::test
