#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace tzm::test
{

// The working directory (where tovak.ini lives) and XDG_DATA_HOME (where the protection key
// lives) point at fresh temporary folders for the object's life.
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
};

} // namespace tzm::test
