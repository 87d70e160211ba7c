/*
 * Runs the rental form on the shared house-form base: the constructor hands widgets, print sheets
 * and sections to setUpHouseForm and wires the two deal buttons. rentOut fills the deal fields on
 * the current row without saving. rentAgain snapshots the landlord fields into RentAgainBuffer and
 * then appends a row; initNewRecord copies the snapshot into that row and empties the buffer.
 */
#include "listings/RentalManageForm.h"

#include "ui_RentalManageForm.h"

#include "base/Messages.h"
#include "datastore/Globalvar.h"
#include "datastore/OperationLog.h"

namespace brel {

namespace {
/// Fields 0 to this one (ID … LRRQ) describe the house and its landlord;
/// 再次出租 carries them over to the new row.
constexpr int LastLandlordField = 28;
} // namespace

TRentalManageFm::TRentalManageFm(QWidget *parent)
    : TManageChildFm(QStringLiteral("TbRental"), parent), m_ui(std::make_unique<Ui::TRentalManageFm>())
{
    setWindowTitle(tr("房屋出租管理"));
    setHint(tr("房屋出租"));
    m_ui->setupUi(pnDesktop);
    // let is the Closed state a rented row takes, and voided is the Voided state; the section
    // table below lists them by these short names.
    const ListingState let = ListingState::Closed, voided = ListingState::Voided;
    setUpHouseForm({.feeId = 3,
                    .rateLabel = m_ui->lbRate,
                    .picture = m_ui->btnPicture,
                    .print = m_ui->btnPrint,
                    .sheets = {QStringLiteral("atRentalRelease"), QStringLiteral("atRentalReturn"),
                               QStringLiteral("atRentalSave")},
                    .agreedPrice = m_ui->edCZJG,
                    .sections =
                        {
                            {{m_ui->edLRR, m_ui->edLRRQ, m_ui->edSLR, m_ui->edSLRQ}, {}},
                            {{m_ui->edCZRXM, m_ui->edCZRLXDH, m_ui->edCZRSFZH, m_ui->edCZJG, m_ui->edCZRQ,
                              m_ui->edCZJZRQ, m_ui->edCZFBZ2, m_ui->edYJJE, m_ui->edHTH},
                             {let}},
                            {{m_ui->edGZBJRQ, m_ui->edGZBJBZ}, {let, voided}},
                        },
                    .deal = m_ui->btnRental,
                    .voidRow = m_ui->btnCancel,
                    .onOffer = m_ui->btnReRental});
    connect(m_ui->btnRental, &QPushButton::clicked, this, &TRentalManageFm::rentOut);
    connect(m_ui->btnReRental, &QPushButton::clicked, this, &TRentalManageFm::rentAgain);
}

TRentalManageFm::~TRentalManageFm() = default;

RecordActivities TRentalManageFm::logActivities() const
{
    return {tr("新增出租单"), tr("修改出租单"), tr("删除出租单")};
}

void TRentalManageFm::initNewRecord()
{
    if (RentAgainBuffer.isEmpty())
        return;
    // The house and its landlord as they were, entering clerk and branch included.
    for (int field = 2; field <= LastLandlordField && field < RentAgainBuffer.size(); ++field)
        m_query->setValue(field, RentAgainBuffer.at(field));
    // The alarm tracking mark is reset on the new row, as the question in rentAgain announces.
    m_query->setValue(QStringLiteral("GZBJBZ"), false);
    // Emptied at once, so a later ordinary new record gets no landlord data.
    RentAgainBuffer.clear();
}

void TRentalManageFm::rentOut()
{
    ensureEditing();
    // The rent is read once and used for both the agreed rent and the commission, so the two
    // always follow the same value.
    const Money rent = m_query->asMoney(QStringLiteral("ZJ"));
    m_query->setValue(QStringLiteral("CZJG"), QVariant::fromValue(rent));
    m_query->setValue(QStringLiteral("YJJE"), QVariant::fromValue(commissionFor(rent)));
    stampDeal(QStringLiteral("CZRQ"), tr("房屋出租"));
}

void TRentalManageFm::rentAgain()
{
    if (!Messages::askYesNo(tr("您真的要再次出租当前房屋吗？\r\r再次出租将取消此房屋设置的“报警跟踪标记”。"),
                            Messages::Icon::Information))
        return;
    RentAgainBuffer.clear();
    // Filled before append, because initNewRecord reads it while the new row takes its defaults.
    for (int field = 0; field <= LastLandlordField; ++field)
        RentAgainBuffer << m_query->value(field);
    if (!m_query->append()) {
        // The row being edited could not be saved: no new row, nothing carried over.
        RentAgainBuffer.clear();
        return;
    }
    WriteLog(tr("再次出租"), receiptDetails());
}

} // namespace brel
