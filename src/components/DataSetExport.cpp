#include "components/DataSetExport.h"

#include "datastore/SqlText.h"

#include <QDate>

namespace brel {

QString spreadsheetNumberFormat(const QString &pattern)
{
    if (pattern == QLatin1String("#0.00") || pattern == QLatin1String("%0.2f"))
        return QStringLiteral("0.00");
    if (pattern == QLatin1String("0.0000"))
        return QStringLiteral("0.0000");
    return {};
}

DataSetTableSource::DataSetTableSource(DataSet *dataSet, const GridColumns &columns, CellHook hook,
                                       const QVector<bool> &hookColumns)
    : m_dataSet(dataSet), m_columns(columns), m_hook(std::move(hook)), m_hookColumns(hookColumns)
{
}

DataSetTableSource::~DataSetTableSource() = default;

QStringList DataSetTableSource::captions() const
{
    QStringList out;
    for (const GridColumn &c : m_columns)
        out << c.caption;
    return out;
}

void DataSetTableSource::start()
{
    m_stmt.reset();
    m_row = 0;
    if (!m_dataSet || !m_dataSet->isActive())
        return;
    const Sql &sql = m_dataSet->sql();
    // The statement names the exported fields alone: a register row has
    // four times as many, and the engine would take every one apart.
    QStringList named;
    for (const GridColumn &c : m_columns) {
        const QString name = SqlText::quoteName(c.field);
        if (m_dataSet->fieldIndex(c.field) >= 0 && !named.contains(name))
            named << name;
    }
    if (!named.isEmpty()) {
        try {
            m_stmt = m_dataSet->database()->prepare(Sql(
                QStringLiteral("SELECT %1 FROM (%2)").arg(named.join(QLatin1Char(',')), sql.fullText()), sql.values));
        } catch (const EngineError &) {
            // A field the outer statement cannot name (two of the same
            // name): the statement as it is.
            m_stmt.reset();
        }
    }
    if (!m_stmt)
        m_stmt = m_dataSet->database()->prepare(sql);
    m_resultColumn.fill(-1, m_columns.size());
    m_types.fill(FieldType::Unknown, m_columns.size());
    m_moneyFormats.clear();
    for (int c = 0; c < m_columns.size(); ++c) {
        const QString &format = m_columns.at(c).format;
        m_moneyFormats << spreadsheetNumberFormat(format.isEmpty() ? QStringLiteral("#0.00") : format);
        const QString &field = m_columns.at(c).field;
        for (int i = 0; i < m_stmt->columnCount(); ++i) {
            if (m_stmt->columnName(i).compare(field, Qt::CaseInsensitive) == 0) {
                m_resultColumn[c] = i;
                break;
            }
        }
        const int f = m_dataSet->fieldIndex(field);
        if (f >= 0)
            m_types[c] = m_dataSet->fieldInfo(f).type;
    }
}

namespace {

/// Whether a shown text reads as a number: what a workbook keeps as one and
/// HTML aligns right. Cheaper than parsing, and the workbook parses anyway.
bool looksNumeric(const QString &text)
{
    bool digit = false;
    for (QChar ch : text) {
        const ushort u = ch.unicode();
        if (u >= '0' && u <= '9')
            digit = true;
        else if (u != '.' && u != '-' && u != '+' && u != 'e' && u != 'E')
            return false;
    }
    return digit;
}

} // namespace

void DataSetTableSource::applyHook(int column, ExportCell &cell) const
{
    const QString before = cell.text;
    m_hook(m_row, column, cell.text);
    if (cell.text != before)
        cell.isNumber = false;
}

bool DataSetTableSource::next(QVector<ExportCell> &row)
{
    if (!m_stmt || !m_stmt->step()) {
        m_stmt.reset();
        return false;
    }
    row.resize(m_columns.size());
    for (int c = 0; c < m_columns.size(); ++c) {
        ExportCell &cell = row[c];
        cell.text = QString();
        cell.utf8 = QByteArray();
        cell.isNumber = false;
        cell.numberFormat = QString();
        const int col = m_resultColumn.at(c);
        if (col >= 0) {
            const FieldType fieldType = m_types.at(c);
            const bool plainText =
                fieldType == FieldType::Text || fieldType == FieldType::Memo || fieldType == FieldType::Unknown;
            // A text the hook leaves alone goes to a UTF-8 file in the bytes
            // it is stored in; so does a date stored as the very text it shows.
            const QString &format = m_columns.at(c).format;
            const bool plainDate =
                fieldType == FieldType::Date && (format.isEmpty() || format == QLatin1String("yyyy-MM-dd"));
            if (m_utf8 && (plainText || plainDate) && !hooked(c)) {
                const QByteArrayView bytes = m_stmt->textBytes(col);
                if (!bytes.isNull() && (plainText || isIsoDayText(bytes))) {
                    cell.utf8 = bytes.toByteArray();
                    continue;
                }
            }
            QVariant raw = m_stmt->value(col);
            // Most cells are texts or whole numbers shown as stored: no
            // conversion to go through (what it would give is the same).
            const int stored = raw.metaType().id();
            if (raw.isNull() || (plainText && stored == QMetaType::QString)) {
                cell.text = raw.toString();
                if (hooked(c))
                    applyHook(c, cell);
                continue;
            }
            if (fieldType == FieldType::Integer && stored == QMetaType::LongLong) {
                cell.text = QString::number(raw.toLongLong());
                cell.isNumber = true;
                if (hooked(c))
                    applyHook(c, cell);
                continue;
            }
            if (fieldType == FieldType::Money && (stored == QMetaType::Double || stored == QMetaType::LongLong)) {
                const auto text = stored == QMetaType::Double ? storedMoneyText(raw.toDouble(), format)
                                                              : storedMoneyText(raw.toLongLong(), format);
                if (text) {
                    cell.text = *text;
                    cell.isNumber = looksNumeric(cell.text);
                    if (cell.isNumber)
                        cell.numberFormat = m_moneyFormats.at(c);
                    if (hooked(c))
                        applyHook(c, cell);
                    continue;
                }
            }
            // The same conversion as the data set's rows, so a file shows what the grid shows.
            const QVariant value = fromStorage(raw, fieldType);
            cell.text = displayText(value, m_columns.at(c).format);
            const int type = value.userType();
            if ((type == qMetaTypeId<Money>() || type == QMetaType::Int || type == QMetaType::LongLong ||
                 type == QMetaType::Double) &&
                looksNumeric(cell.text)) {
                cell.isNumber = true;
                if (type == qMetaTypeId<Money>())
                    cell.numberFormat = m_moneyFormats.at(c);
            }
        }
        if (hooked(c))
            applyHook(c, cell);
    }
    ++m_row;
    return true;
}

} // namespace brel
