#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "platform/Endpoints.h"

namespace tzm
{

// The mirror-subscription offer.
class TForm6 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm6(const Endpoints& endpoints, QWidget* parent = nullptr);

    // The user name as typed in the credentials dialog; the checkout page is paid for it.
    void SetUserName(const QString& userName) { m_userName = userName; }

    void FormCreate();
    void Button1Click();
    void Button2Click();

    // The headline's left edge beside the logo, and in the logo's place when there is none.
    static constexpr int kHeadlineLeft = 183;
    static constexpr int kHeadlineLeftWithoutLogo = 111;

    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label10;
    QLabel* Label9;
    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* Label11;

protected:
    void showEvent(QShowEvent* event) override;
    // Keeps Enter, Return and Select from pressing the pay button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Endpoints m_endpoints;
    QString m_userName;
};

} // namespace tzm
