#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "platform/Endpoints.h"

namespace tzm
{

// About.
class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(const Endpoints& endpoints, QWidget* parent = nullptr);

    void FormCreate();
    void Label4Click();
    void Button1Click();

    // The copyright line under the version, and the licence under it.
    static constexpr const char* kCopyright = "Copyright (c) Tovak";
    static constexpr const char* kLicence = "Free software under the GNU GPL, version 3 or later";

    static constexpr int kIconSize = 48;

    QLabel* Icon; // the application's icon
    QLabel* Image1;
    QLabel* Label3;
    QLabel* Label2;
    QLabel* Label1;
    QLabel* Label4;
    QLabel* Licence;
    QPushButton* Button1;

protected:
    // Sees the events of objects that had this dialog installed as their filter; returning true
    // keeps an event from its target.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string m_supportAddress;
};

} // namespace tzm
