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

    // The copyright line under the version.
    static constexpr const char* kCopyright = "Copyright (c) Tovak";

    QLabel* Image1;
    QLabel* Label3;
    QLabel* Label2;
    QLabel* Label1;
    QLabel* Label4;
    QPushButton* Button1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string m_supportAddress;
};

} // namespace tzm
