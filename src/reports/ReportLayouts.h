#pragma once

#include "components/Report.h"
#include "datastore/Engine.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <optional>

namespace brel {

/// The ten listing sheets: notices, registration receipts and archives.
enum class Sheet {
    RentalRelease,
    RentalReturn,
    RentalSave,
    SaleRelease,
    SaleReturn,
    SaleSave,
    QQRentalRelease,
    QQRentalReturn,
    QBuyRelease,
    QBuyReturn
};

struct SheetInfo {
    Sheet sheet;
    QString command;         ///< the main window's command, e.g. "atRentalRelease"
    QString windowClass;     ///< object name of its window, e.g. "TQRentalReleaseFm"
    QString caption;         ///< window caption
    QString title;           ///< printed title
    QString noRecordMessage; ///< shown when the statement returns no record
    double detailHeight;     ///< mm
};

/// Every sheet, in the order of the table above.
const QVector<SheetInfo> &sheets();
const SheetInfo &sheetOf(Sheet sheet);
/// The sheet a main-window command prints; none for another command.
std::optional<Sheet> sheetOfCommand(const QString &command);
/// The sheet's statement (its register in its state) without an Id filter,
/// ordered by receipt number; it also reads what fitSheetToUser needs.
Sql sheetStatement(Sheet sheet);
/// The rights group of the sheet's register (rental, sale, request).
int sheetRightsGroup(Sheet sheet);
/// Fits what report prints of the sheet's rows (its data set, opened on
/// sheetStatement) to CurrentUser as the screen shows them: only the rows
/// the user may print are laid out, and where the user may not see a row's
/// contacts its address prints as the rough address and its deed number,
/// telephones and identity numbers as one '*' per character (the
/// administrator sees every contact). Judged once, for the rows as loaded.
/// Returns the number of rows laid out.
int fitSheetToUser(Report &report, Sheet sheet);
/// The detail band of one record of sheet (its lines, frames and labels).
void buildSheetLayout(Report &report, Sheet sheet);

/// The staff statistics' statement for user over the whole days from..to
/// (a stamp with a time on the last day counts): rows SLR, BJ, SJS, YJXJ.
/// Without a user it reports every user, ordered by user. Commissions are
/// in 元 (the sale register's 万元 converted).
Sql pieceStatStatement(const std::optional<QString> &user, const QDate &from, const QDate &to);
/// Its group header, detail, group footer (lbTotal1, lbSum1) and summary
/// (lbTotal2, lbSum2) bands, grouped by SLR; the title band is the caller's.
void buildPieceStatLayout(Report &report);

} // namespace brel
