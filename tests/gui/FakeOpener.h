#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

namespace tzm::test
{

// An `xdg-open` of the test's making, first on PATH for the object's life: it notes each
// address it is given and then runs `behaviour` (shell text such as "exit 1" or
// "sleep 1; exit 1").
class FakeOpener
{
public:
    explicit FakeOpener(const std::string& behaviour = "exit 0")
    {
        m_oldPath = qgetenv("PATH");
        SetBehaviour(behaviour);
        qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_oldPath);
    }
    ~FakeOpener() { qputenv("PATH", m_oldPath); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    void SetBehaviour(const std::string& behaviour)
    {
        QFile script(m_dir.filePath("xdg-open"));
        script.open(QIODevice::WriteOnly | QIODevice::Truncate);
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" +
                     m_dir.filePath("tried").toLocal8Bit() + "'\n" +
                     QByteArray::fromStdString(behaviour) + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The addresses given so far, in order.
    std::vector<std::string> Tried() const
    {
        std::vector<std::string> result;
        QFile file(m_dir.filePath("tried"));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                result.push_back(line.toStdString());
        return result;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

} // namespace tzm::test
