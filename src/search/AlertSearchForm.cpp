/*
 * Builds the rental alert search on top of the general search window. The date and receipt-number
 * filters are hidden and replaced by a from/to pair of date boxes. The window lists the rental
 * register, and its state range has only the closed-state item. BuildWhere checks both dates and
 * turns them into the alert condition for those days. runNow hands that condition to RunSearch,
 * ordered by GZBJRQ ascending, and the advanced search opens over this window. The period starts
 * as today through AlertDaysAhead days later.
 */
#include "search/AlertSearchForm.h"

#include "base/Messages.h"

#include "components/widgets/DataBoxes.h"
#include "components/widgets/DataGrid.h"
#include "datastore/Alerts.h"
#include "datastore/FieldValue.h"
#include "datastore/Globalvar.h"
#include "datastore/ListingState.h"
#include "search/AdvanceSearchForm.h"
#include "search/RegisterSearchForm.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace brel {

namespace {

// Called only after CheckDate has accepted the text, and keeps just the day, so a time of day in
// the text does not move the period.
QDate dayOf(const QString &text)
{
    return dateTimeValue(text).date();
}

} // namespace

TAlertSearchFm::TAlertSearchFm(QWidget *parent) : TSearchChildFm(parent)
{
    setObjectName(QStringLiteral("AlertSearchFm"));
    setWindowTitle(tr("房屋出租报警查询"));
    // The alerts are houses for rent: the rules of that group decide what
    // may be added, changed, deleted or printed from here and who reads the
    // full address, as in the rental search.
    setHint(tr("房屋出租"));

    // The period boxes take the place of the date and receipt-number filters.
    for (QWidget *w : std::initializer_list<QWidget *>{rbLRRQ, edLRRQ, rbSJH, edSJH}) {
        w->hide();
        w->setEnabled(false);
    }
    auto *period = new QWidget(rbLRRQ->parentWidget());
    period->setObjectName(QStringLiteral("pnPeriod"));
    auto *row = new QHBoxLayout(period);
    row->setContentsMargins(0, 0, 0, 0);
    lbFrom = new QLabel(tr("日期范围为 从"), period);
    edForm = new DbDateEdit(period);
    edForm->setObjectName(QStringLiteral("edForm"));
    edForm->setAccessibleName(tr("开始日期"));
    lbTo = new QLabel(tr("至"), period);
    edTo = new DbDateEdit(period);
    edTo->setObjectName(QStringLiteral("edTo"));
    edTo->setAccessibleName(tr("结束日期"));
    lbFrom->setBuddy(edForm);
    lbTo->setBuddy(edTo);
    // Same width as the date box they replace, so the panel keeps its spacing.
    for (DbDateEdit *box : {edForm, edTo})
        box->setFixedWidth(edLRRQ->width());
    row->addWidget(lbFrom);
    row->addWidget(edForm);
    row->addWidget(lbTo);
    row->addWidget(edTo);
    row->addStretch(1);
    // Beside the filters they replace, in the top panel's row.
    if (auto *top = qobject_cast<QBoxLayout *>(rbLRRQ->parentWidget()->layout())) {
        // Starts at the end, so the period is appended when no inner layout holds rbLRRQ; if
        // rbLRRQ sits in the inner layout at index 2, the period goes in at 3. If the panel's
        // layout is not a box layout, the period stays unplaced.
        int at = top->count();
        for (int i = 0; i < top->count(); ++i) {
            if (QLayout *inner = top->itemAt(i)->layout(); inner && inner->indexOf(rbLRRQ) >= 0)
                at = i + 1;
        }
        top->insertWidget(at, period);
    }
    setTabOrder(edForm, edTo);
    setTabOrder(edTo, btnStart);
    setTabOrder(btnStart, btnAdvance);
    setFirstControl(edForm);

    // A single item at index 0, the closed-state text of rentals.
    setAreaItems({listingStateText(ListingState::Closed, OfferRegister::Rental)}, 0);
    // Every field is starred, so each column gets tag 1; columnsOf gives GZBJRQ its field name or
    // stored caption and width 80, both replaced just below.
    GridColumns columns = TRegisterSearchFm::columnsOf(QStringLiteral(
        "GZBJRQ* SJH* DGDZ* JZMJ* FX* CX* LC* QY* ZJ* LXR* LRR* LRRQ* CZRXM* CZJG* SLR* SLRQ* YJJE* ZTW_TXT* SSFD*"));
    columns[0].caption = tr("跟踪报警日期");
    columns[0].width = 110;
    setSearchColumns(columns, QStringLiteral("dgAlertSearch"));
    // Shows the same ascending GZBJRQ order that runNow asks for.
    dgSearch->setSortMark(0, SortMark::Ascending);
    // The alerts have neither a pop-up menu nor matching.
    dgSearch->setContextMenuPolicy(Qt::NoContextMenu);
    pnMatch->hide();
    setManageCommands(QStringLiteral("atRentalManage"), QString());
    setRecordActivities({tr("新增出租单"), tr("修改出租单"), tr("删除出租单")});

    // Rentals with their state text; the advanced search narrows the same statement.
    SearchBaseSql = TRegisterSearchFm::listStatement(QStringLiteral("TbRental"));
    AdvanceBaseSql = SearchBaseSql;
    const QDate today = QDate::currentDate();
    edForm->setDate(today);
    edTo->setDate(today.addDays(AlertDaysAhead));
}

std::optional<Sql> TAlertSearchFm::BuildWhere()
{
    // The start date is checked first, and the || stops there, so when both are wrong only the
    // start date's message appears.
    if (!Messages::check(CheckDate(tr("开始日期"), edForm->text())) ||
        !Messages::check(CheckDate(tr("结束日期"), edTo->text())))
        return std::nullopt;
    const Sql due = alertCondition(dayOf(edForm->text()), dayOf(edTo->text()));
    return Sql(QStringLiteral(" WHERE ") + due.text, due.values);
}

void TAlertSearchFm::runNow()
{
    // A refused period runs nothing.
    if (const std::optional<Sql> where = BuildWhere())
        RunSearch(*where, QStringLiteral("GZBJRQ"), QStringLiteral("ASC"), true, false);
}

void TAlertSearchFm::OpenAdvanceSearch()
{
    TAdvanceSearchFm::openFor(this);
}

void TAlertSearchFm::enterPressed(QWidget *control)
{
    // Enter in any other control does not start a search here.
    if (control == edForm || control == edTo)
        startSearch();
}

} // namespace brel
