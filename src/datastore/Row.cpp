/*
 * Stores a result row compactly. Each field is a Cell tagged by StorageKind: integers and doubles
 * sit in place, while text (as UTF-8) and blobs are an offset and length into the row's shared
 * m_text buffer. Rows are built either from QVariants through cellOf() or field by field through
 * the append methods. value(), text() and integer() read them back, making a QString only when
 * asked.
 */
#include "datastore/Row.h"

namespace brel {

// The kind follows the variant's type alone: any type not listed, such as a QDate, is stored as
// Text through its toString().
StorageKind storageKindOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return StorageKind::Null;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return StorageKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return StorageKind::Double;
    case QMetaType::QByteArray:
        return StorageKind::Blob;
    default:
        return StorageKind::Text;
    }
}

// A negative count gives an empty row; each new Cell is default-constructed with kind Null.
Row::Row(int columns) : m_cells(std::max(columns, 0))
{
}

Row::Row(std::initializer_list<QVariant> values)
{
    m_cells.reserve(int(values.size()));
    for (const QVariant &v : values)
        m_cells.append(cellOf(v));
}

QVariant Row::value(int col) const
{
    if (col < 0 || col >= m_cells.size())
        return QVariant();
    const Cell &c = m_cells.at(col);
    switch (c.kind) {
    case Kind::Null:
        return QVariant();
    case Kind::Integer:
        return QVariant(c.i);
    case Kind::Double:
        return QVariant(c.d);
    case Kind::Text:
        // The text is decoded from its UTF-8 slice on every call; nothing decoded is kept.
        return QString::fromUtf8(m_text.constData() + c.t.offset, c.t.length);
    case Kind::Blob:
        return QByteArray(m_text.constData() + c.t.offset, c.t.length);
    }
    return QVariant();
}

QString Row::text(int col) const
{
    if (!isText(col))
        return {};
    const Cell &c = m_cells.at(col);
    return QString::fromUtf8(m_text.constData() + c.t.offset, c.t.length);
}

QByteArrayView Row::textBytes(int col) const
{
    if (!isText(col))
        return {};
    const Cell &c = m_cells.at(col);
    return QByteArrayView(m_text.constData() + c.t.offset, c.t.length);
}

bool Row::isNull(int col) const
{
    return col < 0 || col >= m_cells.size() || m_cells.at(col).kind == Kind::Null;
}

qint64 Row::integer(int col) const
{
    if (col < 0 || col >= m_cells.size())
        return 0;
    const Cell &c = m_cells.at(col);
    if (c.kind == Kind::Integer)
        return c.i;
    // A double or a text goes through value() and QVariant::toLongLong(), so the result follows
    // Qt's conversion for that type.
    return c.kind == Kind::Null ? 0 : value(col).toLongLong();
}

Row::Cell Row::cellOf(const QVariant &value)
{
    Cell c;
    // Zeroes the whole union before one member is set, so a Null cell carries no leftover bits.
    c.i = 0;
    c.kind = storageKindOf(value);
    switch (c.kind) {
    case Kind::Null:
        break;
    case Kind::Integer:
        c.i = value.toLongLong();
        break;
    case Kind::Double:
        c.d = value.toDouble();
        break;
    case Kind::Text:
    case Kind::Blob: {
        const QByteArray bytes = c.kind == Kind::Text ? value.toString().toUtf8() : value.toByteArray();
        // The offset is taken before the bytes are appended: with 10 bytes already stored, a
        // 4-byte text gets offset 10 and length 4.
        c.t.offset = int(m_text.size());
        c.t.length = int(bytes.size());
        m_text.append(bytes);
        break;
    }
    }
    return c;
}

void Row::set(int col, const QVariant &value)
{
    if (col < 0)
        return;
    // Setting past the end widens the row with null fields; the replaced field's old bytes stay in
    // m_text, only the cell points elsewhere.
    if (col >= m_cells.size())
        m_cells.resize(col + 1);
    m_cells[col] = cellOf(value);
}

void Row::reserve(int columns, int textBytes)
{
    m_cells.reserve(columns);
    m_text.reserve(textBytes);
}

void Row::appendNull()
{
    m_cells.append(Cell());
}

void Row::appendNulls(int count)
{
    if (count > 0)
        m_cells.resize(m_cells.size() + count);
}

void Row::appendInteger(qint64 v)
{
    Cell c;
    c.kind = Kind::Integer;
    c.i = v;
    m_cells.append(c);
}

void Row::appendDouble(double v)
{
    Cell c;
    c.kind = Kind::Double;
    c.d = v;
    m_cells.append(c);
}

void Row::appendBytes(Kind kind, const char *bytes, int length)
{
    Cell c;
    c.kind = kind;
    c.t.offset = int(m_text.size());
    c.t.length = length;
    m_text.append(bytes, length);
    m_cells.append(c);
}

void Row::appendText(const char *utf8, int length)
{
    appendBytes(Kind::Text, utf8, length);
}

void Row::appendBlob(const char *bytes, int length)
{
    appendBytes(Kind::Blob, bytes, length);
}

bool Row::operator==(const Row &other) const
{
    // Compares through value(), not the cells, so rows with the same values are equal whatever
    // their m_text layout.
    if (size() != other.size())
        return false;
    for (int i = 0; i < size(); ++i)
        if (value(i) != other.value(i))
            return false;
    return true;
}

} // namespace brel
