#pragma once

#include "components/widgets/DataBoxes.h"
#include "datastore/DataSet.h"
#include "datastore/ListingState.h"
#include "datastore/Money.h"
#include "datastore/RegisterRules.h"
#include "shell/DesktopChildForm.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

class QAbstractButton;
class QLabel;
class QMenu;
class QPushButton;

namespace brel {

/// Editable drop-down that can hide its value behind "*" characters, as the
/// contact boxes do (the property certificate is offered from a list).
class DbMaskPickBox : public DbPickBox {
    Q_OBJECT
public:
    explicit DbMaskPickBox(QWidget *parent = nullptr);
    void setMasked(bool masked);
    bool isMasked() const { return m_masked; }

private:
    void applyMask();
    bool m_masked = false;
};

/// A data-bound check box as forms make it (with its parent only).
class DbFormCheckBox : public DbCheckBox {
    Q_OBJECT
public:
    explicit DbFormCheckBox(QWidget *parent = nullptr) : DbCheckBox(QString(), parent) {}
};

/// What the four register windows (houses for rent and for sale, requests
/// to rent and to buy) share: one row of their table shown as a form whose
/// rows the main window's record buttons drive.
///
/// A window builds its form, then calls bindBoxes (every data-aware box with
/// a "dataField" property is bound, named in messages by its buddy label,
/// and a numeric box gets the numeric key filter), names its checks,
/// sections, state commands and masked boxes, and opens its query with
/// openRecords. From then on the base gives each new row its defaults, runs
/// the checks before a row is saved, keeps the approximate address, applies
/// the rights and masking of the current row, enables the sections by the
/// row's state, opens on the row the main window handed over (Tag) and
/// saves or discards the row being edited on closing.
class TManageChildFm : public TDesktopChildFm, public RecordWindow {
    Q_OBJECT
    Q_INTERFACES(brel::RecordWindow)
public:
    /// table: the register table the window writes (e.g. "TbRental").
    TManageChildFm(const QString &table, QWidget *parent = nullptr);
    ~TManageChildFm() override;

    DataSet *navigatorDataSet() const override { return m_query; }
    /// Narrows the main window's add, edit and delete commands for the
    /// current row, makes the boxes read-only when the row may not be
    /// modified, enables the print button and the state commands, and masks
    /// the contact boxes. Changes nothing when the window has no rights group
    /// but the picture button's count.
    void RefreshRecordRights() override;

    /// One check before a row is saved: the field's value is checked under
    /// the caption; on failure the focus goes to box.
    struct RecordCheck {
        FieldCheck::Kind kind;
        QString field;
        QString caption;
        QWidget *box = nullptr;
    };

    /// Boxes enabled only in some states of the row (ZTW codes).
    struct Section {
        QList<QWidget *> boxes;
        QList<ListingState> enabledIn; ///< empty = always disabled
    };

    /// Whether the user may modify the current row (or the row is being
    /// inserted), as the rights hook last found.
    bool rowEditable() const { return m_rowEditable; }
    /// The rate in percent the commissions are computed with.
    Money CommissionRate;
    /// Commission for a typed agreed price at CommissionRate, in cents (half to even).
    Money commissionFor(Money amount) const;
    /// The print button's menu: the main window's sheets of this register.
    QMenu *pmPrint = nullptr;
    QStringList printCommands() const override { return m_printCommands; }
    void setPrintActions(const QList<QAction *> &actions) override;

    /// How the state text shows a code the program does not know.
    enum class UnknownState { AsOpen, Blank };
    /// Every row of TbRental or TbSale with its state text ZTW_TXT
    /// (listingStateText of the register).
    static Sql stateTextSql(const QString &table, UnknownState unknown = UnknownState::AsOpen);
    /// The row's state; an empty code, or a table without states, counts as
    /// Open; nullopt for a code the program does not know.
    std::optional<ListingState> rowState() const;
    /// The box bound to field, or nullptr.
    QWidget *boxOf(const QString &field) const { return m_boxes.value(field); }

protected:
    /// Binds every data-aware box below root that carries a "dataField"
    /// property to the window's data set. A box may carry "displayFormat"
    /// (money pattern) too.
    void bindBoxes(QWidget *root);
    /// Offers the texts of sql (one column TXT) in box.
    void fillPickBox(DbPickBox *box, const Sql &sql);
    /// Fills every bound pick box of a column with a lookup list.
    void fillPickBoxes();
    /// The register's checks before a row is saved (saveChecks), each
    /// taking the focus to its field's box when it fails.
    void useSaveChecks();
    void setSections(const QList<Section> &sections) { m_sections = sections; }
    /// Commands usable on a row on offer and on a let, sold or voided row.
    void setStateCommands(const QList<QWidget *> &onOffer, const QList<QWidget *> &onClosed);
    /// Boxes shown as "*" characters to a user who may not see the contacts.
    void setMaskedBoxes(const QList<QWidget *> &boxes) { m_masked = boxes; }
    /// The print button, enabled when the user may print the current row,
    /// drops down the main window's commands of these sheets.
    void setPrintButton(QPushButton *button, const QStringList &commands);
    /// 导入数据, enabled for a user with the add right of the window's
    /// group while no row is being edited: rows of a spreadsheet are
    /// checked and stored as new rows of the register.
    void setImportButton(QPushButton *button);
    /// The commission field follows every valid change of the price box
    /// (checked under its field's caption); an invalid text shows its
    /// message only.
    void setAgreedPrice(DbEdit *priceBox, const QString &commissionField);
    /// Opens the window's query and binds it for the record buttons.
    void openRecords(const Sql &sql);
    /// Sizes the window to the form in pnDesktop: as wide as the form likes
    /// within mostWidth (what a 1024-pixel screen leaves beside the side
    /// bar; the boxes give up width before the form is cut), never below
    /// leastWidth and leastHeight nor the form's least width.
    void sizeToForm(int leastWidth, int mostWidth, int leastHeight);

    /// The parts of a house register's form (rent or sale) that differ.
    struct HouseForm {
        int feeId = 0; ///< the TbFee row of the commission rate
        QLabel *rateLabel = nullptr;
        QPushButton *picture = nullptr;
        QPushButton *print = nullptr;
        QStringList sheets; ///< the print button's sheet commands
        DbEdit *agreedPrice = nullptr;
        QList<Section> sections;
        QPushButton *deal = nullptr;    ///< records the deal, on a row on offer
        QPushButton *voidRow = nullptr; ///< 房屋作废, on a row on offer
        QPushButton *onOffer = nullptr; ///< puts a let, sold or voided house on offer again
    };

    /// What the house registers (rent and sale) share, on a form set up in
    /// pnDesktop whose boxes carry the common field names: the window sized
    /// to the form, the boxes bound, the commission rate of TbFee row feeId
    /// read once and shown in rateLabel, the five lookup lists filled, the
    /// address, certificate, telephone and identity boxes masked, the
    /// multi-choice popups attached, the print button dropping down the
    /// sheet commands and the picture button browsing the floor plans (its
    /// caption counts them); the checks in order (receipt number present
    /// and unique, asking price, contact, agreed price, commission YJJE),
    /// the sections, the state commands with 房屋作废 on voidRow, the
    /// commission following the agreed price, and every row of the table
    /// opened with its state text. The window connects deal and onOffer.
    void setUpHouseForm(const HouseForm &form);
    /// A check of field under its caption in the register, its box taking the focus.
    RecordCheck check(FieldCheck::Kind kind, const QString &field) const;
    /// The deal is recorded: dateField and the handling date today, the
    /// clerk as handler, the row closed with its sections switched,
    /// and the log line action with the receipt number. Not saved.
    void stampDeal(const QString &dateField, const QString &action);

    /// The window's own defaults of a new row, after the common ones.
    virtual void initNewRecord() {}
    /// Runs the checks in order: the first that fails shows its message,
    /// takes the focus to its box and returns false.
    bool runChecks();
    Outcome runCheck(const RecordCheck &check) const;
    /// Enables the sections of a state.
    void applySections(ListingState state);
    /// Stores state in the row's ZTW.
    void setRowState(ListingState state);

    /// 房屋作废: after the question, the row is voided and saved at once; the
    /// log line is written only when the save went through.
    void voidRecord();
    /// Puts the row into edit state unless it is already editing.
    void ensureEditing();
    /// "收件号：" + the current receipt number.
    QString receiptDetails() const;
    /// 看房型图: with the main window's edit command enabled the row's picture
    /// list (FXT) is edited in the browser and the row saved at once (the
    /// checks apply; a failed check leaves the new list pending); otherwise
    /// the pictures are only shown.
    void browseFloorPlans();

    void showEvent(QShowEvent *event) override;
    /// A new row not yet saved is discarded; an edited row is saved, and
    /// the window stays open when that fails.
    void closeEvent(QCloseEvent *event) override;

    DataSet *m_query = nullptr;
    DataSource *m_source = nullptr;

private:
    void onNewRecord();
    void onBeforePost(DataSet::PostVeto *veto);
    void onDataChanged(int field);
    void onAgreedPriceText(const QString &text);
    void importRows();
    void setMasked(bool masked);
    void narrow(const char *command, bool allowed);

    QString m_table;
    QList<RecordCheck> m_checks;
    QList<Section> m_sections;
    QList<QWidget *> m_onOffer;
    QList<QWidget *> m_onClosed;
    QList<QWidget *> m_masked;
    QPointer<QWidget> m_print;
    QStringList m_printCommands;
    QPointer<QPushButton> m_picture;
    QPointer<QPushButton> m_import;
    QHash<QString, QWidget *> m_boxes;
    QPointer<DbEdit> m_priceBox;
    QString m_priceCaption;
    QString m_commissionField;
    bool m_rowEditable = false;
    qint64 m_shownTag = 0;
};

} // namespace brel
