#pragma once

#include <QString>

#include <array>
#include <optional>

namespace brel {

/// Where an offer of TbRental or TbSale stands, stored as its code in ZTW.
/// There is no way back to Open: a let or sold house is offered again as a
/// new row.
enum class ListingState {
    Open,   ///< "00" 未出租 / 未出售
    Closed, ///< "01" 已出租 / 已出售: a deal was made
    Voided  ///< "02" 已作废
};

/// Every state, in the order of their codes (and of the search windows' range).
inline constexpr std::array<ListingState, 3> ListingStates = {ListingState::Open, ListingState::Closed,
                                                              ListingState::Voided};

/// The register a state text is worded for.
enum class OfferRegister { Rental, Sale };

/// The register a table holds; nullopt for a table without states.
std::optional<OfferRegister> offerRegisterOf(const QString &table);

/// The code ZTW stores: "00", "01", "02".
QString listingStateCode(ListingState state);
/// The state of a stored code; an empty code counts as Open (rows written
/// before the state existed); nullopt for any other text.
std::optional<ListingState> listingStateOf(const QString &code);
/// What a clerk reads: 未出租, 已出租, 已作废 of a rental; 未出售, 已出售,
/// 已作废 of a sale.
QString listingStateText(ListingState state, OfferRegister offers);

} // namespace brel
