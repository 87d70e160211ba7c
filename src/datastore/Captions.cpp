/*
 * Looks up a table's or column's caption in the schema and translates it under the "CopyCheck"
 * context, falling back to the bare code.
 */
#include "datastore/Captions.h"

#include "datastore/Schema.h"

#include <QCoreApplication>

namespace brel {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CopyCheck", text);
}

} // namespace

QString tableCaption(const QString &table)
{
    const TableDef *def = Schema::table(table);
    // Without a definition or caption, the code comes back untranslated.
    return def && def->caption ? tr(def->caption) : table;
}

QString columnCaption(const QString &table, const QString &column)
{
    const ColumnDef *def = Schema::column(table, column);
    return def && def->caption ? tr(def->caption) : column;
}

} // namespace brel
