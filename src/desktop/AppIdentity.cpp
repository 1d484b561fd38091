#include "desktop/AppIdentity.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "desktop/DataFolder.h"

namespace tzm
{

QIcon AppIcon()
{
    // The build renders one PNG per size, named by its size, from the SVG in dist/.
    QIcon icon;
    const QDir renderings(QStringLiteral(":/icons"));
    for (const QString& name : renderings.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        const int size = name.section(QLatin1Char('.'), 0, 0).toInt();
        icon.addFile(renderings.filePath(name), QSize(size, size));
    }
    return icon;
}

void SetUpAppIdentity(QApplication& app)
{
    app.setWindowIcon(AppIcon());
    // The windows' class stays the same whatever name the program was started by.
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgramName));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kAppId));
    // Where Tahoma is missing, a condensed face keeps the labels near their designed widths.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans Condensed"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
}

std::string EnterUserDataFolder()
{
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    const std::string folder = UserDataFolder(xdg.toStdString(), QDir::homePath().toStdString());
    if (folder.empty())
        return "no data folder: neither XDG_DATA_HOME nor the home folder is an absolute path";
    // Each missing folder on the way is made private to the user, as the key's folder is.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        struct stat info {
        };
        if (mkdir(part.c_str(), 0700) != 0 &&
            (stat(part.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
            return "cannot make the data folder " + part + ": " + std::strerror(errno);
        if (slash == std::string::npos)
            break;
    }
    if (chdir(folder.c_str()) != 0)
        return "cannot enter the data folder " + folder + ": " + std::strerror(errno);
    return {};
}

} // namespace tzm
