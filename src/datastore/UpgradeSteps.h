#pragma once

// What the steps from one build to the next share with the upgrade itself:
// the table rebuilds and the runner of statements. Only Upgrade.cpp and
// UpgradeSteps.cpp include this.

#include "datastore/Engine.h"
#include "datastore/Upgrade.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace brel::upgrade {

/// The working file's connection.
Database &db();

/// One column to change in a rebuild: its new name and declared type.
struct Change {
    QString newName;
    QString type; ///< e.g. "MONEY", "TEXT(20)"
    bool notNull = false;
};

/// A column a rebuild adds at the end: its definition and the expression over
/// the old row that fills it.
struct Added {
    QString definition; ///< e.g. "DGDZ TEXT(100)"
    QString source;     ///< e.g. "FWDZ"
};

/// Another column's values rewritten in the same pass over a register: the
/// new value where the condition holds (e.g. prices in a new unit).
struct Rewrite {
    QString column;
    QString value;     ///< expression over the old row
    QString condition; ///< rows to rewrite
};

/// Gives columns (keeping their names) the declared type without rewriting
/// the table where it can; false, having changed nothing else, where a
/// rebuild is needed.
bool changeTypesInPlace(const QString &table, const QStringList &changed, const QString &type,
                        const QList<Rewrite> &rewrites = {});
/// Rebuilds table with columns changed or dropped and columns added; indexes,
/// triggers and the ID sequence are put back.
void rebuildTable(const QString &table, const QHash<QString, Change> &changes, const QStringList &dropped,
                  const QList<Added> &added = {});

class Runner {
public:
    explicit Runner(const UpgradeProgress &progress) : m_progress(progress) {}

    void exec(const QString &sql, const QVariantList &values = {})
    {
        db().execute(Sql(sql, values));
        if (m_progress.working)
            m_progress.working();
    }
    /// One statement for each table, "%1" standing for the table.
    void forEach(const QStringList &tables, const QString &sql)
    {
        for (const QString &t : tables)
            exec(sql.arg(t));
    }
    /// Gives columns of table the type, keeping their names, and adds the
    /// columns `added`, all in one rebuild: every rebuild rewrites the whole
    /// table, so a table changed in several ways is rewritten once. The
    /// rewrites of other columns go into the same pass where the types change
    /// in place.
    void changeTypes(const QString &table, const QStringList &columns, const QString &type,
                     const QList<Added> &added = {}, const QList<Rewrite> &rewrites = {})
    {
        QHash<QString, Change> changes;
        for (const QString &c : columns)
            changes.insert(c.toUpper(), Change{c, type, false});
        Savepoint sp(db());
        // Rewriting every row and index of a register costs far more than
        // its new columns and their first values.
        for (const Added &a : added) {
            exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, a.definition));
            exec(QStringLiteral("UPDATE %1 SET %2=%3")
                     .arg(table, a.definition.section(QLatin1Char(' '), 0, 0), a.source));
        }
        if (!changeTypesInPlace(table, columns, type, rewrites)) {
            rebuildTable(table, changes, {});
            for (const Rewrite &r : rewrites)
                exec(QStringLiteral("UPDATE %1 SET %2=%3 WHERE %4").arg(table, r.column, r.value, r.condition));
        }
        sp.commit();
        if (m_progress.working)
            m_progress.working();
    }

private:
    const UpgradeProgress &m_progress;
};

/// Runs the step from knownBuilds()[from] to the next build.
void runStep(int from, Runner &runner);

} // namespace brel::upgrade
