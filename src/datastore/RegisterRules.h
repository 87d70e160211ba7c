#pragma once

#include "base/Outcome.h"

#include <QList>
#include <QString>
#include <QVariantHash>

namespace brel {

/// One check a register row passes before it is stored, by the window that
/// saves it and by the import of a spreadsheet alike.
struct FieldCheck {
    enum Kind { NotEmpty, ReceiptUnique, Money, Integer, Date };
    Kind kind;
    QString field;
};

/// The checks of a register table (TbRental, TbSale, TbQRental, TbQBuy) in
/// the order they run: receipt number present and unique, asking price,
/// contact, and on the house registers the agreed price and the commission.
/// Empty for another table.
QList<FieldCheck> saveChecks(const QString &table);
/// A check of the text of a field under its caption, with the record rules'
/// messages; ReceiptUnique needs the register and passes here.
Outcome checkText(FieldCheck::Kind kind, const QString &caption, const QString &text);
/// The asking price of a register: ZJ (rents) or SJ (prices); empty for another table.
QString askingPriceField(const QString &table);
/// What a new row of a register holds besides its receipt number, clerk,
/// entry date and branch: on the house registers the handover date today,
/// agreed price and commission 0 and the state on offer.
QVariantHash newRowDefaults(const QString &table);

} // namespace brel
