/*
 * Form for the piece statistics report: a date range and a user picker on the top panel, and
 * report hooks that total counts and sums. LoadReport checks both dates, opens the statement under
 * LongWork, and previews it. During layout, beforeStart resets everything. Each group header
 * appends a per-user entry, detail rows add to group and grand totals and to the last entry, and
 * each footer prints its totals and resets them. The chart in the summary band draws those
 * per-user entries and is added only when all users are chosen.
 */
#include "reports/PieceStatForm.h"

#include "ui_PieceStatForm.h"

#include "base/Messages.h"
#include "components/widgets/ReportPreview.h"
#include "datastore/DataModule.h"
#include "datastore/DataSet.h"
#include "datastore/FieldValue.h"
#include "datastore/Globalvar.h"
#include "datastore/LongWork.h"
#include "reports/ReportLayouts.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPainter>

namespace brel {

namespace {

QDate dayOf(const QString &text)
{
    const QVariant value = dateFromText(text);
    // dateFromText may give a QDateTime or a QDate; only the day is kept either way.
    return value.metaType() == QMetaType::fromType<QDateTime>() ? value.toDateTime().date() : value.toDate();
}

Money moneyOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    // A null value becomes zero money; any other non-Money value goes through a double.
    return value.isNull() ? Money() : Money::fromDouble(value.toDouble());
}

QString countText(qint32 count)
{
    return QStringLiteral("%1 件").arg(count);
}

QString sumText(Money sum)
{
    return sum.format(QStringLiteral("%0.2f")) + QStringLiteral(" 元");
}

/// Height of the summary with the chart of every user's figures, mm.
constexpr double ChartHeight = 80;

bool isDeal(const QString &category)
{
    // Both subtotal names are compared in their translated form under the brel::ReportLayouts
    // context, so the test follows the current language.
    return category == QCoreApplication::translate("brel::ReportLayouts", "房屋出租小计") ||
           category == QCoreApplication::translate("brel::ReportLayouts", "房屋出售小计");
}

} // namespace

QString TQPieceStatFm::allUsersText()
{
    return tr("全部员工");
}

TQPieceStatFm::TQPieceStatFm(QWidget *parent) : TQChildFm(parent)
{
    setObjectName(QStringLiteral("TQPieceStatFm"));
    setWindowTitle(tr("收件统计报表"));
    setHint(QString());
    setTitle(tr("收件统计报表"));
    buildPieceStatLayout(QuickRep1);
    buildHooks();

    // The statistics use the date range; "日期范围为 从" stays hidden.
    Label2->show();
    edForm->show();
    edTo->show();
    edForm->setAccessibleName(tr("开始日期"));
    edTo->setAccessibleName(tr("结束日期"));
    auto *pnUser = new QWidget(pnTop);
    Ui::TQPieceStatFm ui;
    ui.setupUi(pnUser);
    lbUser = ui.lbUser;
    edUser = ui.edUser;
    // After the date range, before the stretch.
    static_cast<QBoxLayout *>(pnTop->layout())->insertWidget(pnTop->layout()->count() - 1, pnUser);
    setTabOrder(edTo, edUser);

    const QDate today = QDate::currentDate();
    // The default range is the current month: from the 1st to its last day, e.g. the 30th in a
    // 30-day month.
    edForm->setText(QDate(today.year(), today.month(), 1).toString(QStringLiteral("yyyy-MM-dd")));
    edTo->setText(QDate(today.year(), today.month(), MonthDays(today.year(), today.month()))
                      .toString(QStringLiteral("yyyy-MM-dd")));
    QStringList users;
    if (TDM *dm = dataModule())
        dm->FillPickList(users, Sql("SELECT YHXM AS TXT FROM TbUser"));
    edUser->addItem(allUsersText());
    edUser->addItems(users);
    // The first real user is preselected when any exists; otherwise the only entry, the all-users
    // text, is.
    edUser->setCurrentIndex(users.isEmpty() ? 0 : 1);
}

void TQPieceStatFm::buildHooks()
{
    QuickRep1.beforeStart = [this] {
        // Resetting here keeps a reloaded report from adding to the figures of the previous
        // layout.
        GroupCount = TotalCount = 0;
        GroupSum = TotalSum = Money();
        m_figures.clear();
    };
    QuickRep1.groupHeader.beforePrint = [this] {
        // One entry per group, named by its SLR value; the detail rows that follow add to this
        // last entry.
        m_figures.append({QReport->asText(QStringLiteral("SLR")), 0, Money()});
    };
    QuickRep1.detail.beforePrint = [this] {
        const qint32 count = QReport->value(QStringLiteral("SJS")).toInt();
        const Money sum = moneyOf(QReport->value(QStringLiteral("YJXJ")));
        GroupCount += count;
        TotalCount += count;
        GroupSum += sum;
        TotalSum += sum;
        // Only rows whose BJ is a rental or sale subtotal count towards the chart. The emptiness
        // check covers detail rows printed before any group header.
        if (!m_figures.isEmpty() && isDeal(QReport->asText(QStringLiteral("BJ")))) {
            m_figures.last().deals += count;
            m_figures.last().commission += sum;
        }
    };
    QuickRep1.groupFooter.beforePrint = [this] {
        QuickRep1.setText(QStringLiteral("lbTotal1"), countText(GroupCount));
        QuickRep1.setText(QStringLiteral("lbSum1"), sumText(GroupSum));
        // Group figures restart for the next group; the grand totals carry on until the summary.
        GroupCount = 0;
        GroupSum = Money();
    };
    QuickRep1.summary.beforePrint = [this] {
        QuickRep1.setText(QStringLiteral("lbTotal2"), countText(TotalCount));
        QuickRep1.setText(QStringLiteral("lbSum2"), sumText(TotalSum));
        TotalCount = 0;
        TotalSum = Money();
    };
}

void TQPieceStatFm::showChart(bool on)
{
    ReportBand &summary = QuickRep1.summary;
    // Earlier paint items are removed first, so repeated calls never stack charts.
    summary.items.erase(std::remove_if(summary.items.begin(), summary.items.end(),
                                       [](const ReportItem &item) { return item.kind == ReportItem::Kind::Paint; }),
                        summary.items.end());
    // The summary is 12 mm high without the chart and 92 mm with it.
    summary.height = on ? 12 + ChartHeight : 12;
    if (!on)
        return;
    ReportItem chart;
    chart.kind = ReportItem::Kind::Paint;
    // Chart box in millimetres: 20 from the left, 16 from the band's top, 170 wide and 72 high.
    chart.mm = QRectF(20, 16, 170, ChartHeight - 8);
    // Two bars per user: deals (left axis) and commission (right axis), each
    // scaled to its own largest value.
    chart.paint = [this](QPainter &painter, const QRectF &box, double mm) {
        QFont font(QuickRep1.fontFamily());
        font.setPointSizeF(9);
        painter.setFont(font);
        const double legend = 6 * mm, names = 6 * mm;
        // The plot leaves 6 mm at the top for the legend and 6 mm at the bottom for user names.
        const QRectF plot(box.left(), box.top() + legend, box.width(), box.height() - legend - names);
        painter.setPen(QPen(Qt::black, 0.25 * mm));
        painter.drawLine(plot.bottomLeft(), plot.bottomRight());
        const QColor dealsColour(70, 110, 170), moneyColour(220, 140, 50);
        painter.fillRect(QRectF(box.left(), box.top(), 4 * mm, 3 * mm), dealsColour);
        painter.drawText(QRectF(box.left() + 5 * mm, box.top() - mm, 40 * mm, 5 * mm), Qt::AlignLeft | Qt::AlignVCenter,
                         tr("成交件数"));
        painter.fillRect(QRectF(box.left() + 45 * mm, box.top(), 4 * mm, 3 * mm), moneyColour);
        painter.drawText(QRectF(box.left() + 50 * mm, box.top() - mm, 40 * mm, 5 * mm),
                         Qt::AlignLeft | Qt::AlignVCenter, tr("佣金(元)"));
        if (m_figures.isEmpty())
            return;
        // Starting at 1 deal and 0.01 money keeps the divisions below away from zero; when every
        // figure is zero, every bar has zero height.
        int maxDeals = 1;
        double maxMoney = 0.01;
        for (const UserFigures &f : std::as_const(m_figures)) {
            maxDeals = qMax(maxDeals, f.deals);
            maxMoney = qMax(maxMoney, f.commission.toDouble());
        }
        // Example: a 170 mm plot with 5 users gives 34 mm slots. Each bar is min(11.33, 12) =
        // 11.33 mm wide, and the pair starts (34 - 22.67) / 2 = 5.67 mm into its slot.
        const double slot = plot.width() / m_figures.size();
        const double bar = qMin(slot / 3, 12 * mm);
        for (int i = 0; i < m_figures.size(); ++i) {
            const UserFigures &f = m_figures.at(i);
            const double x = plot.left() + i * slot + (slot - 2 * bar) / 2;
            // 5 mm stay free above the tallest bar for its value label.
            const double dealsHeight = (plot.height() - 5 * mm) * f.deals / maxDeals;
            const double moneyHeight = (plot.height() - 5 * mm) * f.commission.toDouble() / maxMoney;
            painter.fillRect(QRectF(x, plot.bottom() - dealsHeight, bar, dealsHeight), dealsColour);
            painter.fillRect(QRectF(x + bar, plot.bottom() - moneyHeight, bar, moneyHeight), moneyColour);
            painter.drawText(QRectF(x - bar / 2, plot.bottom() - dealsHeight - 5 * mm, 2 * bar, 5 * mm),
                             Qt::AlignCenter, QString::number(f.deals));
            painter.drawText(QRectF(x, plot.bottom() - moneyHeight - 5 * mm, 2 * bar + bar, 5 * mm), Qt::AlignCenter,
                             f.commission.format(QStringLiteral("#0.00")));
            painter.drawText(QRectF(plot.left() + i * slot, plot.bottom(), slot, names), Qt::AlignCenter, f.user);
        }
    };
    summary.add(chart);
}

void TQPieceStatFm::LoadReport(const IdList &ids)
{
    // Nothing is done while a report is already running.
    if (running())
        return;
    TQChildFm::LoadReport(ids);
    if (!Messages::check(CheckDate(tr("开始日期"), edForm->text())) ||
        !Messages::check(CheckDate(tr("结束日期"), edTo->text())))
        return;
    // Both the first index and its text must match, so only the entry added as the all-users text
    // selects everyone.
    const bool everyone = edUser->currentIndex() == 0 && edUser->currentText() == allUsersText();
    const std::optional<QString> user = everyone ? std::nullopt : std::optional<QString>(edUser->currentText());
    {
        // The scope ends LongWork before the empty-data warning and the preview.
        LongWork work(dataModule()->DbBase, tr("正在统计，请稍候…"));
        openReport(pieceStatStatement(user, dayOf(edForm->text()), dayOf(edTo->text())));
    }
    if (QReport->isEmpty())
        Messages::warning(tr("没有出租数据！无法查看此报表。"));
    // Called on every load, so a single-user load also removes a chart left by an earlier
    // all-users one.
    showChart(everyone);
    previewReport();
}

} // namespace brel
