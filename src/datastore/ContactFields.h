#pragma once

#include "datastore/FieldValue.h"

#include <QString>
#include <QStringList>

namespace brel {

/// Columns hidden behind "*" from a user who may not see a row's contacts,
/// as the management windows hide their boxes: the certificate number, the
/// telephones and the identity numbers of owner, tenant and buyer. (The
/// address is shown as its rough form instead.)
inline const QStringList &contactFields()
{
    static const QStringList fields = {QStringLiteral("CQZH"),    QStringLiteral("LXRDH1"),  QStringLiteral("LXRDH2"),
                                       QStringLiteral("LXRSFZH"), QStringLiteral("CZRLXDH"), QStringLiteral("CZRSFZH"),
                                       QStringLiteral("GMRLXDH"), QStringLiteral("GMRSFZH")};
    return fields;
}

/// One '*' per character of text, as a masked box shows it.
inline QString starred(const QString &text)
{
    return QString(characterCount(text), QLatin1Char('*'));
}

} // namespace brel
