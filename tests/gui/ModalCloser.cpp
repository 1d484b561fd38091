/*
 * A 10 ms timer, which also fires inside a modal event loop, rejects and counts the dialog
 * whenever it is active.
 */
#include "ModalCloser.h"

#include <QApplication>
#include <QDialog>

namespace tzm::test
{

ModalCloser::ModalCloser(QDialog* dialog) : m_dialog(dialog)
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_dialog != nullptr && QApplication::activeModalWidget() == m_dialog) {
            ++m_shown;
            m_dialog->reject();
        }
    });
    m_timer.start(10);
}

} // namespace tzm::test
