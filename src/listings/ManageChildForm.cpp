/*
 * Drives one register row shown as a form. TManageChildFm owns a DataSet and a DataSource, binds
 * each data-aware box that has a dataField property to them, and answers the set's newRecord,
 * beforePost and dataChanged signals by filling defaults, running the named checks and rewriting
 * DGDZ from FWDZ. RefreshRecordRights reads the current row's SSFD and LRR to decide which
 * commands, editors, state commands and print button are usable, and whether the contact boxes are
 * masked. setUpHouseForm fixes the order of setup and opens the query last, after the boxes,
 * checks and sections it uses are set. DbMaskPickBox puts its star mask over a pick box after the
 * base has shown the value.
 */
#include "listings/ManageChildForm.h"

#include "base/Messages.h"
#include "datastore/Captions.h"
#include "datastore/DataModule.h"
#include "datastore/FieldValue.h"
#include "datastore/Globalvar.h"
#include "datastore/OperationLog.h"
#include "datastore/Replica.h"
#include "datastore/Rights.h"
#include "datastore/Schema.h"
#include "listings/ImportForm.h"
#include "listings/PicBrowserForm.h"
#include "listings/PopupDlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

namespace brel {

namespace {
// Column names used by several methods: ZTW holds the row's state code, SJH the receipt number,
// and DGDZ is rewritten from FWDZ in onDataChanged.
const QString FieldSJH = QStringLiteral("SJH");
const QString FieldZTW = QStringLiteral("ZTW");
const QString FieldFWDZ = QStringLiteral("FWDZ");
const QString FieldDGDZ = QStringLiteral("DGDZ");

/// A label's text as a message names its box: no mnemonic, no colon.
QString captionOf(QString text)
{
    // Removes every ampersand, so "&Name:" becomes "Name:" before the colons are stripped.
    text.remove(QLatin1Char('&'));
    // Only the last character is tested, before trimming. So "Name::" gives "Name", but "Name: "
    // keeps its colon and becomes "Name:".
    while (text.endsWith(QChar(0xFF1A)) || text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}
} // namespace

// ---------------------------------------------------------- DbMaskPickBox

DbMaskPickBox::DbMaskPickBox(QWidget *parent) : DbPickBox(parent)
{
    // Connected after the base's own handlers: the stars replace the value
    // the base has just shown, and the box stays closed while masked.
    connect(&m_link, &FieldLink::reload, this, &DbMaskPickBox::applyMask);
    // The mask is also reapplied after each writability change, so the read-only look and the
    // disabled list stay in place while masked.
    connect(&m_link, &FieldLink::writableChanged, this, &DbMaskPickBox::applyMask);
}

void DbMaskPickBox::setMasked(bool masked)
{
    // Repeated calls with the same value do nothing, so each rights refresh does not redraw the
    // box.
    if (masked == m_masked)
        return;
    m_masked = masked;
    // updateWritable and showValue restore the base's look and real value, which is what unmasking
    // needs. applyMask then covers them again only while masked.
    updateWritable();
    showValue();
    applyMask();
}

void DbMaskPickBox::applyMask()
{
    if (!m_masked)
        return;
    m_showing = true;
    // The number of stars comes from characterCount of the text the box would show, so the mask
    // reveals that length and nothing else.
    const int length = characterCount(editText(m_link.value()));
    // Clearing the index first stops a selected list item from replacing the stars.
    setCurrentIndex(-1);
    setEditText(QString(length, QLatin1Char('*')));
    lineEdit()->setReadOnly(true);
    showReadOnlyLook(this, true);
    view()->setEnabled(false);
    m_showing = false;
}

// --------------------------------------------------------- TManageChildFm

TManageChildFm::TManageChildFm(const QString &table, QWidget *parent) : TDesktopChildFm(parent), m_table(table)
{
    m_query = new DataSet(dataModule()->DbBase, this);
    // Example: for the table "TbRental" the object is named "QRental", because the first two
    // characters are dropped.
    m_query->setObjectName(QStringLiteral("Q") + table.mid(2));
    m_query->setBaseTable(table);
    m_source = new DataSource(this);
    m_source->setDataSet(m_query);
    // Connected before any query is opened, so the first row and every new row already get the
    // handlers.
    connect(m_query, &DataSet::newRecord, this, &TManageChildFm::onNewRecord);
    connect(m_query, &DataSet::beforePost, this, &TManageChildFm::onBeforePost);
    connect(m_query, &DataSet::dataChanged, this, &TManageChildFm::onDataChanged);
}

TManageChildFm::~TManageChildFm() = default;

void TManageChildFm::bindBoxes(QWidget *root)
{
    // Captions are keyed by the widget each label is a buddy of. A widget without a buddy label
    // gets an empty caption.
    QHash<QWidget *, QString> captions;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->buddy())
            captions.insert(label->buddy(), captionOf(label->text()));
    }
    for (QWidget *w : root->findChildren<QWidget *>()) {
        auto *box = dynamic_cast<DataAware *>(w);
        const QString field = w->property("dataField").toString();
        // Widgets that are not DataAware, or that have no dataField, are left unbound.
        if (!box || field.isEmpty())
            continue;
        box->setDataSource(m_source);
        box->setDataField(field);
        // If two boxes share a field, both are bound, but boxOf returns the one found last.
        m_boxes.insert(field, w);
        QString caption = captions.value(w);
        // A check box with no buddy label is named by its own text.
        if (auto *check = qobject_cast<QAbstractButton *>(w); check && caption.isEmpty())
            caption = captionOf(check->text());
        box->fieldLink()->setDisplayLabel(caption);
        const QString format = w->property("displayFormat").toString();
        if (auto *edit = qobject_cast<DbEdit *>(w); edit && !format.isEmpty())
            edit->setDisplayFormat(format);
        // Numeric and calculator boxes share the same key filter.
        if (auto *numeric = qobject_cast<DbNumericEdit *>(w))
            numeric->setKeyFilter(&NumericKeyFilter);
        if (auto *calc = qobject_cast<DbCalcEdit *>(w))
            calc->setKeyFilter(&NumericKeyFilter);
    }
}

void TManageChildFm::fillPickBox(DbPickBox *box, const Sql &sql)
{
    QStringList items;
    dataModule()->FillPickList(items, sql);
    box->setItems(items);
}

void TManageChildFm::setStateCommands(const QList<QWidget *> &onOffer, const QList<QWidget *> &onClosed)
{
    m_onOffer = onOffer;
    m_onClosed = onClosed;
    // Usable only once the rights hook found the row editable.
    for (QWidget *c : onOffer + onClosed)
        c->setEnabled(false);
}

void TManageChildFm::setAgreedPrice(DbEdit *priceBox, const QString &commissionField)
{
    m_priceBox = priceBox;
    // The caption comes from the table's columns, not from the label, and CheckMoney uses it in
    // its message.
    m_priceCaption = columnCaption(m_table, priceBox->property("dataField").toString());
    m_commissionField = commissionField;
    // Typing only: the deal commands set the price and the commission themselves,
    // and an empty asking price copied by them is no mistake of the user's.
    connect(priceBox, &QLineEdit::textEdited, this, &TManageChildFm::onAgreedPriceText);
}

void TManageChildFm::openRecords(const Sql &sql)
{
    dataModule()->OpenQuery(m_query, sql);
}

Money TManageChildFm::commissionFor(Money amount) const
{
    return commission(amount, CommissionRate, 2);
}

Sql TManageChildFm::stateTextSql(const QString &table, UnknownState unknown)
{
    // A table that is not a known register falls back to the rental texts.
    const OfferRegister offers = offerRegisterOf(table).value_or(OfferRegister::Rental);
    QVariantList values;
    // The SQL has three WHEN pairs and an ELSE, so the seven placeholders line up only while
    // ListingStates yields three states. The value appended last is the ELSE text.
    for (ListingState state : ListingStates)
        values << listingStateCode(state) << listingStateText(state, offers);
    // The ELSE text also covers a NULL ZTW, because a CASE on NULL matches no WHEN.
    values << (unknown == UnknownState::AsOpen ? listingStateText(ListingState::Open, offers) : QStringLiteral(""));
    return Sql(QStringLiteral("SELECT A.*, CASE A.ZTW WHEN ? THEN ? WHEN ? THEN ? WHEN ? THEN ? ELSE ? END AS ZTW_TXT "
                              "FROM %1 AS A")
                   .arg(table),
               values);
}

void TManageChildFm::fillPickBoxes()
{
    // Only columns whose box is a DbPickBox are filled. Missing or other boxes are skipped.
    for (const QString &field : Schema::pickListColumns())
        if (auto *box = qobject_cast<DbPickBox *>(boxOf(field)))
            fillPickBox(box, Schema::pickListSql(field));
}

void TManageChildFm::sizeToForm(int leastWidth, int mostWidth, int leastHeight)
{
    const QSize wanted = pnDesktop->layout()->sizeHint();
    const QSize least = pnDesktop->layout()->minimumSize();
    // Example: least 700, most 860, layout minimum 650, hint 900 gives max(700, 650, min(900,
    // 860)) = 860. A hint of 600 gives 700. Height is the larger of 450 and the hint height.
    setDesktopSize(std::max({leastWidth, least.width(), std::min(wanted.width(), mostWidth)}),
                   std::max(leastHeight, wanted.height()));
}

void TManageChildFm::setUpHouseForm(const HouseForm &form)
{
    sizeToForm(700, 860, 450);

    // Read once: a rate changed while the window is open counts from its next opening.
    CommissionRate = GetFeeRate(form.feeId);
    form.rateLabel->setText(tr("当前佣金比例为") + CommissionRate.format(QStringLiteral("%0.2f")) + QLatin1Char('%'));

    // Must come before the boxOf calls below, because boxOf only finds boxes that bindBoxes
    // recorded.
    bindBoxes(pnDesktop);
    fillPickBoxes();
    // A field with no bound box gives nullptr here. setMasked skips it, because qobject_cast of
    // nullptr yields nullptr.
    setMaskedBoxes({boxOf(QStringLiteral("FWDZ")), boxOf(QStringLiteral("CQZH")), boxOf(QStringLiteral("LXRDH1")),
                    boxOf(QStringLiteral("LXRSFZH"))});
    attachMultiChoice(qobject_cast<DbPopupEdit *>(boxOf(QStringLiteral("ZWHJ"))), ChoiceKind::Surroundings);
    attachMultiChoice(qobject_cast<DbPopupEdit *>(boxOf(QStringLiteral("FWSS"))), ChoiceKind::Facilities);
    setFirstControl(boxOf(QStringLiteral("SJH")));

    setPrintButton(form.print, form.sheets);
    setImportButton(pnDesktop->findChild<QPushButton *>(QStringLiteral("btnImport")));
    m_picture = form.picture;
    connect(form.picture, &QPushButton::clicked, this, &TManageChildFm::browseFloorPlans);

    const QString commission = QStringLiteral("YJJE");
    // The checks are built from saveChecks of this table; they run in that order and stop at the
    // first failure.
    useSaveChecks();
    setSections(form.sections);
    setStateCommands({form.deal, form.voidRow}, {form.onOffer});
    setAgreedPrice(form.agreedPrice, commission);
    connect(form.voidRow, &QPushButton::clicked, this, &TManageChildFm::voidRecord);

    // Opened last: the row's first dataChanged already finds the sections and checks in place.
    openRecords(stateTextSql(m_table));
}

void TManageChildFm::setPrintButton(QPushButton *button, const QStringList &commands)
{
    m_print = button;
    m_printCommands = commands;
    // The menu is owned by the window. setPrintActions fills it later.
    pmPrint = new QMenu(this);
    pmPrint->setObjectName(QStringLiteral("pmPrint"));
    button->setMenu(pmPrint);
}

void TManageChildFm::setImportButton(QPushButton *button)
{
    m_import = button;
    // Disabled until the rights hook finds the add right.
    button->setEnabled(false);
    connect(button, &QPushButton::clicked, this, &TManageChildFm::importRows);
}

void TManageChildFm::importRows()
{
    // Nothing happens while a row is being edited, so a refresh cannot drop typed values.
    if (!m_query || m_query->isEditing())
        return;
    // The query is refreshed only when at least one row was stored.
    if (TImportFm::run(*dataModule()->DbBase, m_table, this) > 0)
        m_query->refresh();
}

void TManageChildFm::setPrintActions(const QList<QAction *> &actions)
{
    // Cleared first, so repeated calls replace the actions instead of adding to them.
    pmPrint->clear();
    pmPrint->addActions(actions);
}

TManageChildFm::RecordCheck TManageChildFm::check(FieldCheck::Kind kind, const QString &field) const
{
    // box is nullptr for a field with no bound box; runChecks then shows the message without
    // moving the focus.
    return {kind, field, columnCaption(m_table, field), boxOf(field)};
}

void TManageChildFm::useSaveChecks()
{
    // Cleared first, so a second call does not run each check twice.
    m_checks.clear();
    for (const FieldCheck &rule : saveChecks(m_table))
        m_checks.append(check(rule.kind, rule.field));
}

void TManageChildFm::stampDeal(const QString &dateField, const QString &action)
{
    // One date is used for both fields, so they agree even when the call spans midnight.
    const QDate today = QDate::currentDate();
    m_query->setValue(dateField, today);
    m_query->setValue(QStringLiteral("SLR"), CurrentUser.YHXM);
    m_query->setValue(QStringLiteral("SLRQ"), today);
    // The state and sections change at once, without waiting for dataChanged. Nothing is posted
    // here.
    setRowState(ListingState::Closed);
    applySections(ListingState::Closed);
    WriteLog(action, receiptDetails());
}

std::optional<ListingState> TManageChildFm::rowState() const
{
    // Request rows have no state: they count as rows on offer.
    if (m_query->fieldIndex(FieldZTW) < 0)
        return ListingState::Open;
    return listingStateOf(m_query->asText(FieldZTW));
}

void TManageChildFm::setRowState(ListingState state)
{
    m_query->setValue(FieldZTW, listingStateCode(state));
}

QString TManageChildFm::receiptDetails() const
{
    return receiptLogDetails(m_query->asText(FieldSJH));
}

void TManageChildFm::ensureEditing()
{
    if (!m_query->isEditing())
        m_query->edit();
}

namespace {

/// The automatic receipt number of a new row; once the file has met the
/// other branches, one no other branch offers.
QString offeredReceiptNo(const QString &table)
{
    try {
        // A failure to read the number is logged and replaced by the fallback below, so creating a
        // row never fails here.
        return nextReceiptNo(*dataModule()->DbBase, table);
    } catch (const EngineError &e) {
        logDroppedError(QCoreApplication::translate("TManageChildFm", "收件号读取失败，按最大编号计算"), e);
        // The id is widened before adding one. Example: a maximum id of 41 formats receipt number
        // 42.
        return FormatReceiptNo(qint64(dataModule()->GetMaxId(table)) + 1);
    }
}

} // namespace

void TManageChildFm::onNewRecord()
{
    if (SysOptions.ZDSJH)
        m_query->setValue(FieldSJH, offeredReceiptNo(m_table));
    m_query->setValue(QStringLiteral("LRR"), CurrentUser.YHXM);
    m_query->setValue(QStringLiteral("LRRQ"), QDate::currentDate());
    m_query->setValue(QStringLiteral("SSFD"), CurrentUser.SSFD);
    // Register defaults come after the common values, so a default for the same field overrides
    // them.
    const QVariantHash defaults = newRowDefaults(m_table);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_query->setValue(it.key(), it.value());
    // The window's own hook runs last, so its values win over all of the above.
    initNewRecord();
}

bool TManageChildFm::runChecks()
{
    for (const RecordCheck &check : m_checks) {
        // Stops at the first failure, so at most one message is shown per save.
        if (!Messages::check(runCheck(check))) {
            if (check.box)
                check.box->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

Outcome TManageChildFm::runCheck(const RecordCheck &check) const
{
    const QString text = m_query->asText(check.field);
    if (check.kind == FieldCheck::ReceiptUnique)
        return ReceiptNoExists(m_query->state() == DataSet::State::Insert ? 0 : m_query->currentId(), text, m_table);
    return checkText(check.kind, check.caption, text);
}

void TManageChildFm::onBeforePost(DataSet::PostVeto *veto)
{
    // Abandoning the post leaves the row in its edit or insert state with the typed values.
    if (!runChecks())
        veto->abandon = true;
}

void TManageChildFm::onDataChanged(int field)
{
    // A negative field means the whole row changed. The sections follow its state, and an unknown
    // code leaves them as they were.
    if (field < 0) {
        if (const std::optional<ListingState> state = rowState())
            applySections(*state);
        return;
    }
    // The approximate address follows every change of the address; it can
    // still be edited by hand afterwards.
    if (m_query->isEditing() && field == m_query->fieldIndex(FieldFWDZ) && m_query->fieldIndex(FieldDGDZ) >= 0)
        m_query->setValue(FieldDGDZ, MakeRoughAddress(m_query->asText(FieldFWDZ)));
}

void TManageChildFm::onAgreedPriceText(const QString &text)
{
    if (!m_query->isEditing() || !m_priceBox || m_priceBox->isMasked())
        return;
    // An invalid text shows its message and leaves the commission unchanged.
    if (!Messages::check(CheckMoney(m_priceCaption, text)))
        return;
    // Safe to dereference here, because the parse succeeded in CheckMoney just above.
    m_query->setValue(m_commissionField, QVariant::fromValue(commissionFor(*Money::parse(text))));
}

void TManageChildFm::applySections(ListingState state)
{
    for (const Section &section : std::as_const(m_sections)) {
        for (QWidget *box : section.boxes)
            box->setEnabled(section.enabledIn.contains(state));
    }
}

void TManageChildFm::narrow(const char *command, bool allowed)
{
    // Only refusals are reported. An allowed command is left as the main window has it.
    if (!allowed)
        emit commandRefused(QString::fromLatin1(command));
}

void TManageChildFm::RefreshRecordRights()
{
    TDesktopChildFm::RefreshRecordRights();
    // The picture count is refreshed even when there is no rights group.
    if (m_picture && m_query)
        m_picture->setText(tr("看房型图(%1)").arg(CountPictures(m_query->asText(QStringLiteral("FXT")))));
    const int g = RightsGroupIndex;
    if (m_import)
        m_import->setEnabled(g != 0 && m_query && !m_query->isEditing() && canAddRecord(g));
    if (g == 0 || !m_query)
        return;
    const bool inserting = m_query->state() == DataSet::State::Insert;
    // A row being inserted counts as present even while the stored set is empty.
    const bool hasRow = m_query->isActive() && (inserting || !m_query->isEmpty());
    const QString branch = hasRow ? m_query->asText(QStringLiteral("SSFD")) : QString();
    const QString enteredBy = hasRow ? m_query->asText(QStringLiteral("LRR")) : QString();

    narrow("btnAdd", canAddRecord(g));
    const bool edit = hasRow && CanEditRecord(g, branch, enteredBy);
    narrow("btnEdit", edit);
    // A row being inserted is always editable. Any other row is editable only with the edit right.
    m_rowEditable = inserting || edit;

    auto enable = [](const QList<QWidget *> &commands, bool on) {
        for (QWidget *c : commands)
            c->setEnabled(on);
    };
    if (!edit) {
        enable(m_onOffer, false);
        enable(m_onClosed, false);
    } else if (const std::optional<ListingState> state = rowState()) {
        enable(m_onOffer, *state == ListingState::Open);
        enable(m_onClosed, *state != ListingState::Open);
    }

    setEditorsEditable(m_rowEditable);
    // The base leaves the commission calculator to its enabling, but a
    // commission is part of the row: it may be changed only where the rest
    // of the row may.
    for (DbCalcEdit *calc : pnDesktop->findChildren<DbCalcEdit *>())
        calc->setDataReadOnly(!m_rowEditable);
    narrow("btnDel", hasRow && CanDeleteRecord(g, branch, enteredBy));
    if (m_print)
        m_print->setEnabled(hasRow && CanPrintRecord(g, branch, enteredBy));
    // Masking never applies to a row being inserted or to the user with Id 1.
    setMasked(hasRow && !inserting && CurrentUser.Id != 1 && !CanSeeContacts(g, branch, enteredBy));
}

void TManageChildFm::setMasked(bool masked)
{
    // Boxes that are neither a DbEdit nor a DbMaskPickBox, including nullptr entries, are skipped.
    for (QWidget *box : std::as_const(m_masked)) {
        if (auto *edit = qobject_cast<DbEdit *>(box))
            edit->setMasked(masked);
        else if (auto *pick = qobject_cast<DbMaskPickBox *>(box))
            pick->setMasked(masked);
    }
}

void TManageChildFm::voidRecord()
{
    if (!Messages::askYesNo(tr("您真的要作废当前房屋信息吗？"), Messages::Icon::Information))
        return;
    ensureEditing();
    setRowState(ListingState::Voided);
    // A failed check keeps the row in edit state and writes no log line.
    if (!m_query->post())
        return;
    WriteLog(tr("房屋作废"), receiptDetails());
}

void TManageChildFm::showEvent(QShowEvent *event)
{
    TDesktopChildFm::showEvent(event);
    // The main window hands over the row to show as the Tag; a row that is
    // gone leaves the first row current.
    if (Tag != 0 && Tag != m_shownTag && m_query->isActive()) {
        m_shownTag = Tag;
        if (!m_query->locate(Tag))
            m_query->first();
    }
}

void TManageChildFm::closeEvent(QCloseEvent *event)
{
    if (m_query->state() == DataSet::State::Insert) {
        // A new row is discarded without running its checks.
        m_query->cancel();
    } else if (m_query->state() == DataSet::State::Edit) {
        bool posted = false;
        try {
            posted = m_query->post();
        } catch (const EngineError &error) {
            // The row another user changed meanwhile stays as typed, and so
            // does the window: nothing typed is lost by closing.
            Messages::error(error.message());
        }
        // A vetoed or failed post keeps the window open: the event is ignored.
        if (!posted) {
            event->ignore();
            return;
        }
    }
    TDesktopChildFm::closeEvent(event);
}

void TManageChildFm::browseFloorPlans()
{
    // Nothing happens without a row: an inactive set, or a stored row with id 0 that is not being
    // edited.
    if (!m_query || !m_query->isActive() || (!m_query->isEditing() && m_query->currentId() == 0))
        return;
    // As the edit command stands: a row this user may modify.
    const bool editable = m_query->isEditing() || (m_query->canModify() && rowEditable());
    if (!editable) {
        BrowsePictures(false, m_query->asText(QStringLiteral("FXT")), this);
        return;
    }
    ensureEditing();
    const QString list = BrowsePictures(true, m_query->asText(QStringLiteral("FXT")), this);
    // Written only when the list changed, so an unchanged list leaves the field untouched.
    if (list != m_query->asText(QStringLiteral("FXT")))
        m_query->setValue(QStringLiteral("FXT"), list);
    // Saved at once; a failed check keeps the row editing with the new list.
    m_query->post();
    // Called again so the picture button's count and the rights reflect the new list.
    RefreshRecordRights();
}

} // namespace brel
