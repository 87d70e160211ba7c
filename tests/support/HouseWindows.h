#pragma once

// The two house registers, houses for rent and houses for sale, as their
// tests drive them: what differs between the windows (table, buttons, the
// deal's boxes and fields) in one description a window, rows in each state,
// and a fixture that opens either window on the real main window.

#include "support/RegisterWindowFixture.h"

#include <QVariantMap>

namespace brel::test {

/// What the tests need to know of each house register window.
struct HouseWindow {
    QString name;        ///< rental / sale: the data rows' tag
    const char *command; ///< the main window's command that opens it
    QString table;
    QString caption;
    int rightsGroup;
    int feeId;      ///< the TbFee row of its commission rate
    int otherFeeId; ///< the other register's rate, which must not count here
    QString priceBox;
    QString priceCaption;
    double price; ///< the asking price of the rows the tests add
    QString agreedBox;
    QString agreedCaption;
    QString dealButton;      ///< 房屋出租 / 房屋出售
    QString dealAction;      ///< its log line
    QString dealDate;        ///< the date the deal stamps
    QString againButton;     ///< usable on a closed row: 再次出租 / 取消操作
    bool againUndoes;        ///< the again button takes the deal back in place
    QString openText;        ///< the state text of a row on offer
    QString editedLog;       ///< the log action of a saved change
    QStringList ownerBoxes;  ///< the owner's boxes, usable in every state
    QStringList dealBoxes;   ///< the tenant's or buyer's boxes, usable while closed
    QStringList followBoxes; ///< the follow-up alert, usable once let or voided
    QString partyPhoneBox;   ///< the tenant's or buyer's telephone, never masked
    QVariantMap ownerValues; ///< the columns of the asking side only this register has
    QVariantMap dealValues;  ///< the columns of a recorded deal
    QStringList dealFields;  ///< what taking the deal back empties
    QStringList unitLabels;  ///< "label=text"
    QStringList printItems;  ///< "action=text" of the print button's menu
    QStringList fields;      ///< every field the form shows
};

/// The window of a data row's tag: "rental" or "sale".
const HouseWindow &houseWindow(const QString &name);

inline const char *const HouseWindowNames[] = {"rental", "sale"};

/// The boxes every window keeps to the clerks: whoever entered and handled
/// the row, never typed into.
inline const QStringList ClerkBoxes = {QStringLiteral("edLRR"), QStringLiteral("edLRRQ"), QStringLiteral("edSLR"),
                                       QStringLiteral("edSLRQ")};

/// A row on offer of the own branch, entered by the administrator.
QVariantMap offerRow(const HouseWindow &w, const QString &sjh);

/// The same row after a deal, let or sold or voided with the deal recorded.
QVariantMap closedRow(const HouseWindow &w, const QString &sjh, const QString &state);

/// A data table of one row a window.
void bothHouseWindows();

/// The main window with both house registers, and a third window to switch
/// to so that a register is closed by the main window.
class HouseWindowFixture : public RegisterWindowFixture {
protected:
    void startHouseWindows();

    /// Opens w through its command, or on the row passId as another window
    /// hands one over.
    TManageChildFm *open(const HouseWindow &w, qint64 passId = 0);

    qint64 addRow(const HouseWindow &w, const QVariantMap &values) { return insertRow(*m_dm, w.table, values); }
    /// The stored text of field in row id.
    QString stored(const HouseWindow &w, qint64 id, const QString &field);
    int count(const HouseWindow &w);
};

} // namespace brel::test
