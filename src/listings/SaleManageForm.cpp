#include "listings/SaleManageForm.h"

#include "ui_SaleManageForm.h"

#include "base/Messages.h"
#include "datastore/Globalvar.h"
#include "datastore/OperationLog.h"

namespace brel {

TSaleManageFm::TSaleManageFm(QWidget *parent)
    : TManageChildFm(QStringLiteral("TbSale"), parent), ui(std::make_unique<Ui::TSaleManageFm>())
{
    setWindowTitle(tr("房屋出售管理"));
    setHint(tr("房屋出售"));
    ui->setupUi(pnDesktop);
    // The property type and years of use stay usable in every state.
    SetUpHouseForm(
        {.feeId = 2,
         .rateLabel = ui->lbRate,
         .picture = ui->btnPicture,
         .print = ui->btnPrint,
         .sheets = {QStringLiteral("atSaleRelease"), QStringLiteral("atSaleReturn"), QStringLiteral("atSaleSave")},
         .priceField = QStringLiteral("SJ"),
         .agreedPrice = ui->edGMJG,
         .sections =
             {
                 {{ui->edLRR, ui->edLRRQ, ui->edSLR, ui->edSLRQ}, {}},
                 {{ui->edGMRXM, ui->edGMRLXDH, ui->edGMRSFZH, ui->edGMJG, ui->edGMRQ, ui->edHTH, ui->edGMFBZ,
                   ui->edYJJE},
                  {ListingState::Closed}},
             },
         .deal = ui->btnSale,
         .voidRow = ui->btnCancel,
         .onOffer = ui->btnReSale});
    connect(ui->btnSale, &QPushButton::clicked, this, &TSaleManageFm::Sell);
    connect(ui->btnReSale, &QPushButton::clicked, this, &TSaleManageFm::UndoDeal);
}

TSaleManageFm::~TSaleManageFm() = default;

RecordActivities TSaleManageFm::LogActivities() const
{
    return {tr("新增销售单"), tr("修改销售单"), tr("删除销售单")};
}

void TSaleManageFm::InitNewRecord()
{
    m_query->setValue(QStringLiteral("JFRQ"), QDate::currentDate());
    m_query->setValue(QStringLiteral("GMJG"), QVariant::fromValue(Money()));
    m_query->setValue(QStringLiteral("YJJE"), QVariant::fromValue(Money()));
    SetRowState(ListingState::Open);
}

void TSaleManageFm::Sell()
{
    EnsureEditing();
    // The price is copied as it stands: an empty asking price leaves the
    // purchase price empty, which the check before saving then names.
    m_query->setValue(QStringLiteral("GMJG"), m_query->value(QStringLiteral("SJ")));
    // In the price's unit (万元), as the price was entered; an empty price counts as 0.
    m_query->setValue(QStringLiteral("YJJE"),
                      QVariant::fromValue(commission(m_query->asMoney(QStringLiteral("GMJG")), CommissionRate)));
    StampDeal(QStringLiteral("GMRQ"), tr("房屋出售"));
}

void TSaleManageFm::UndoDeal()
{
    if (!Messages::askYesNo(tr("您真的要取消当前已经出售或者作废的房屋信息吗？"), Messages::Icon::Information))
        return;
    EnsureEditing();
    for (const char *field : {"GMRXM", "GMRLXDH", "GMRSFZH", "GMRQ", "HTH", "GMFBZ", "SLR", "SLRQ"})
        m_query->setValue(QString::fromLatin1(field), QVariant());
    m_query->setValue(QStringLiteral("GMJG"), QVariant::fromValue(Money()));
    m_query->setValue(QStringLiteral("YJJE"), QVariant::fromValue(Money()));
    SetRowState(ListingState::Open);
    // A failed check keeps the row in edit state, the buyer data already gone, and writes no log line.
    if (!m_query->post())
        return;
    WriteLog(tr("取消操作"), ReceiptDetails());
}

} // namespace brel
