/*
 * Converts between listing states and their stored two-character codes, maps the rental and sale
 * register table names to an OfferRegister, and words each state for its register.
 * listingStateCode writes "0" plus the state number and listingStateOf reads it back.
 */
#include "datastore/ListingState.h"

#include <QCoreApplication>

namespace brel {

std::optional<OfferRegister> offerRegisterOf(const QString &table)
{
    if (table == QLatin1String("TbRental"))
        return OfferRegister::Rental;
    if (table == QLatin1String("TbSale"))
        return OfferRegister::Sale;
    return std::nullopt;
}

QString listingStateCode(ListingState state)
{
    return QLatin1Char('0') + QString::number(int(state));
}

std::optional<ListingState> listingStateOf(const QString &code)
{
    // An empty code is read as an open listing.
    if (code.isEmpty())
        return ListingState::Open;
    // Read once per painted row: compared without making the codes.
    if (code.size() != 2 || code.at(0) != QLatin1Char('0'))
        return std::nullopt;
    // For "01" n is 1; a non-digit such as "0a" gives n 49, which the range check refuses.
    const int n = code.at(1).unicode() - '0';
    if (n < 0 || n >= int(ListingStates.size()))
        return std::nullopt;
    return ListingState(n);
}

QString listingStateText(ListingState state, OfferRegister offers)
{
    const bool rental = offers == OfferRegister::Rental;
    switch (state) {
    case ListingState::Open:
        return rental ? QCoreApplication::translate("ListingState", "未出租")
                      : QCoreApplication::translate("ListingState", "未出售");
    case ListingState::Closed:
        return rental ? QCoreApplication::translate("ListingState", "已出租")
                      : QCoreApplication::translate("ListingState", "已出售");
    case ListingState::Voided:
        return QCoreApplication::translate("ListingState", "已作废");
    }
    // Reached only for a value outside the listed states; it shows as empty.
    return {};
}

} // namespace brel
