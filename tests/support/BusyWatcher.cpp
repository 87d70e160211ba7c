/*
 * Records, through an application-wide event filter installed by the constructor and removed by
 * the destructor, every Show of the object named "BusyWindow". For each show it stores the
 * override cursor and label text, tries a read on the database, then calls whenShown. Finally it
 * may queue a click on btnCancel.
 */
#include "support/BusyWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLabel>

namespace brel::test {

BusyWatcher::BusyWatcher(Database *db) : m_db(db)
{
    qApp->installEventFilter(this);
}

BusyWatcher::~BusyWatcher()
{
    qApp->removeEventFilter(this);
}

bool BusyWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || watched->objectName() != QLatin1String("BusyWindow"))
        return false;
    ++shown;
    const QCursor *cursor = QGuiApplication::overrideCursor();
    cursors << (cursor ? cursor->shape() : Qt::ArrowCursor);
    if (auto *label = watched->findChild<QLabel *>(QStringLiteral("lbBusyText")))
        texts << label->text();
    if (m_db) {
        try {
            m_db->prepare(Sql("SELECT 1"))->step();
            ++readsLetIn;
        } catch (const EngineError &) {
            // An EngineError counts as refused; any other exception propagates out of the filter.
            ++readsRefused;
        }
    }
    if (whenShown)
        whenShown();
    if (pressCancel) {
        if (auto *button = watched->findChild<QAbstractButton *>(QStringLiteral("btnCancel")))
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    }
    return false;
}

} // namespace brel::test
