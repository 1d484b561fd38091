#pragma once

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace tzm
{

inline constexpr int kLogoWidth = 161;
inline constexpr int kLogoHeight = 57;

// Shows the service's logo from the working directory in the image area, once, when a dialog is
// created. False (and the area stays empty) when the file is missing or is no picture the image
// plugins can read.
inline bool LoadLogo(QLabel* image)
{
    const QString name = QStringLiteral("tovak_logo.tif");
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    file.close();
    QPixmap picture;
    if (!picture.load(name))
        return false;
    image->setPixmap(picture);
    return true;
}

} // namespace tzm
