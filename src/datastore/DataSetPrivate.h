#pragma once

// Shared by the data set's own source files only.

#include "datastore/DataSet.h"
#include "datastore/RowPager.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <memory>

namespace brel {

class DataSet::Private {
public:
    explicit Private(DataSet *q);

    DataSet *q;
    RowPager pager;

    QString table; ///< resolved base table
    int idField = -1;

    Row current; ///< the current row as read (engine values)
    /// Columns `current` holds (empty = all): a row from a page holds what
    /// the page read; the rest is read by its key when asked.
    QVector<bool> currentRead;
    /// The fields' names in lower case, as shownFields and askedFields hold them.
    QVector<QString> fieldKeys;
    /// No name is given twice (a name given twice cannot be asked of the wrapped statement).
    bool distinctNames = true;
    /// Fields a view shows (lower case): pages read these only.
    QSet<QString> shownFields;
    /// Fields asked of rows beyond the shown ones; pages read them too from then on.
    QSet<QString> askedFields;
    /// Moves whenever shownFields or askedFields change.
    quint64 askedGeneration = 1;

    /// A statement's result as described: what its columns are and how its
    /// pages are laid out. The program opens the same statements again and
    /// again (a re-sort, a search run again, a window opened again), so
    /// descriptions are shared by every data set of the thread, by text, and
    /// taken only when the engine names the same columns with the same types.
    struct Described {
        QString text;
        QString baseTable;
        QVector<QString> names;      ///< the result's column names, to tell the same result
        QMap<int, QString> declared; ///< declared types of the columns the schema does not know
        QVector<FieldInfo> fields;
        QVector<QString> fieldKeys;
        QVector<bool> notNull;
        bool distinctNames = true;
        int idField = -1;
        QString table;
        quint64 stamp = 0;
        QHash<QString, RowPager::Layout> layouts; ///< by order, worked out when first opened so
        /// Whether this is the result the engine prepared as st.
        bool sameResult(const Statement &st, const QString &baseTable) const;
    };
    std::shared_ptr<Described> described;
    /// Columns the pages read (applyColumnsRead), for the fields stamp and
    /// askedGeneration they were worked out for.
    QVector<bool> read;
    quint64 readStamp = 0;
    quint64 readGeneration = 0;
    /// Describes the columns of the statement prepared as st (text sql.text)
    /// into the data set's fields, or takes a description of the same result.
    void describe(const Statement &st, const Sql &sql);
    void describeAnew(Described &k, const Statement &st, const Sql &sql) const;
    /// The layout of pages for the statement described, worked out once per order.
    const RowPager::Layout &layoutFor(const Sql &sql);
    QVector<QVariant> buffer; ///< the record being edited (program values)
    QVector<bool> changed;
    int returnRow = -1; ///< where cancel of an append goes back to
    bool returnBof = true;
    bool returnEof = true;

    qint64 boundMasterId = 0;
    bool masterBound = false;
    QList<QMetaObject::Connection> masterLinks;

    std::unique_ptr<Statement> prepare(const Sql &sql) const;
    /// Posts a pending edit and lets details post theirs; false when any
    /// post was abandoned, and then the move that asked must not happen.
    bool leaveRow();
    /// Makes row `view` current (its values already read).
    void setCurrent(int view, const Row &r);
    /// The current row is now r, as the pager read it.
    void takeCurrent(const Row &r);
    /// Reads the columns of the current row its page left out.
    void completeCurrent();
    /// Tells the pager which columns its pages read.
    void applyColumnsRead();
    /// Makes the pages read `field` (for asking it of any row).
    void ensureRead(int field);
    /// The row with this key as the statement computes it after a write.
    Row reread(qint64 id);
    /// prior() (-1) and next() (+1).
    bool stepBy(int delta);
    /// How the pager reads this result: the key and the order's columns.
    RowPager::Layout pageLayout(const Sql &sql, const QVector<bool> &notNull) const;
    /// Refuses to overwrite a row another connection changed or deleted
    /// since this data set read it.
    void checkUnchanged(qint64 id) const;
    /// Refuses a write unless the data set is open and may be modified and,
    /// when noRow is given, stands on a row (noRow says it does not).
    void checkWritable(const QString &noRow = {}) const;
};

/// Describes result column `col` of a prepared statement from the schema
/// (or its declared type when the schema does not know it); notNull tells
/// whether the schema declares the column NOT NULL, and `declared` is set to
/// the declared type the field's type was taken from. `previous` is the
/// column before it, whose texts the new one shares where they are equal.
FieldInfo describeColumn(const Statement &st, int col, const FieldInfo *previous, bool *notNull, QString *declared);

} // namespace brel
