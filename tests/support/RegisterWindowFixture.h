#pragma once

// The main window with one of the four register windows open (houses for
// rent and for sale, requests to rent and to buy), reached as a test reaches
// it: its rows, its boxes by name and the operation log.

#include "listings/ManageChildForm.h"
#include "support/MainWindowFixture.h"

#include <QPointer>
#include <QPushButton>

namespace brel::test {

class RegisterWindowFixture : public MainWindowFixture {
protected:
    DataSet *rows() const { return m_window->navigatorDataSet(); }
    /// The window's child called name; a missing one ends the test program.
    template <typename T = QLineEdit> T *box(const QString &name) const
    {
        T *w = m_window->findChild<T *>(name);
        if (!w)
            qFatal("no box %s", qPrintable(name));
        return w;
    }
    QPushButton *button(const QString &name) const { return box<QPushButton>(name); }
    QWidget *focused() const { return m_form->focusWidget(); }
    QStringList logLines() { return test::logLines(*m_dm); }

    QPointer<TManageChildFm> m_window; ///< the register window the test opened last
};

} // namespace brel::test
