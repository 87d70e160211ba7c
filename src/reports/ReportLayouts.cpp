/*
 * Describes the printed listing sheets and the per-clerk statistics report: a table of sheet
 * facts, the statement each sheet reads, which of its rows the current user may print, and the
 * detail band built from a list of line descriptions. A sheet is prepared in order. sheetStatement
 * gives the rows to open into the report's data set. fitSheetToUser then reads the rule columns
 * that statement adds, keeps the printable rows and masks contacts where needed. buildSheetLayout
 * lays out one record per detail band. pieceStatStatement and buildPieceStatLayout do the same for
 * the statistics, which the report groups by clerk.
 */
#include "reports/ReportLayouts.h"

#include "datastore/ContactFields.h"
#include "datastore/DataSet.h"
#include "datastore/Globalvar.h"
#include "datastore/ListingState.h"
#include "datastore/Rights.h"

#include <QCoreApplication>
#include <QSet>

#include <memory>

namespace brel {

namespace {

// Every text of this file is translated in the one context brel::ReportLayouts.
QString tx(const char *text)
{
    return QCoreApplication::translate("brel::ReportLayouts", text);
}

// The printed lines of a record lie between these edges, each in its frame.
constexpr double FrameLeft = 5, FrameRight = 205;
// Text is inset 2 mm from each frame edge.
constexpr double TextLeft = 7, TextRight = 203;
// Heights in mm of a field line, a heading and the closing note. Memo lines get what the band has
// left over.
constexpr double LineHeight = 7, HeadingHeight = 9, NoteHeight = 7;
/// Space left below each record, between it and the next one.
constexpr double RecordGap = 6;
constexpr double TextPoints = 10.5;

// One label and its field on a line. weight is the pair's share of the line width against the
// other pairs, and format is passed on to the field item.
struct Pair {
    QString label;
    QString field;
    QString format;
    double weight = 1;
};

// kind decides a line's height and placement in buildSheetLayout. pairs serve field, top, memo and
// right-hand lines; text serves headings and notes.
struct Line {
    enum class Kind { Fields, Top, Memo, Heading, Note, RightPair };
    Kind kind;
    QVector<Pair> pairs;
    QString text;
};

// The label is translated; the field is taken as a Latin-1 column name.
Pair p(const char *label, const char *field, const QString &format = {}, double weight = 1)
{
    return {tx(label), QString::fromLatin1(field), format, weight};
}

Line fields(std::initializer_list<Pair> pairs)
{
    return {Line::Kind::Fields, pairs, {}};
}

/// The first line: its pairs at the left and the agency's name at the right.
Line top(std::initializer_list<Pair> pairs = {})
{
    return {Line::Kind::Top, pairs, {}};
}

Line memo(const char *label, const char *field)
{
    return {Line::Kind::Memo, {p(label, field)}, {}};
}

Line heading(const char *text)
{
    return {Line::Kind::Heading, {}, tx(text)};
}

Line note(const char *text)
{
    return {Line::Kind::Note, {}, tx(text)};
}

Line rightPair(const Pair &pair)
{
    return {Line::Kind::RightPair, {pair}, {}};
}

/// Width of a label's text in mm: full-width characters one em, others about half.
double labelWidth(const QString &text, double points)
{
    // At 10.5 points an em is 10.5 × 25.4 / 72 ≈ 3.70 mm. "受理电话:" (four full-width characters and
    // an ASCII colon) therefore measures 4 × 3.70 + 0.55 × 3.70 + 1 ≈ 17.85 mm.
    const double em = points * 25.4 / 72;
    double width = 0;
    for (const QChar c : text)
        width += c.unicode() < 0x80 ? em * 0.55 : em;
    return width + 1;
}

const QString LongDate = QStringLiteral("dddddd");
const QString ShortDate = QStringLiteral("yyyy-MM-dd");
// Rent and price formats print the amount with its unit.
const QString Rent = QStringLiteral("#0.00 (元/月)");
const QString Price = QStringLiteral("#0.00 (万元)");

/// The lines of each sheet, top to bottom.
QVector<Line> sheetLines(Sheet sheet)
{
    // RentalSave and QBuyRelease print dates as ShortDate; every other sheet uses LongDate.
    const QString date = sheet == Sheet::RentalSave || sheet == Sheet::QBuyRelease ? ShortDate : LongDate;
    const Line area =
        fields({p("建筑面积：", "JZMJ", QStringLiteral("#.## (平方米)")), p("区域：", "QY"), p("房型：", "FX")});
    const Line orientBuilt = fields({p("朝向：", "CX"), p("楼层：", "LC", QStringLiteral("0 (层)")),
                                     p("竣工日期：", "JGRQ", date), p("装修情况：", "ZXQK")});
    const Line orient =
        fields({p("朝向：", "CX"), p("楼层：", "LC", QStringLiteral("0 (层)")), p("装修情况：", "ZXQK")});
    const Line years = fields(
        {p("竣工日期：", "JGRQ", date), p("使用年限：", "SYNX", QStringLiteral("#.## (年)")), p("产别：", "CB")});
    // The identity number pair gets weight 1.3 to make room for its longer value.
    const Line contact = fields({p("联系人：", "LXR"), p("联系电话：", "LXRDH1"), p("身份证号：", "LXRSFZH", {}, 1.3)});
    auto address = [](const char *field, bool rental) {
        // The address weighs 2.2 against 1 for the price, so it gets 196 × 2.2 / 3.2 = 134.75 mm
        // of the 196 mm line and the price 61.25 mm.
        return fields({p("房屋地址：", field, {}, 2.2), rental ? p("租金：", "ZJ", Rent) : p("售价：", "SJ", Price)});
    };
    auto texts = [](const char *remarkLabel, const char *remarkField) {
        return QVector<Line>{memo("周围环境：", "ZWHJ"), memo("房屋设施：", "FWSS"), memo("交通情况：", "JTQK"),
                             memo(remarkLabel, remarkField)};
    };
    // Receipt sheets end with the hotline and the clerk, the entry date at the right, and a
    // closing note.
    auto receiptEnd = [&date](const char *closing) {
        return QVector<Line>{fields({p("业务受理电话：", "SLDH"), p("录入人：", "LRR")}),
                             rightPair(p("录入日期：", "LRRQ", date)), note(closing)};
    };
    const Line receiptNo = fields({p("收件号：", "SJH")});
    const Line receiptAndDeed = fields({p("收件号：", "SJH"), p("产权证号：", "CQZH")});
    const Line entered = fields({p("录入人：", "LRR"), p("录入日期：", "LRRQ", date)});
    const QVector<Line> handled = {
        heading("受理方信息"),
        fields({p("合同号：", "HTH"),
                p("佣金金额：", "YJJE",
                  sheet == Sheet::SaleSave ? QStringLiteral("0.#### (万元)") : QStringLiteral("#0.00"))}),
        fields({p("受理人：", "SLR"), p("受理日期：", "SLRQ", date)})};

    // Each case returns the sheet's lines top to bottom; the + operators join the shared blocks in
    // print order.
    switch (sheet) {
    case Sheet::RentalRelease:
        return QVector<Line>{top({p("受理电话:", "SLDH")}), receiptNo, address("DGDZ", true), area, orientBuilt} +
               texts("出租备注：", "CZFBZ1");
    case Sheet::SaleRelease:
        return QVector<Line>{top({p("受理电话:", "SLDH")}), receiptNo, address("DGDZ", false), area, orient, years} +
               texts("出售备注：", "CSFBZ");
    case Sheet::QBuyRelease:
        return QVector<Line>{top({p("受理电话:", "SLDH")}), receiptNo, address("DGDZ", false), area, orient, years} +
               texts("求购备注：", "BZ");
    case Sheet::QQRentalRelease:
        return QVector<Line>{top({p("受理电话:", "SLDH")}), receiptNo, address("DGDZ", true), area, orient} +
               texts("求租备注：", "BZ");
    case Sheet::RentalReturn:
        return QVector<Line>{top(), receiptAndDeed, address("FWDZ", true), area, orientBuilt, contact} +
               texts("出租备注：", "CZFBZ1") +
               receiptEnd("* 注意：请妥善保管好此单据，如果您的房屋已经通过其他渠道租出，请通知我们。谢谢合作。");
    case Sheet::SaleReturn:
        return QVector<Line>{top(), receiptAndDeed, address("FWDZ", false), area, orient, years, contact} +
               texts("出售备注：", "CSFBZ") +
               receiptEnd("* 注意：请妥善保管好此单据，如果您的房屋已经通过其他渠道售出，请通知我们。谢谢合作。");
    case Sheet::QBuyReturn:
        return QVector<Line>{top(), receiptNo, address("FWDZ", false), area, orient, years, contact} +
               texts("求购备注：", "BZ") +
               receiptEnd("* 注意：请妥善保管好此单据，如果您已经购到房屋，请通知我们。谢谢合作。");
    case Sheet::QQRentalReturn:
        return QVector<Line>{top(), receiptNo, address("FWDZ", true), area, orient, contact} +
               texts("求租备注：", "BZ") +
               receiptEnd("* 注意：请妥善保管好此单据，如果您已经租到房屋，请通知我们。谢谢合作。");
    case Sheet::RentalSave:
        return QVector<Line>{top(),       receiptAndDeed, heading("出租方信息"), address("FWDZ", true), area,
                             orientBuilt, contact} +
               texts("出租备注：", "CZFBZ1") +
               QVector<Line>{entered, heading("承租方信息"),
                             fields({p("承租人姓名：", "CZRXM"), p("联系电话：", "CZRLXDH"),
                                     p("身份证号：", "CZRSFZH", {}, 1.3)}),
                             fields({p("承租价格：", "CZJG", QStringLiteral("#0.00")), p("承租日期：", "CZRQ", date),
                                     p("承租到期：", "CZJZRQ", date)}),
                             memo("承租备注：", "CZFBZ2")} +
               handled;
    case Sheet::SaleSave:
        return QVector<Line>{top(), receiptAndDeed, heading("出售方信息"), address("FWDZ", false), area, orient,
                             years, contact} +
               texts("出售备注：", "CSFBZ") +
               QVector<Line>{entered, heading("购买方信息"),
                             fields({p("购买人姓名：", "GMRXM"), p("联系电话：", "GMRLXDH"),
                                     p("身份证号：", "GMRSFZH", {}, 1.3)}),
                             fields({p("购买价格：", "GMJG", QStringLiteral("#0.00")), p("购买日期：", "GMRQ", date)}),
                             memo("购买备注：", "GMFBZ")} +
               handled;
    }
    return {};
}

// Columns fitSheetToUser needs on every sheet; sheetStatement appends whichever of them a sheet
// does not already print.
const QStringList RuleColumns = {QStringLiteral("SSFD"), QStringLiteral("LRR"), QStringLiteral("DGDZ")};

// Appended to every select, so each row carries the agency's name (GSMC) and phone (SLDH) from row
// 1 of TbCompanyInfo.
const QString Company = QStringLiteral(
    ", (SELECT QYMC FROM TbCompanyInfo WHERE Id=1) AS GSMC, (SELECT LXDH FROM TbCompanyInfo WHERE Id=1) AS SLDH");

} // namespace

const QVector<SheetInfo> &sheets()
{
    // The entries must stay in the order of Sheet's values, because sheetOf indexes this vector by
    // int(sheet). The last number is the detail band's height in mm, which buildSheetLayout
    // divides among the lines.
    static const QVector<SheetInfo> sheets = {
        {Sheet::RentalRelease, QStringLiteral("atRentalRelease"), QStringLiteral("TQRentalReleaseFm"),
         tx("出租信息公告"), tx("房屋出租信息公告"), tx("没有房屋出租信息！无法打印。"), 105.8},
        {Sheet::RentalReturn, QStringLiteral("atRentalReturn"), QStringLiteral("TQRentalReturnFm"),
         tx("房屋出租登记回执"), tx("房屋出租登记回执"), tx("没有房屋出租信息！无法打印。"), 128.3},
        {Sheet::RentalSave, QStringLiteral("atRentalSave"), QStringLiteral("TQRentalSaveFm"), tx("房屋出租存档"),
         tx("房屋出租存档"), tx("没有房屋出租信息！无法打印。"), 199.0},
        {Sheet::SaleRelease, QStringLiteral("atSaleRelease"), QStringLiteral("TQSaleReleaseFm"), tx("出售信息公告"),
         tx("房屋出售信息公告"), tx("没有房屋售租信息！无法打印。"), 115.1},
        {Sheet::SaleReturn, QStringLiteral("atSaleReturn"), QStringLiteral("TQSaleReturnFm"), tx("房屋出售登记回执"),
         tx("房屋出售登记回执"), tx("没有房屋出售信息！无法打印。"), 137.6},
        {Sheet::SaleSave, QStringLiteral("atSaleSave"), QStringLiteral("TQSaleSaveFm"), tx("房屋出售存档"),
         tx("房屋出售存档"), tx("没有房屋出售信息！无法打印。"), 207.7},
        {Sheet::QQRentalRelease, QStringLiteral("atQQRentalRelease"), QStringLiteral("TQQRentalReleaseFm"),
         tx("求租信息公告"), tx("房屋求租信息公告"), tx("没有房屋出租信息！无法打印。"), 105.8},
        {Sheet::QQRentalReturn, QStringLiteral("atQQRentalReturn"), QStringLiteral("TQQRentalReturnFm"),
         tx("房屋求租登记回执"), tx("房屋求租登记回执"), tx("没有房屋出租信息！无法打印。"), 128.3},
        {Sheet::QBuyRelease, QStringLiteral("atQBuyRelease"), QStringLiteral("TQBuyReleaseFm"), tx("求购信息公告"),
         tx("房屋求购信息公告"), tx("没有房屋求购信息！无法打印。"), 115.1},
        {Sheet::QBuyReturn, QStringLiteral("atQBuyReturn"), QStringLiteral("TQBuyReturnFm"), tx("房屋求购登记回执"),
         tx("房屋求购登记回执"), tx("没有房屋求购信息！无法打印。"), 137.6},
    };
    return sheets;
}

const SheetInfo &sheetOf(Sheet sheet)
{
    return sheets().at(int(sheet));
}

std::optional<Sheet> sheetOfCommand(const QString &command)
{
    for (const SheetInfo &info : sheets()) {
        // A linear search over the ten entries; an unknown command gives nullopt.
        if (info.command == command)
            return info.sheet;
    }
    return std::nullopt;
}

Sql sheetStatement(Sheet sheet)
{
    // The columns each sheet prints, its register and the state it is meant
    // for (none: every request).
    struct Statement {
        const char *columns, *table;
        std::optional<ListingState> state;
    };
    // Like sheets(), this array is indexed by int(sheet), so its order must follow Sheet's values.
    static const Statement statements[] = {
        {"SJH, DGDZ, ZJ, JZMJ, QY, FX, CX, LC, JGRQ, ZXQK, ZWHJ, FWSS, JTQK, CZFBZ1", "TbRental", ListingState::Open},
        {"SJH, CQZH, FWDZ, ZJ, JZMJ, QY, FX, CX, LC, JGRQ, ZXQK, LXR, LXRDH1, LXRSFZH, ZWHJ, FWSS, JTQK, CZFBZ1, LRR, "
         "LRRQ",
         "TbRental", ListingState::Open},
        {"SJH, CQZH, FWDZ, ZJ, JZMJ, QY, FX, CX, LC, JGRQ, ZXQK, LXR, LXRDH1, LXRSFZH, ZWHJ, FWSS, JTQK, CZFBZ1, LRR, "
         "LRRQ, CZRXM, CZRLXDH, CZRSFZH, CZJG, CZRQ, CZJZRQ, CZFBZ2, HTH, YJJE, SLR, SLRQ",
         "TbRental", ListingState::Closed},
        {"SJH, DGDZ, SJ, JZMJ, QY, FX, CX, LC, ZXQK, JGRQ, SYNX, CB, ZWHJ, FWSS, JTQK, CSFBZ", "TbSale",
         ListingState::Open},
        {"SJH, CQZH, FWDZ, SJ, JZMJ, QY, FX, CX, LC, ZXQK, JGRQ, SYNX, CB, LXR, LXRDH1, LXRSFZH, ZWHJ, FWSS, JTQK, "
         "CSFBZ, LRR, LRRQ",
         "TbSale", ListingState::Open},
        {"SJH, CQZH, FWDZ, SJ, JZMJ, QY, FX, CX, LC, JGRQ, SYNX, CB, ZXQK, LXR, LXRDH1, LXRSFZH, ZWHJ, FWSS, JTQK, "
         "CSFBZ, LRR, LRRQ, GMRXM, GMRLXDH, GMRSFZH, GMJG, GMRQ, GMFBZ, HTH, YJJE, SLR, SLRQ",
         "TbSale", ListingState::Closed},
        {"SJH, DGDZ, ZJ, JZMJ, QY, FX, CX, LC, ZXQK, ZWHJ, FWSS, JTQK, BZ", "TbQRental", std::nullopt},
        {"SJH, FWDZ, ZJ, JZMJ, QY, FX, CX, LC, ZXQK, LXR, LXRDH1, LXRSFZH, ZWHJ, FWSS, JTQK, BZ, LRR, LRRQ",
         "TbQRental", std::nullopt},
        {"SJH, DGDZ, SJ, JZMJ, QY, FX, CX, LC, ZXQK, JGRQ, SYNX, CB, ZWHJ, FWSS, JTQK, BZ", "TbQBuy", std::nullopt},
        {"SJH, FWDZ, SJ, JZMJ, QY, FX, CX, LC, ZXQK, JGRQ, SYNX, CB, LXR, LXRDH1, LXRSFZH, ZWHJ, FWSS, JTQK, BZ, LRR, "
         "LRRQ",
         "TbQBuy", std::nullopt},
    };
    const Statement &st = statements[int(sheet)];
    // What fitSheetToUser reads besides the printed columns: the branch and
    // the clerk of each row, and the rough address that stands in for the
    // full one.
    QString columns = QString::fromLatin1(st.columns);
    const QStringList printed = columns.split(QStringLiteral(", "));
    // RentalRelease, for example, prints DGDZ but neither SSFD nor LRR, so ", SSFD, LRR" is
    // appended.
    for (const QString &rule : RuleColumns) {
        if (!printed.contains(rule))
            columns += QStringLiteral(", ") + rule;
    }
    // The text ends at WHERE, so one of the two conditions below must follow it.
    const QString text =
        QStringLiteral("SELECT %1%2 FROM %3 WHERE ").arg(columns, Company, QString::fromLatin1(st.table));
    // Receipt numbers order every sheet, whichever way the rows were chosen.
    const QString order = QStringLiteral("SJH, ID");
    if (!st.state)
        return Sql(text + QStringLiteral("ID<>0"), {}, order);
    // Listing sheets keep only rows in the sheet's state, bound as that state's code.
    return Sql(text + QStringLiteral("ZTW=?"), {listingStateCode(*st.state)}, order);
}

int sheetRightsGroup(Sheet sheet)
{
    switch (sheet) {
    case Sheet::RentalRelease:
    case Sheet::RentalReturn:
    case Sheet::RentalSave:
        return GroupRental;
    case Sheet::SaleRelease:
    case Sheet::SaleReturn:
    case Sheet::SaleSave:
        return GroupSale;
    case Sheet::QQRentalRelease:
    case Sheet::QQRentalReturn:
    case Sheet::QBuyRelease:
    case Sheet::QBuyReturn:
        // Request sheets fall through to GroupRequest below the switch.
        break;
    }
    return GroupRequest;
}

int fitSheetToUser(Report &report, Sheet sheet)
{
    DataSet *data = report.dataSet();
    QVector<int> rows;
    // A shared pointer, so the set lives as long as the fieldValue closure that reads it, copies
    // included.
    auto masked = std::make_shared<QSet<int>>();
    if (data && data->isActive() && !data->isEmpty()) {
        const int g = sheetRightsGroup(sheet);
        const int branchField = data->fieldIndex(QStringLiteral("SSFD"));
        const int clerkField = data->fieldIndex(QStringLiteral("LRR"));
        // Walks every row once and keeps those CanPrintRecord allows. The branch and clerk come
        // from SSFD and LRR, which sheetStatement guarantees are selected.
        for (bool more = data->first(); more && !data->eof(); more = data->next()) {
            const int row = data->recNo();
            const QString branch = data->valueAt(row, branchField).toString();
            const QString clerk = data->valueAt(row, clerkField).toString();
            if (!CanPrintRecord(g, branch, clerk))
                continue;
            rows << row;
            // User Id 1 is never masked. Any other user's row is masked where CanSeeContacts
            // refuses it.
            if (CurrentUser.Id != 1 && !CanSeeContacts(g, branch, clerk))
                masked->insert(row);
        }
        // Puts the cursor back on the first row after the walk.
        data->first();
    }
    // With no data set, or one that is inactive or empty, the row list stays empty and 0 is
    // returned.
    report.setRows(rows);
    report.fieldValue = [data, masked](int row, const QString &field) -> QVariant {
        // In a masked row the full address FWDZ is replaced by the rough DGDZ, and any contact
        // field is printed through starred. Other fields, and all fields of unmasked rows, read as
        // stored.
        if (masked->contains(row)) {
            if (field == QLatin1String("FWDZ"))
                return data->valueAt(row, data->fieldIndex(QStringLiteral("DGDZ")));
            if (contactFields().contains(field))
                return starred(data->valueAt(row, data->fieldIndex(field)).toString());
        }
        return data->valueAt(row, data->fieldIndex(field));
    };
    return int(rows.size());
}

void buildSheetLayout(Report &report, Sheet sheet)
{
    const QVector<Line> lines = sheetLines(sheet);
    ReportBand &band = report.detail;
    // The band is reset, so building the layout again does not add items to the previous one.
    band = ReportBand();
    band.height = sheetOf(sheet).detailHeight;
    // The long texts share what the fixed lines leave of the band.
    double fixed = 0;
    int memos = 0;
    for (const Line &line : lines) {
        switch (line.kind) {
        case Line::Kind::Memo:
            ++memos;
            break;
        case Line::Kind::Heading:
            fixed += HeadingHeight;
            break;
        case Line::Kind::Note:
            fixed += NoteHeight;
            break;
        default:
            fixed += LineHeight;
            break;
        }
    }
    // For RentalRelease, five fixed lines take 35 mm of the 105.8 mm band, so each of its four
    // memos gets (105.8 − 6 − 35) / 4 = 16.2 mm. No memo falls below one line height, even if the
    // lines then overrun the band.
    const double memoHeight = memos ? qMax(LineHeight, (band.height - RecordGap - fixed) / memos) : 0;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter, right = Qt::AlignRight | Qt::AlignVCenter;
    double y = 0;
    for (const Line &line : lines) {
        double height = LineHeight;
        if (line.kind == Line::Kind::Memo)
            height = memoHeight;
        else if (line.kind == Line::Kind::Heading)
            height = HeadingHeight;
        else if (line.kind == Line::Kind::Note)
            height = NoteHeight;
        // Notes print bare; every other line sits in a frame the width of the text area plus 2 mm
        // on each side.
        if (line.kind != Line::Kind::Note)
            band.add(ReportItem::frame({FrameLeft, y, FrameRight - FrameLeft, height}));
        switch (line.kind) {
        case Line::Kind::Heading:
            band.add(ReportItem::label({TextLeft, y, TextRight - TextLeft, height}, line.text, 14, true));
            break;
        case Line::Kind::Note:
            band.add(ReportItem::label({TextLeft, y, TextRight - TextLeft, height}, line.text, 9));
            break;
        case Line::Kind::Memo: {
            const Pair &pair = line.pairs.first();
            const double width = labelWidth(pair.label, TextPoints);
            // The label keeps a single line's height at the top while the memo fills the rest. The
            // memo is inset 1.2 mm from the top of the frame and 0.4 mm from its bottom.
            band.add(ReportItem::label({TextLeft, y, width, LineHeight}, pair.label, TextPoints, true));
            band.add(ReportItem::memo({TextLeft + width, y + 1.2, TextRight - TextLeft - width, height - 1.6},
                                      pair.field, TextPoints));
            break;
        }
        case Line::Kind::RightPair: {
            const Pair &pair = line.pairs.first();
            // At the right edge, with room for the long date.
            const double fieldWidth = 32, width = labelWidth(pair.label, TextPoints);
            band.add(ReportItem::label({TextRight - fieldWidth - width, y, width, height}, pair.label, TextPoints, true,
                                       right));
            band.add(ReportItem::field({TextRight - fieldWidth, y, fieldWidth, height}, pair.field, pair.format,
                                       TextPoints, left));
            break;
        }
        case Line::Kind::Fields:
        case Line::Kind::Top: {
            double total = 0;
            for (const Pair &pair : line.pairs)
                total += pair.weight;
            // The agency's name takes the right part of the top line.
            const double span = line.kind == Line::Kind::Top ? (TextRight - TextLeft) / 2 : TextRight - TextLeft;
            double x = TextLeft;
            for (const Pair &pair : line.pairs) {
                // Three pairs of weight 1 on a 196 mm line get 65.33 mm each. Each field takes its
                // slot minus the label width and 1 mm of space before the next label.
                const double slot = span * pair.weight / total;
                const double width = labelWidth(pair.label, TextPoints);
                band.add(ReportItem::label({x, y, width, height}, pair.label, TextPoints, true));
                band.add(ReportItem::field({x + width, y, slot - width - 1, height}, pair.field, pair.format,
                                           TextPoints, left));
                x += slot;
            }
            if (line.kind == Line::Kind::Top)
                band.add(ReportItem::field({TextLeft + span, y, span, height}, QStringLiteral("GSMC"), {}, TextPoints,
                                           right));
            break;
        }
        }
        // Lines are stacked without gaps. With memos sized as computed, the last one ends
        // RecordGap above the bottom of the band.
        y += height;
    }
}

Sql pieceStatStatement(const std::optional<QString> &user, const QDate &from, const QDate &to)
{
    // One part per category. Dates are kept as text, "yyyy-MM-dd" or with a
    // time of day after it, so whole days are a plain range of texts: from
    // the first day up to (not including) the day after the last one. A
    // stamp on the afternoon of the last day still counts, and the engine
    // reads the range from the statistics indexes instead of converting the
    // date of every row of the register.
    struct Part {
        const char *who, *category, *table, *dateColumn;
        bool deals;
        bool saleCommission;
    };
    // Deal parts count closed listings by handler (SLR) on the handling date. Registration parts
    // count every entry by clerk (LRR) on the entry date. Every part outputs the same four columns
    // (SLR, BJ, SJS, YJXJ), which UNION ALL needs.
    static const Part parts[] = {
        {"SLR", "房屋出租小计", "TbRental", "SLRQ", true, false},
        {"LRR", "出租信息登记", "TbRental", "LRRQ", false, false},
        {"SLR", "房屋出售小计", "TbSale", "SLRQ", true, true},
        {"LRR", "出售信息登记", "TbSale", "LRRQ", false, false},
        {"LRR", "求租信息登记", "TbQRental", "LRRQ", false, false},
        {"LRR", "求购信息登记", "TbQBuy", "LRRQ", false, false},
    };
    QStringList selects;
    QVariantList values;
    const QString iso = QStringLiteral("yyyy-MM-dd");
    const QString first = from.toString(iso);
    // After the last day a date can have, any text of that day sorts below "~".
    const QDate next = to.addDays(1);
    // The upper bound is the text of the next day. Only when that day would fall past year 9999 is
    // it the last day's text followed by "~".
    const QString after = next.year() <= 9999 ? next.toString(iso) : to.toString(iso) + QLatin1Char('~');
    for (const Part &part : parts) {
        const QString who = QString::fromLatin1(part.who), table = QString::fromLatin1(part.table);
        const QString deal =
            part.deals ? QStringLiteral("ZTW='%1' AND ").arg(listingStateCode(ListingState::Closed)) : QString();
        // Rental commissions are kept in 元, sale commissions in 万元 (the
        // unit of the price): the report adds them up in 元.
        const QString commission = !part.deals           ? QStringLiteral("0")
                                   : part.saleCommission ? QStringLiteral("ROUND(SUM(YJJE) * 10000, 4)")
                                                         : QStringLiteral("SUM(YJJE)");
        const QString period = QStringLiteral("%1>=? AND %1<?").arg(QString::fromLatin1(part.dateColumn));
        if (user) {
            // The values are appended in the order of the ? marks: the user for %1=?, then the two
            // bounds of the period.
            selects << QStringLiteral("SELECT %1 AS SLR, '%2' AS BJ, COUNT(SJH) AS SJS, %3 AS YJXJ FROM %4 "
                                      "WHERE %5%1=? AND %6 GROUP BY %1")
                           .arg(who, tx(part.category), commission, table, deal, period);
            values << *user << first << after;
            continue;
        }
        // Every clerk: the names are found one after the other in the index
        // (a handful of look-ups), then each one's period is a range of it,
        // instead of every entry of the index being read for one period.
        const QString names =
            QStringLiteral("WITH RECURSIVE w(n) AS (SELECT MIN(%1) FROM %2 UNION ALL "
                           "SELECT (SELECT MIN(%1) FROM %2 WHERE %1>w.n) FROM w WHERE w.n IS NOT NULL) ")
                .arg(who, table);
        if (part.deals) {
            selects << QStringLiteral("SELECT w.n AS SLR, '%2' AS BJ, COUNT(SJH) AS SJS, %3 AS YJXJ FROM "
                                      "(%7SELECT n FROM w WHERE n IS NOT NULL) w "
                                      "CROSS JOIN %4 ON %4.%1=w.n WHERE %5%6 GROUP BY w.n")
                           .arg(who, tx(part.category), commission, table, deal, period, names);
            // Only the period is bound here; the deal condition and the names are written into the
            // text.
            values << first << after;
            continue;
        }
        // A registration is counted, nothing else: one count per name, taken
        // as the index gives it, spares sorting a year of entries by name. A
        // name counts where it has an entry in the period, even one without a
        // receipt number (the LIMIT keeps the count from being worked out twice).
        selects << QStringLiteral("SELECT n AS SLR, '%2' AS BJ, c AS SJS, 0 AS YJXJ FROM "
                                  "(%4SELECT n, (SELECT COUNT(SJH) FROM %3 WHERE %1=w.n AND %5) AS c "
                                  "FROM w WHERE n IS NOT NULL LIMIT -1) "
                                  "WHERE c>0 OR EXISTS (SELECT 1 FROM %3 WHERE %1=n AND %5 AND SJH IS NULL)")
                       .arg(who, tx(part.category), table, names, period);
        // The period appears twice, in the count and in the EXISTS, so its two bounds are appended
        // twice.
        values << first << after << first << after;
    }
    // The parts never share a row (each has its own category), so nothing is
    // left for the engine to weed out; the order is the one a UNION gave.
    return Sql(selects.join(QStringLiteral(" UNION ALL ")), values, QStringLiteral("SLR, BJ"));
}

void buildPieceStatLayout(Report &report)
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    // A new group starts whenever SLR changes. Its header prints the name, the label and a rule
    // under them.
    report.groupField = QStringLiteral("SLR");
    report.groupHeader = ReportBand();
    report.groupHeader.height = 12;
    report.groupHeader.add(ReportItem::field({20, 2, 40, 10}, QStringLiteral("SLR"), {}, 12));
    report.groupHeader.add(ReportItem::label({60, 2, 60, 10}, tx("个人收件统计"), 12, true));
    report.groupHeader.add(ReportItem::frame({15, 11.5, 180, 0}));
    report.detail = ReportBand();
    report.detail.height = 8;
    // One detail line per row of the statement: the category, its count and its commission
    // subtotal.
    report.detail.add(ReportItem::field({25, 0, 45, 8}, QStringLiteral("BJ")));
    report.detail.add(ReportItem::label({75, 0, 18, 8}, tx("收件数"), TextPoints, true));
    report.detail.add(ReportItem::field({93, 0, 25, 8}, QStringLiteral("SJS"), QStringLiteral("0 件")));
    report.detail.add(ReportItem::label({125, 0, 22, 8}, tx("佣金小计"), TextPoints, true));
    report.detail.add(ReportItem::field({147, 0, 45, 8}, QStringLiteral("YJXJ"), QStringLiteral("#0.00 元")));
    // Builds a totals band: a rule at the top, then a label and a named label for the count, and a
    // label and a named label for the sum. The named labels start with zero texts.
    auto totals = [&left](ReportBand &band, const char *countLabel, const char *count, const char *sumLabel,
                          const char *sum) {
        band = ReportBand();
        band.height = 12;
        band.add(ReportItem::frame({15, 1, 180, 0}));
        band.add(ReportItem::label({25, 2, 40, 8}, tx(countLabel), TextPoints, true));
        band.add(ReportItem::label({75, 2, 43, 8}, QStringLiteral("0 件"), TextPoints, false, left)).name =
            QString::fromLatin1(count);
        band.add(ReportItem::label({125, 2, 22, 8}, tx(sumLabel), TextPoints, true));
        band.add(ReportItem::label({147, 2, 45, 8}, QStringLiteral("0.00 元"), TextPoints, false, left)).name =
            QString::fromLatin1(sum);
    };
    // The group footer carries each user's totals; the summary carries those of the whole report.
    totals(report.groupFooter, "收件小计", "lbTotal1", "佣金小计", "lbSum1");
    totals(report.summary, "收件总计", "lbTotal2", "佣金合计", "lbSum2");
}

} // namespace brel
