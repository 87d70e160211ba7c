#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace brel {

class Database;
struct Sql;

enum class ColType { Counter, Integer, Money, Date, Bit, Text, Memo };

struct ColumnDef {
    QString name;
    ColType type;
    int size = 0; ///< declared size of Text columns; 0 otherwise
    bool notNull = false;
    /// What the windows label it (the untranslated text); nullptr: none.
    const char *caption = nullptr;
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    QStringList indexed; ///< columns searched often enough to index; "A,B" is one index over both
    /// What the table holds, as a clerk names it (the untranslated text); nullptr: none.
    const char *caption = nullptr;
    /// A lookup list (ID and one text column) whose texts the boxes of the
    /// registers' column of the same name offer to pick from.
    bool pickList = false;

    const ColumnDef *column(const QString &name) const; ///< case-insensitive
};

/// The data dictionary of the current build: the one source for creating
/// files, typing result fields and limiting edit boxes.
namespace Schema {

inline const QString CurrentBuild = QStringLiteral("Build1.05");

const std::vector<TableDef> &tables();
const TableDef *table(const QString &name); ///< case-insensitive
const ColumnDef *column(const QString &table, const QString &column);
/// The statement that fills the pick boxes of a register column (one column
/// TXT); an empty statement for a column without a pick list.
Sql pickListSql(const QString &column);
/// The register columns that have a pick list, in the dictionary's order.
QStringList pickListColumns();
/// Declared size of a text column, 0 when unbounded or unknown.
int textSize(const QString &table, const QString &column);

QString declaredType(const ColumnDef &col); ///< e.g. "TEXT(20)", "MONEY"
QString createTableSql(const TableDef &table);
QStringList createIndexSql(const TableDef &table);

/// Creates every table and index in an empty, open database.
void createAll(Database &db);
/// Writes what a blank data file must hold (version, options, administrator
/// with rights, company row, fee rows).
void fillBlankContent(Database &db);

/// The four register tables.
QStringList registerTables();

} // namespace Schema
} // namespace brel
