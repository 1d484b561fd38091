#pragma once

#include <QTimer>

class QDialog;

namespace tzm::test
{

// Counts how often a dialog came up modally and closes it each time, like a user who declines
// the offer.
class ModalCloser
{
public:
    explicit ModalCloser(QDialog* dialog);
    ModalCloser(const ModalCloser&) = delete;
    ModalCloser& operator=(const ModalCloser&) = delete;

    int Shown() const { return m_shown; }

private:
    QDialog* m_dialog;
    QTimer m_timer;
    int m_shown = 0;
};

} // namespace tzm::test
