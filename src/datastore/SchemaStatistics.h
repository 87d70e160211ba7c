#pragma once

#include <QString>
#include <QStringList>

namespace brel::Schema {

/// The indexes the staff statistics read instead of the registers: each
/// holds every column its part of the statement asks for (covering), so a
/// year of one clerk is a range of index entries. Created with the other
/// indexes of a new file and added to older files when they are opened;
/// "IF NOT EXISTS", so present ones cost a look at the catalogue.
QStringList statisticsIndexSql(const QString &table);

} // namespace brel::Schema
