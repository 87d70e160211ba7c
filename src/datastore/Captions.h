#pragma once

#include <QString>

namespace brel {

/// What a table holds, as a clerk names it (出租登记, 用户, 基础数据“区域”...);
/// the code itself for a table without a name.
QString tableCaption(const QString &table);
/// A column's caption as the windows show it (租金, 承租人联系电话...);
/// the code itself for a column without one.
QString columnCaption(const QString &table, const QString &column);

} // namespace brel
