/*
 * Turns the rows of a read spreadsheet into rows of a register table, checked as the register's
 * window would check them. proposeMapping and rememberMapping pair header captions with fields
 * through QSettings. prepare then loads the lookup lists, builds the column targets and required
 * checks, runs checkRow on every row and runs findDuplicates over the sheet and the stored
 * register. The clerk's choices, made through setAddLookup and setImportDuplicate, feed verdict,
 * tally and commit, so prepare must run before them. commit writes the chosen rows and new lookup
 * texts in one transaction and records each row's result, which reportCsv then lists.
 */
#include "components/RegisterImport.h"

#include "components/SettingsStore.h"
#include "datastore/Captions.h"
#include "datastore/Engine.h"
#include "datastore/FieldValue.h"
#include "datastore/Globalvar.h"
#include "datastore/Money.h"
#include "datastore/OperationLog.h"
#include "datastore/RegisterRules.h"
#include "datastore/Replica.h"
#include "datastore/Schema.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

namespace brel {

namespace {

QString tr(const char *text)
{
    // Free functions have no tr of their own; this context groups their texts with the class's.
    return QCoreApplication::translate("RegisterImport", text);
}

/// Set by the program when a row is stored, or never typed by a clerk.
bool isImportable(const QString &column)
{
    // Compared upper-cased, so a lower-case schema name still matches. fields() never offers a
    // column in this set, so proposeMapping never maps one, and commit fills it from the fixed
    // values or defaults.
    static const QSet<QString> notTyped = {
        QStringLiteral("ID"),      QStringLiteral("SSFD"),   QStringLiteral("FXT"),     QStringLiteral("LRR"),
        QStringLiteral("LRRQ"),    QStringLiteral("BJR"),    QStringLiteral("BJRQ"),    QStringLiteral("ZTW"),
        QStringLiteral("SLR"),     QStringLiteral("SLRQ"),   QStringLiteral("HTH"),     QStringLiteral("YJJE"),
        QStringLiteral("GZBJBZ"),  QStringLiteral("GZBJRQ"), QStringLiteral("CZRXM"),   QStringLiteral("CZRLXDH"),
        QStringLiteral("CZRSFZH"), QStringLiteral("CZJG"),   QStringLiteral("CZRQ"),    QStringLiteral("CZJZRQ"),
        QStringLiteral("CZFBZ2"),  QStringLiteral("GMRXM"),  QStringLiteral("GMRLXDH"), QStringLiteral("GMRSFZH"),
        QStringLiteral("GMJG"),    QStringLiteral("GMRQ"),   QStringLiteral("GMFBZ"),
    };
    return !notTyped.contains(column.toUpper());
}

/// A caption as offices write it, reduced to what names the field: no
/// spaces, no unit in brackets ("建筑面积（平方米）"), no colon or star.
QString captionKey(const QString &caption)
{
    QString key = caption;
    // The pattern is greedy: it strips from the first opening bracket of any of the four kinds to
    // the last closing one. So "建筑面积（平方米）" becomes "建筑面积", and two bracketed parts take whatever
    // lies between them along.
    key.remove(QRegularExpression(QStringLiteral("[（(\\[【].*[)）\\]】]")));
    // Spaces, ASCII and full-width colons and stars go next. Upper-casing lets a header typed as a
    // lower-case field code, such as "jzmj", meet the code key that proposeMapping stores.
    key.remove(QRegularExpression(QStringLiteral("[\\s:：*＊]")));
    return key.toUpper();
}

/// Other words offices head their columns with, by field.
const QHash<QString, QStringList> &otherWords()
{
    // Keys are field codes, and a word counts only when its field is among fields(table). "备注"
    // stands under two fields; in proposeMapping, whichever of them comes later in the field order
    // overwrites the other.
    static const QHash<QString, QStringList> words = {
        {QStringLiteral("SJH"), {QStringLiteral("编号"), QStringLiteral("房源编号"), QStringLiteral("登记号")}},
        {QStringLiteral("FWDZ"), {QStringLiteral("地址"), QStringLiteral("房源地址"), QStringLiteral("详细地址")}},
        {QStringLiteral("JZMJ"), {QStringLiteral("面积"), QStringLiteral("建筑面积")}},
        {QStringLiteral("FX"), {QStringLiteral("户型")}},
        {QStringLiteral("CX"), {QStringLiteral("房屋朝向")}},
        {QStringLiteral("LC"), {QStringLiteral("所在楼层")}},
        {QStringLiteral("ZLC"), {QStringLiteral("总层数")}},
        {QStringLiteral("ZJ"), {QStringLiteral("月租金"), QStringLiteral("月租")}},
        {QStringLiteral("SJ"), {QStringLiteral("总价"), QStringLiteral("价格")}},
        {QStringLiteral("QY"), {QStringLiteral("区县"), QStringLiteral("片区")}},
        {QStringLiteral("LXR"),
         {QStringLiteral("业主"), QStringLiteral("房东"), QStringLiteral("客户"), QStringLiteral("客户姓名"),
          QStringLiteral("姓名")}},
        {QStringLiteral("LXRDH1"),
         {QStringLiteral("电话"), QStringLiteral("联系电话"), QStringLiteral("手机"), QStringLiteral("手机号"),
          QStringLiteral("联系方式")}},
        {QStringLiteral("LXRDH2"), {QStringLiteral("电话2"), QStringLiteral("第二电话"), QStringLiteral("备用电话")}},
        {QStringLiteral("LXRSFZH"), {QStringLiteral("身份证"), QStringLiteral("身份证号")}},
        {QStringLiteral("CZFBZ1"), {QStringLiteral("备注")}},
        {QStringLiteral("CSFBZ"), {QStringLiteral("备注")}},
    };
    return words;
}

QString mappingGroup(const QString &table)
{
    // One settings group per table, so each register remembers its own header choices, keyed
    // inside by caption key.
    return settingsKey(QStringLiteral("ImportMapping/") + table);
}

/// What a left-out column is remembered as (no field has this name).
const QString LeftOut = QStringLiteral("-");

/// Receipt numbers compare without regard to the case of ASCII letters, as
/// the check before saving does.
QString receiptKey(const QString &receiptNo)
{
    QString key = receiptNo;
    // Only code points below 128 are lowered, so "AB12" and "ab12" meet, while the full-width "ＡＢ"
    // and "ａｂ" do not.
    for (QChar &c : key) {
        if (c.unicode() < 128)
            c = c.toLower();
    }
    return key;
}

QString addressKey(const QHash<QString, QVariant> &values)
{
    const QString address = values.value(QStringLiteral("FWDZ")).toString();
    const QString phone = values.value(QStringLiteral("LXRDH1")).toString();
    // A row missing either part has no key and is never compared by address.
    if (address.isEmpty() || phone.isEmpty())
        return {};
    // The 0x1f separator keeps the parts apart, so address "A1" with phone "23" differs from "A"
    // with "123". findDuplicates builds the register's key the same way.
    return address + QChar(0x1f) + phone;
}

/// "1,500.00", "¥1500", "1500元" as the amount a money box takes.
QString plainAmount(const QString &text)
{
    // Commas go only when they group in threes: "1,500.00" becomes "1500.00", while "15,00" keeps
    // its comma and is left to CheckMoney.
    static const QRegularExpression grouped(QStringLiteral("^-?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
    static const QRegularExpression currency(QStringLiteral("^[¥￥]\\s*|\\s*元$"));
    QString amount = text;
    // A leading ¥ or ￥ with the spaces after it, or a trailing 元 with the spaces before it, is cut
    // before the grouping test.
    amount.remove(currency);
    if (grouped.match(amount).hasMatch())
        amount.remove(QLatin1Char(','));
    return amount;
}

/// Dates as spreadsheets give them: day numbers of the 1900 date system
/// (five digits and more: a year alone is no date),
/// "2024/1/5", "2024.1.5", "2024年1月5日", as the date boxes read them.
QString plainDate(const QString &text)
{
    bool isNumber = false;
    const double day = text.toDouble(&isNumber);
    // A number from 10000 up counts as a day number; smaller numbers, such as a year, fall through
    // and stay as typed. Day 45296 gives 2024-01-05, and 2958465, the last day allowed, gives
    // 9999-12-31.
    if (isNumber && day >= 10000 && day < 2958466)
        return QDate(1899, 12, 30).addDays(qint64(day)).toString(Qt::ISODate);
    static const QRegularExpression separator(QStringLiteral("(\\d)\\s*[/.年月]\\s*(?=\\d)"));
    static const QRegularExpression daySign(QStringLiteral("(?<=\\d)日"));
    QString date = text;
    date.replace(separator, QStringLiteral("\\1-"));
    date.remove(daySign);
    return date;
}

std::optional<bool> yesNo(const QString &text)
{
    static const QSet<QString> yes = {QStringLiteral("是"),  QStringLiteral("有"), QStringLiteral("√"),
                                      QStringLiteral("1"),   QStringLiteral("Y"),  QStringLiteral("YES"),
                                      QStringLiteral("TRUE")};
    static const QSet<QString> no = {QStringLiteral("否"),   QStringLiteral("无"), QStringLiteral("×"),
                                     QStringLiteral("0"),    QStringLiteral("N"),  QStringLiteral("NO"),
                                     QStringLiteral("FALSE")};
    // Upper-cased first, so "yes", "Yes" and "y" all match; any other text gives no value, and
    // checkRow refuses the cell.
    const QString key = text.toUpper();
    if (yes.contains(key))
        return true;
    if (no.contains(key))
        return false;
    return std::nullopt;
}

/// The lookup list a register column's texts are picked from; only lists
/// of whole texts (not the certificate heads, which begin a number).
const TableDef *lookupListOf(const QString &column)
{
    if (column == QLatin1String("CQZH"))
        return nullptr;
    for (const TableDef &table : Schema::tables()) {
        // A list matches when its second column carries the field's name; the first such table in
        // Schema::tables() order wins, and single-column tables never match.
        if (table.pickList && table.columns.size() > 1 && table.columns[1].name == column)
            return &table;
    }
    return nullptr;
}

QString csvField(const QString &text)
{
    // Only texts holding a quote, comma, CR or LF are wrapped in quotes, with inner quotes
    // doubled: 他说"好" becomes "他说""好""".
    static const QRegularExpression special(QStringLiteral("[\",\\r\\n]"));
    if (!text.contains(special))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

/// How often long work asks whether to stop: often enough to answer 取消
/// at once, seldom enough to cost nothing.
constexpr int ProgressEvery = 512;

} // namespace

// Keeps a reference to db, so the database must outlive this object; nothing is read until
// prepare.
RegisterImport::RegisterImport(Database &db, const QString &table) : m_db(db), m_table(table)
{
}

QList<ImportField> RegisterImport::fields(const QString &table)
{
    QList<ImportField> out;
    const TableDef *def = Schema::table(table);
    // An unknown table gives an empty list, which proposeMapping turns into an all-empty mapping.
    if (!def)
        return out;
    // Kept in schema column order, which commit reuses as the order of its typed bound columns.
    for (const ColumnDef &column : def->columns) {
        if (isImportable(column.name))
            out.append({column.name, columnCaption(def->name, column.name)});
    }
    return out;
}

QStringList RegisterImport::proposeMapping(const QString &table, const QStringList &header)
{
    const QList<ImportField> candidates = fields(table);
    QHash<QString, QString> byKey; // caption key → field
    // Each field is reachable by its upper-cased code and by its caption key.
    for (const ImportField &field : candidates) {
        byKey.insert(field.name.toUpper(), field.name);
        byKey.insert(captionKey(field.caption), field.name);
    }
    for (const ImportField &field : candidates) {
        for (const QString &word : otherWords().value(field.name))
            byKey.insert(captionKey(word), field.name); // after the captions: a caption wins
    }
    // Inserting again overwrites, so a caption outranks another field's other word with the same
    // key. If some field were captioned "面积", a "面积" column would go to it rather than to JZMJ.
    for (const ImportField &field : candidates)
        byKey.insert(captionKey(field.caption), field.name);

    const std::unique_ptr<QSettings> settings = openSettings();
    settings->beginGroup(mappingGroup(table));
    QStringList mapping;
    QSet<QString> taken;
    for (const QString &caption : header) {
        const QString key = captionKey(caption);
        QString field = byKey.value(key);
        // An empty key (a blank header) skips the lookup. "-" forces the column out, and a
        // remembered name counts only while it is still among the candidates; otherwise the guess
        // stands.
        const QString remembered = key.isEmpty() ? QString() : settings->value(key).toString();
        if (remembered == LeftOut)
            field.clear();
        else if (!remembered.isEmpty() && std::any_of(candidates.cbegin(), candidates.cend(),
                                                      [&](const ImportField &f) { return f.name == remembered; }))
            field = remembered;
        // A field already given to an earlier column is cleared: with headers "面积" and "建筑面积（㎡）",
        // both keyed to JZMJ, the first column gets it and the second stays empty.
        if (taken.contains(field))
            field.clear();
        if (!field.isEmpty())
            taken.insert(field);
        // One entry per header caption, in order, so mapping[i] belongs to column i.
        mapping << field;
    }
    return mapping;
}

void RegisterImport::rememberMapping(const QString &table, const QStringList &header, const QStringList &mapping)
{
    const std::unique_ptr<QSettings> settings = openSettings();
    settings->beginGroup(mappingGroup(table));
    // Keys are caption keys, so "面积：" and "面积" share one memory. An empty entry, or one missing
    // because mapping is shorter, is saved as "-" so that proposeMapping leaves that column out
    // next time. Blank captions are not remembered.
    for (int i = 0; i < header.size(); ++i) {
        const QString key = captionKey(header.at(i));
        if (!key.isEmpty())
            settings->setValue(key, mapping.value(i).isEmpty() ? LeftOut : mapping.at(i));
    }
}

bool RegisterImport::mayAddLookups()
{
    // Only the user whose Id is 1 may add lookup texts.
    return CurrentUser.Id == 1;
}

Outcome RegisterImport::prepare(const SheetTable &sheet, const QStringList &mapping, const Progress &progress)
{
    // Each call starts over, dropping an earlier prepare's rows and the clerk's choices on unknown
    // texts and duplicates.
    m_rows.clear();
    m_unknown.clear();
    m_lookupTexts.clear();
    for (const QString &field : mapping) {
        const TableDef *list = field.isEmpty() ? nullptr : lookupListOf(field);
        // Loaded once per field even if two columns map to it. Fields with no pick list get no
        // entry, so checkRow skips the lookup test for them.
        if (!list || m_lookupTexts.contains(field))
            continue;
        QSet<QString> &texts = m_lookupTexts[field];
        auto st = m_db.prepare(Sql(QStringLiteral("SELECT %1 FROM %2").arg(field, list->name)));
        while (st->step())
            texts.insert(st->value(0).toString().trimmed());
    }

    m_targets.clear();
    for (int column = 0; column < mapping.size(); ++column) {
        // Columns left out, and names Schema::column does not know, get no target, so their cells
        // are ignored.
        if (const ColumnDef *def = mapping.at(column).isEmpty() ? nullptr : Schema::column(m_table, mapping.at(column)))
            m_targets.append({column, def, columnCaption(m_table, def->name)});
    }
    // What the window requires of every row. The fields a sheet cannot fill
    // get their defaults, and a receipt number left empty is given one when
    // the numbering is automatic.
    m_required.clear();
    const QList<ImportField> typed = fields(m_table);
    for (const FieldCheck &check : saveChecks(m_table)) {
        // Three kinds are skipped. Receipt uniqueness is handled by findDuplicates and
        // renumbering. Fields never typed are filled with defaults by commit. SJH is skipped under
        // automatic numbering (SysOptions.ZDSJH), since commit numbers empty ones.
        if (check.kind == FieldCheck::ReceiptUnique ||
            std::none_of(typed.cbegin(), typed.cend(), [&](const ImportField &f) { return f.name == check.field; }) ||
            (check.field == QLatin1String("SJH") && SysOptions.ZDSJH))
            continue;
        // A check that fails on an empty text makes the field required, keeping its message for
        // each row that leaves it empty. A required field with no mapped column gets index -1,
        // which refuses every row.
        const Outcome empty = checkText(check.kind, columnCaption(m_table, check.field), QString());
        if (!empty)
            m_required.append({int(mapping.indexOf(check.field)), check.field, empty.message()});
    }

    const qint64 total = sheet.rows.size();
    m_rows.reserve(sheet.rows.size());
    for (int i = 0; i < sheet.rows.size(); ++i) {
        // Asked at rows 0, 512, 1024 and so on; a stop leaves m_rows partly filled.
        if (progress && i % ProgressEvery == 0 && !progress(i, total))
            return Outcome::refused(QString());
        ImportRow row;
        // Without a sheet row number, the index plus 2 is used: row 1 is the header, so index 0 is
        // row 2.
        row.rowNumber = sheet.rowNumbers.value(i, i + 2);
        checkRow(row, sheet.rows.at(i));
        m_rows.append(std::move(row));
    }
    // Runs only after every row is checked, since it reads the values checkRow stored.
    findDuplicates(progress);
    if (progress && !progress(total, total))
        return Outcome::refused(QString());
    return Outcome();
}

void RegisterImport::checkRow(ImportRow &row, const QStringList &cells)
{
    for (const Target &target : std::as_const(m_targets)) {
        // An empty or missing cell leaves the field absent from values: commit then binds the
        // default, and only m_required can refuse it.
        const QString text = cells.value(target.column).trimmed();
        if (text.isEmpty())
            continue;
        const ColumnDef *column = target.def;
        const QString &caption = target.caption;
        auto refuse = [&](const QString &message) { row.refusals.append({column->name, message}); };
        switch (column->type) {
        case ColType::Text:
        case ColType::Memo:
            // Length counts UTF-16 units, as QString::size does; a size of 0 or less skips the
            // test. The break leaves the switch, so a text that is too long is not stored.
            if (column->size > 0 && text.size() > column->size) {
                refuse(tr("%1太长：最多 %2 个字，这里有 %3 个字。").arg(caption).arg(column->size).arg(text.size()));
                break;
            }
            // Each unknown field and text pair is recorded once in m_unknown, with a row count.
            // The row keeps only the index, so one choice in setAddLookup decides every row naming
            // that text. The text is still stored, ready in case it is added.
            if (m_lookupTexts.contains(column->name) && !m_lookupTexts.value(column->name).contains(text)) {
                auto known = std::find_if(m_unknown.begin(), m_unknown.end(), [&](const UnknownLookup &u) {
                    return u.field == column->name && u.value == text;
                });
                if (known == m_unknown.end()) {
                    m_unknown.append({column->name, text, 0, false});
                    known = m_unknown.end() - 1;
                }
                ++known->rows;
                row.unknownLookups.append(int(known - m_unknown.begin()));
            }
            row.values.insert(column->name, text);
            break;
        case ColType::Money: {
            // The cleaned amount is both checked and parsed; parsing happens only after CheckMoney
            // accepts it.
            const QString amount = plainAmount(text);
            if (const Outcome checked = CheckMoney(caption, amount); !checked)
                refuse(checked.message());
            else
                row.values.insert(column->name, QVariant::fromValue(*Money::parse(amount)));
            break;
        }
        case ColType::Integer:
        case ColType::Counter:
            // CheckInteger sees the trimmed cell without plainAmount's clean-up, so "1,500" is
            // left to its verdict.
            if (const Outcome checked = CheckInteger(caption, text); !checked)
                refuse(checked.message());
            else
                row.values.insert(column->name, text.toInt());
            break;
        case ColType::Date: {
            // The check and dateFromText both see the rewritten text, for example "2024/1/5" as
            // "2024-1-5".
            const QString date = plainDate(text);
            if (const Outcome checked = CheckDate(caption, date); !checked)
                refuse(checked.message());
            else
                row.values.insert(column->name, dateFromText(date));
            break;
        }
        case ColType::Bit:
            if (const std::optional<bool> value = yesNo(text))
                row.values.insert(column->name, *value);
            else
                refuse(tr("%1应填“是”或“否”，这里是“%2”。").arg(caption, text));
            break;
        }
    }
    // A required field is refused when its column is missing or its cell is blank. A cell refused
    // above for its format is not blank, so it gets only that refusal.
    for (const Required &required : std::as_const(m_required)) {
        if (required.column < 0 || cells.value(required.column).trimmed().isEmpty())
            row.refusals.append({required.field, required.message});
    }
    // MakeRoughAddress derives DGDZ from the address unless the sheet filled DGDZ itself.
    if (!row.values.contains(QStringLiteral("DGDZ")) && row.values.contains(QStringLiteral("FWDZ")))
        row.values.insert(QStringLiteral("DGDZ"),
                          MakeRoughAddress(row.values.value(QStringLiteral("FWDZ")).toString()));
}

void RegisterImport::findDuplicates(const Progress &progress)
{
    // Within the sheet, a row repeats the first row with its number or its
    // address and telephone.
    QHash<QString, int> receipts, addresses; // key → index of the first row
    for (int i = 0; i < m_rows.size(); ++i) {
        ImportRow &row = m_rows[i];
        // Refused rows take part too, keyed by whatever values they stored.
        const QString receipt = receiptKey(row.values.value(QStringLiteral("SJH")).toString());
        const QString address = addressKey(row.values);
        if (!receipt.isEmpty()) {
            // The hash keeps only the first row with a key. Each later row points back to it and,
            // for a receipt, is marked to get a new number at commit.
            if (const int first = receipts.value(receipt, -1); first >= 0) {
                row.duplicateOf = tr("收件号与第 %1 行相同").arg(m_rows.at(first).rowNumber);
                row.receiptTaken = true;
            } else {
                receipts.insert(receipt, i);
            }
        }
        if (!address.isEmpty()) {
            if (const int first = addresses.value(address, -1); first >= 0) {
                // A receipt message already set stands. An address match never sets receiptTaken,
                // since the row's own number is free.
                if (row.duplicateOf.isEmpty())
                    row.duplicateOf = tr("房屋地址和联系人电话与第 %1 行相同").arg(m_rows.at(first).rowNumber);
            } else {
                addresses.insert(address, i);
            }
        }
    }
    // With no keys at all, the register is not read.
    if (receipts.isEmpty() && addresses.isEmpty())
        return;
    // Against the register: one pass over its rows, looking each up among
    // the sheet's keys, so the memory grows with the sheet, not the register.
    auto st = m_db.prepare(Sql(QStringLiteral("SELECT SJH, FWDZ, LXRDH1 FROM %1 ORDER BY ID").arg(m_table)));
    QSet<int> byReceipt, byAddress;
    qint64 scanned = 0;
    while (st->step()) {
        // Asked every 4096 register rows, reporting the sheet as done; a stop returns with only
        // part of the register compared.
        if (progress && ++scanned % (ProgressEvery * 8) == 0 && !progress(m_rows.size(), m_rows.size()))
            return;
        const QString stored = st->value(0).toString();
        // A stored receipt match overrides an in-sheet message, and byReceipt keeps the first
        // stored row in ID order as the one named. Only the first sheet row with each key is
        // looked up; later ones already point to it.
        if (const int i = receipts.value(receiptKey(stored), -1); i >= 0 && !byReceipt.contains(i)) {
            m_rows[i].duplicateOf = tr("收件号与已登记的 %1 相同").arg(stored);
            m_rows[i].receiptTaken = true;
            byReceipt.insert(i);
        }
        // Trimmed like the sheet's cells, so both keys are built alike.
        const QString address = st->value(1).toString().trimmed(), phone = st->value(2).toString().trimmed();
        if (address.isEmpty() || phone.isEmpty())
            continue;
        const int i = addresses.value(address + QChar(0x1f) + phone, -1);
        // A row already matched by receipt in the register keeps that message. Otherwise the first
        // stored row with the same address and phone is named, replacing any in-sheet message.
        if (i >= 0 && !byReceipt.contains(i) && !byAddress.contains(i)) {
            m_rows[i].duplicateOf = tr("房屋地址和联系人电话与已登记的收件号 %1 相同").arg(stored);
            byAddress.insert(i);
        }
    }
}

void RegisterImport::setAddLookup(int index, bool add)
{
    // Out-of-range indexes are ignored. For a user who may not add, the flag stays false, so those
    // rows remain refused.
    if (index >= 0 && index < m_unknown.size())
        m_unknown[index].add = add && mayAddLookups();
}

void RegisterImport::setImportDuplicate(int row, bool import)
{
    // Out-of-range rows are ignored; the flag matters only while the row's verdict is Duplicate.
    if (row >= 0 && row < m_rows.size())
        m_rows[row].importDuplicate = import;
}

ImportRow::Verdict RegisterImport::verdict(int index) const
{
    const ImportRow &row = m_rows.at(index);
    // Refusal comes before duplication: a repeated row that fails a check, or names an unknown
    // text not chosen for adding, is Refused.
    if (!row.refusals.isEmpty())
        return ImportRow::Verdict::Refused;
    for (int lookup : row.unknownLookups) {
        if (!m_unknown.at(lookup).add)
            return ImportRow::Verdict::Refused;
    }
    return row.duplicateOf.isEmpty() ? ImportRow::Verdict::Ready : ImportRow::Verdict::Duplicate;
}

RegisterImport::Tally RegisterImport::tally() const
{
    // Recomputed from verdict on each call, so it reflects every choice made since prepare.
    Tally t;
    for (int i = 0; i < m_rows.size(); ++i) {
        switch (verdict(i)) {
        case ImportRow::Verdict::Ready:
            ++t.ready;
            break;
        case ImportRow::Verdict::Duplicate:
            ++t.duplicates;
            t.chosenDuplicates += m_rows.at(i).importDuplicate ? 1 : 0;
            break;
        case ImportRow::Verdict::Refused:
            ++t.refused;
            break;
        }
    }
    return t;
}

QStringList RegisterImport::refusalsOf(int index) const
{
    const ImportRow &row = m_rows.at(index);
    QStringList lines;
    for (const ImportCellNote &note : row.refusals)
        lines << note.message;
    // After the cell refusals comes one line per unknown text not chosen. The administrator is
    // told it can be added; other users are told to ask an administrator.
    for (int lookup : row.unknownLookups) {
        const UnknownLookup &unknown = m_unknown.at(lookup);
        if (unknown.add)
            continue;
        const QString caption = columnCaption(m_table, unknown.field);
        lines << (mayAddLookups()
                      ? tr("%1“%2”不在基础数据中，可选择加入。").arg(caption, unknown.value)
                      : tr("%1“%2”不在基础数据中，请管理员先在基础数据维护中加入。").arg(caption, unknown.value));
    }
    return lines;
}

QStringList RegisterImport::receiptNumbers(int count)
{
    // Returns count numbers that clash with no sheet row and no stored row. Each pass asks
    // nextReceiptNos for a longer run (count, then twice count, and so on) and filters it from the
    // start. With count 2 and the first offered number already in the sheet, the first pass keeps
    // one; the second asks for 4 and returns the first two free ones.
    if (count == 0)
        return {};
    QSet<QString> inSheet;
    // Every row's number counts, refused and skipped rows included.
    for (const ImportRow &row : std::as_const(m_rows))
        inSheet.insert(receiptKey(row.values.value(QStringLiteral("SJH")).toString()));
    // Prepared once with a placeholder binding and rebound for each number.
    auto taken = m_db.prepare(Sql(QStringLiteral("SELECT 1 FROM %1 WHERE SJH=? LIMIT 1").arg(m_table), {QString()}));
    // A number typed into an older row, or into the sheet, may lie ahead of
    // the numbering: such numbers are passed over.
    for (int offered = count;; offered += count) {
        QStringList numbers;
        for (const QString &number : nextReceiptNos(m_db, m_table, offered)) {
            taken->reset();
            taken->bind(0, number);
            if (!inSheet.contains(receiptKey(number)) && !taken->step())
                numbers << number;
            if (numbers.size() == count)
                return numbers;
        }
    }
}

Result<ImportSummary> RegisterImport::commit(const QString &fileName, const Progress &progress)
{
    QList<int> toWrite;
    int needNumbers = 0;
    ImportSummary summary;
    // needNumbers counts the written rows whose receipt number is empty or already taken.
    for (int i = 0; i < m_rows.size(); ++i) {
        const ImportRow::Verdict v = verdict(i);
        if (v == ImportRow::Verdict::Refused) {
            ++summary.refused;
        } else if (v == ImportRow::Verdict::Duplicate && !m_rows.at(i).importDuplicate) {
            ++summary.skipped;
        } else {
            toWrite << i;
            const ImportRow &row = m_rows.at(i);
            if (row.receiptTaken || row.values.value(QStringLiteral("SJH")).toString().isEmpty())
                ++needNumbers;
        }
    }

    // The typed fields are bound anew for every row (a default where the
    // sheet leaves one empty); what every row gets alike is bound once.
    const QVariantHash defaults = newRowDefaults(m_table);
    QStringList columns;
    QVariantList fallback;
    for (const ImportField &field : fields(m_table)) {
        columns << field.name;
        fallback << defaults.value(field.name);
    }
    const qsizetype typed = columns.size();
    const qsizetype receiptColumn = columns.indexOf(QStringLiteral("SJH"));
    // The typed slots are placeholders rebound for each row; the values appended after them are
    // bound once with the statement.
    QVariantList values(typed);
    const QVariantHash same = {{QStringLiteral("LRR"), CurrentUser.YHXM},
                               {QStringLiteral("LRRQ"), QDate::currentDate()},
                               {QStringLiteral("SSFD"), CurrentUser.SSFD}};
    for (const QVariantHash &fixed : {same, defaults}) {
        for (auto it = fixed.cbegin(); it != fixed.cend(); ++it) {
            if (!columns.contains(it.key())) {
                columns << it.key();
                values << it.value();
            }
        }
    }

    Transaction transaction(m_db);
    // Lookup texts go in before any row, inside the same transaction, so a rolled-back import adds
    // none.
    for (const UnknownLookup &unknown : std::as_const(m_unknown)) {
        if (!unknown.add)
            continue;
        const TableDef *list = lookupListOf(unknown.field);
        m_db.execute(
            Sql(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(list->name, unknown.field), {unknown.value}));
        ++summary.lookupsAdded;
    }

    // Drawn before any insert, so the clash check sees only rows stored before this import.
    QStringList numbers = receiptNumbers(needNumbers);
    const QStringList marks(columns.size(), QStringLiteral("?"));
    auto insert = m_db.prepare(Sql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(m_table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                   values));
    QStringList stored; // the receipt number of each row written, in order
    stored.reserve(toWrite.size());
    int nextNumber = 0;
    for (int n = 0; n < toWrite.size(); ++n) {
        // A stop returns before transaction.commit is reached.
        if (progress && n % ProgressEvery == 0 && !progress(n, toWrite.size()))
            return Outcome::refused(QString());
        const ImportRow &row = m_rows.at(toWrite.at(n));
        QString receipt = row.values.value(QStringLiteral("SJH")).toString();
        // Numbers are used in write order: the n-th row needing one takes numbers[n - 1].
        if (row.receiptTaken || receipt.isEmpty())
            receipt = numbers.at(nextNumber++);
        insert->reset();
        // Only typed columns are rebound. An absent value takes the field's default, and the
        // receipt column always gets the final number, given or generated.
        for (qsizetype c = 0; c < typed; ++c)
            insert->bind(int(c),
                         c == receiptColumn ? QVariant(receipt) : row.values.value(columns.at(c), fallback.at(c)));
        insert->exec();
        stored << receipt;
    }
    if (progress && !progress(toWrite.size(), toWrite.size()))
        return Outcome::refused(QString());
    summary.imported = toWrite.size();
    // Written inside the transaction, so the log entry stands or falls with the rows.
    WriteLog(m_db, tr("导入数据"),
             tr("%1：导入 %2 条，跳过 %3 条，拒绝 %4 条，文件 %5")
                 .arg(tableCaption(m_table))
                 .arg(summary.imported)
                 .arg(summary.skipped)
                 .arg(summary.refused)
                 .arg(fileName));
    transaction.commit();

    // Results are set only after the commit: every row Skipped, then written rows Imported with
    // their numbers, then Refused by verdict. Duplicates left out stay Skipped.
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i].result = ImportRow::Result::Skipped;
    for (int n = 0; n < toWrite.size(); ++n) {
        m_rows[toWrite.at(n)].result = ImportRow::Result::Imported;
        m_rows[toWrite.at(n)].receiptNo = stored.at(n);
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        if (verdict(i) == ImportRow::Verdict::Refused)
            m_rows[i].result = ImportRow::Result::Refused;
    }
    return summary;
}

QByteArray RegisterImport::reportCsv() const
{
    QStringList lines = {tr("行号,结果,收件号,说明")};
    for (int i = 0; i < m_rows.size(); ++i) {
        const ImportRow &row = m_rows.at(i);
        QString result, note;
        switch (row.result) {
        case ImportRow::Result::Imported:
            result = tr("已导入");
            // A renumbered row says what its number repeated and that it got a new one.
            note = row.receiptTaken ? row.duplicateOf + tr("，已编新收件号") : row.duplicateOf;
            break;
        case ImportRow::Result::Skipped:
            result = tr("已跳过");
            note = row.duplicateOf;
            break;
        case ImportRow::Result::Refused:
            result = tr("被拒绝");
            note = refusalsOf(i).join(QLatin1Char(' '));
            break;
        case ImportRow::Result::Pending:
            // Pending: prepare ran but commit did not, or did not finish.
            result = tr("未导入");
            break;
        }
        // The stored number once the row is written, otherwise what the sheet gave.
        const QString receipt =
            row.receiptNo.isEmpty() ? row.values.value(QStringLiteral("SJH")).toString() : row.receiptNo;
        lines << QStringList{QString::number(row.rowNumber), result, csvField(receipt), csvField(note)}.join(
            QLatin1Char(','));
    }
    // A UTF-8 byte-order mark first, and CRLF after every line, the last included.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

} // namespace brel
