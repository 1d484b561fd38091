#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace tzm::test
{

// The working directory (where tovak.ini lives) and XDG_DATA_HOME (where the protection key
// file lives) point at fresh temporary folders for the object's life, and
// DBUS_SESSION_BUS_ADDRESS at a bus that is not there: no keyring answers, so the key file
// protects the login (never the keyring of the desktop the tests run on). A KeyringSession made
// after it brings a keyring.
class TempEnvironment
{
public:
    TempEnvironment();
    ~TempEnvironment();
    TempEnvironment(const TempEnvironment&) = delete;
    TempEnvironment& operator=(const TempEnvironment&) = delete;

    std::string WorkDir() const { return m_work.path().toStdString(); }
    std::string DataHome() const { return m_data.path().toStdString(); }
    std::string IniPath() const { return WorkDir() + "/tovak.ini"; }

private:
    QTemporaryDir m_work;
    QTemporaryDir m_data;
    QString m_oldCwd;
    QByteArray m_oldDataHome;
    bool m_hadDataHome = false;
    QByteArray m_oldBus;
    bool m_hadBus = false;
};

} // namespace tzm::test
