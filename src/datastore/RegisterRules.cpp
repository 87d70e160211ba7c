/*
 * Builds the save checks and new-row defaults of the register tables from their field names. The
 * asking-price field is chosen by table name, and the agreed-price field by the table's offer
 * register. saveChecks and newRowDefaults both use offerRegisterOf to decide whether the
 * agreed-price and commission extras apply. checkText maps a check kind to the matching text
 * checker.
 */
#include "datastore/RegisterRules.h"

#include "datastore/Globalvar.h"
#include "datastore/ListingState.h"
#include "datastore/Money.h"

#include <QDate>

namespace brel {

namespace {
/// The price a deal was made at: what the tenant or buyer agreed to pay.
QString agreedPriceField(OfferRegister offers)
{
    // Rental offers use CZJG; any other OfferRegister value uses GMJG.
    return offers == OfferRegister::Rental ? QStringLiteral("CZJG") : QStringLiteral("GMJG");
}
} // namespace

QString askingPriceField(const QString &table)
{
    if (table == QLatin1String("TbRental") || table == QLatin1String("TbQRental"))
        return QStringLiteral("ZJ");
    if (table == QLatin1String("TbSale") || table == QLatin1String("TbQBuy"))
        return QStringLiteral("SJ");
    return {};
}

QList<FieldCheck> saveChecks(const QString &table)
{
    const QString price = askingPriceField(table);
    // An empty asking-price field marks a table that is not a register, so it gets no checks at
    // all.
    if (price.isEmpty())
        return {};
    const QString receipt = QStringLiteral("SJH");
    QList<FieldCheck> checks = {
        {FieldCheck::NotEmpty, receipt},
        {FieldCheck::ReceiptUnique, receipt},
        {FieldCheck::Money, price},
        {FieldCheck::NotEmpty, QStringLiteral("LXR")},
    };
    // Only tables that offerRegisterOf maps to an offer register get the agreed-price and YJJE
    // money checks, appended after the contact check.
    if (const std::optional<OfferRegister> offers = offerRegisterOf(table)) {
        checks.append({FieldCheck::Money, agreedPriceField(*offers)});
        checks.append({FieldCheck::Money, QStringLiteral("YJJE")});
    }
    return checks;
}

Outcome checkText(FieldCheck::Kind kind, const QString &caption, const QString &text)
{
    switch (kind) {
    case FieldCheck::NotEmpty:
        return CheckNotEmpty(caption, text);
    // The uniqueness lookup needs the register's rows, so this case ends at the default Outcome
    // below.
    case FieldCheck::ReceiptUnique:
        break;
    case FieldCheck::Money:
        return CheckMoney(caption, text);
    case FieldCheck::Integer:
        return CheckInteger(caption, text);
    case FieldCheck::Date:
        return CheckDate(caption, text);
    }
    return Outcome();
}

QVariantHash newRowDefaults(const QString &table)
{
    const std::optional<OfferRegister> offers = offerRegisterOf(table);
    // Tables without an offer register get no defaults at all.
    if (!offers)
        return {};
    return {
        {QStringLiteral("JFRQ"), QDate::currentDate()},
        {agreedPriceField(*offers), QVariant::fromValue(Money())},
        {QStringLiteral("YJJE"), QVariant::fromValue(Money())},
        {QStringLiteral("ZTW"), listingStateCode(ListingState::Open)},
    };
}

} // namespace brel
