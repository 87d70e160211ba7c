#include "listings/SaleManageForm.h"

#include "ui_SaleManageForm.h"

#include "base/Messages.h"
#include "datastore/Globalvar.h"
#include "datastore/OperationLog.h"

namespace brel {

TSaleManageFm::TSaleManageFm(QWidget *parent)
    : TManageChildFm(QStringLiteral("TbSale"), parent), m_ui(std::make_unique<Ui::TSaleManageFm>())
{
    setWindowTitle(tr("房屋出售管理"));
    setHint(tr("房屋出售"));
    m_ui->setupUi(pnDesktop);
    // The property type and years of use stay usable in every state.
    setUpHouseForm(
        {.feeId = 2,
         .rateLabel = m_ui->lbRate,
         .picture = m_ui->btnPicture,
         .print = m_ui->btnPrint,
         .sheets = {QStringLiteral("atSaleRelease"), QStringLiteral("atSaleReturn"), QStringLiteral("atSaleSave")},
         .agreedPrice = m_ui->edGMJG,
         .sections =
             {
                 {{m_ui->edLRR, m_ui->edLRRQ, m_ui->edSLR, m_ui->edSLRQ}, {}},
                 {{m_ui->edGMRXM, m_ui->edGMRLXDH, m_ui->edGMRSFZH, m_ui->edGMJG, m_ui->edGMRQ, m_ui->edHTH,
                   m_ui->edGMFBZ, m_ui->edYJJE},
                  {ListingState::Closed}},
             },
         .deal = m_ui->btnSale,
         .voidRow = m_ui->btnCancel,
         .onOffer = m_ui->btnReSale});
    connect(m_ui->btnSale, &QPushButton::clicked, this, &TSaleManageFm::sell);
    connect(m_ui->btnReSale, &QPushButton::clicked, this, &TSaleManageFm::undoDeal);
}

TSaleManageFm::~TSaleManageFm() = default;

RecordActivities TSaleManageFm::logActivities() const
{
    return {tr("新增销售单"), tr("修改销售单"), tr("删除销售单")};
}

void TSaleManageFm::sell()
{
    ensureEditing();
    // The price is copied as it stands: an empty asking price leaves the
    // purchase price empty, which the check before saving then names.
    m_query->setValue(QStringLiteral("GMJG"), m_query->value(QStringLiteral("SJ")));
    // In the price's unit (万元), as the price was entered; an empty price counts as 0.
    m_query->setValue(QStringLiteral("YJJE"),
                      QVariant::fromValue(commission(m_query->asMoney(QStringLiteral("GMJG")), CommissionRate)));
    stampDeal(QStringLiteral("GMRQ"), tr("房屋出售"));
}

void TSaleManageFm::undoDeal()
{
    if (!Messages::askYesNo(tr("您真的要取消当前已经出售或者作废的房屋信息吗？"), Messages::Icon::Information))
        return;
    ensureEditing();
    for (const char *field : {"GMRXM", "GMRLXDH", "GMRSFZH", "GMRQ", "HTH", "GMFBZ", "SLR", "SLRQ"})
        m_query->setValue(QString::fromLatin1(field), QVariant());
    m_query->setValue(QStringLiteral("GMJG"), QVariant::fromValue(Money()));
    m_query->setValue(QStringLiteral("YJJE"), QVariant::fromValue(Money()));
    setRowState(ListingState::Open);
    // A failed check keeps the row in edit state, the buyer data already gone, and writes no log line.
    if (!m_query->post())
        return;
    WriteLog(tr("取消操作"), receiptDetails());
}

} // namespace brel
