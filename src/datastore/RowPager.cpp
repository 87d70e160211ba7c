/*
 * Pages the rows of one statement by view position. row() looks in the cache, then in the pinned
 * rows, then calls readAround(). readAround() turns a view range into live positions by skipping
 * pinned ones, and readLive() picks a keyed continuation from a cached neighbour, a reversed read
 * or OFFSET. fetch() builds each wrapped SELECT from afterCondition(), pinnedCondition(), the
 * select list and LIMIT/OFFSET, binding values in the same order as the text. setStatement() comes
 * first; m_count stays -1 until the end or a count is known, and clear() drops rows and pins but
 * keeps the column choice.
 */
#include "datastore/RowPager.h"

#include "datastore/OperationLog.h"

#include <algorithm>

namespace brel {

using SqlText::quoteName;

// Values of different metatypes never match here: an int 1 and a qint64 1 differ.
bool sameStored(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.metaType() == b.metaType() && a == b;
}

void RowPager::setStatement(const Sql &sql, const Layout &layout)
{
    clear();
    m_sql = sql;
    // The same columns (a re-sort): the columns read and their select list
    // stay until setColumnsRead() says otherwise.
    bool keep = layout.names == m_layout.names;
    m_layout = layout;
    // A re-sort can change the order columns, so the narrowed column set survives only if pages
    // still wrap and it already holds the key and every new order column.
    if (keep && !m_read.isEmpty()) {
        keep = wraps() && (m_layout.idField < 0 || m_read.value(m_layout.idField));
        for (int f : m_layout.keyFields)
            keep = keep && m_read.value(f);
    }
    if (!keep) {
        m_read.clear();
        m_selectList = QStringLiteral("*");
    }
}

void RowPager::setColumnsRead(const QVector<bool> &read)
{
    QVector<bool> wanted;
    // Only pages that wrap the statement can leave columns out, and only
    // when every column has a name of its own to be asked by.
    if (!read.isEmpty() && wraps() && m_layout.names.size() == m_layout.columns) {
        wanted = read;
        // Pads with false or cuts to the result's width.
        wanted.resize(m_layout.columns);
        if (m_layout.idField >= 0)
            wanted[m_layout.idField] = true;
        for (int f : m_layout.keyFields)
            wanted[f] = true;
        // All columns wanted is the same as none chosen; normalizing to empty keeps the select
        // list `*`.
        if (!wanted.contains(false))
            wanted.clear();
    }
    // Not QList's ==: for two empty lists it hands memcmp a null pointer.
    if (wanted.size() == m_read.size() && std::equal(wanted.cbegin(), wanted.cend(), m_read.cbegin()))
        return;
    bool grows = false;
    // Cached rows must be dropped only when a column now wanted was not read before: {1,0,1} to
    // {1,1,1} grows, {1,1,1} to {1,0,1} does not.
    if (!m_read.isEmpty()) {
        grows = wanted.isEmpty();
        for (int c = 0; c < wanted.size() && !grows; ++c)
            grows = wanted.at(c) && !m_read.at(c);
    }
    m_read = wanted;
    if (m_read.isEmpty()) {
        m_selectList = QStringLiteral("*");
    } else {
        // Pages name the columns read alone; readRow() puts them back in
        // their places with the others null, so a row keeps the result's layout.
        QStringList columns;
        columns.reserve(m_layout.columns);
        for (int c = 0; c < m_layout.columns; ++c)
            if (m_read.at(c))
                columns << quoteName(m_layout.names.at(c));
        m_selectList = columns.join(QLatin1Char(','));
    }
    // Rows read narrower would lack what is now asked of them.
    if (grows)
        m_cache.clear();
}

std::unique_ptr<Statement> RowPager::preparePage(const std::function<Sql(const QString &columns)> &text)
{
    // With `*` there is no narrower list to fall back from, so an engine error propagates.
    if (m_read.isEmpty())
        return m_prepare(text(m_selectList));
    try {
        return m_prepare(text(m_selectList));
    } catch (const EngineError &e) {
        // A name the outer statement cannot reach (an unnamed expression):
        // pages read every column from now on.
        traceFallback("pages of the shown columns", e);
        m_read.clear();
        m_selectList = QStringLiteral("*");
        m_cache.clear();
        return m_prepare(text(m_selectList));
    }
}

void RowPager::clear()
{
    m_cache.clear();
    m_pinned.clear();
    m_pinnedIds.clear();
    // -1 means the row count is unknown; m_read, m_selectList and m_fetched are kept.
    m_count = -1;
}

Row RowPager::readRow(const Statement &st)
{
    Row r;
    // A page of the columns read names fewer than the result has.
    if (!m_read.isEmpty() && st.columnCount() < m_layout.columns)
        st.readRow(r, m_read);
    else
        st.readRow(r, m_layout.columns);
    ++m_fetched;
    return r;
}

int RowPager::pinnedBefore(int view) const
{
    int n = 0;
    // m_pinned is ordered by position, so the walk stops at the first pin at or past view: pins at
    // 2 and 5 give pinnedBefore(5) = 1.
    for (auto it = m_pinned.begin(); it != m_pinned.end() && it->first < view; ++it)
        ++n;
    return n;
}

int RowPager::viewOfLive(int live) const
{
    int v = live;
    // Each pin at or before the running position pushes the live row one place on: pins {0,3} put
    // live row 2 at view 4.
    for (const auto &[pos, row] : m_pinned) {
        if (pos <= v)
            ++v;
        else
            break;
    }
    return v;
}

const Row *RowPager::row(int view)
{
    // The end is checked only once m_count is known; until then a read past the end just finds
    // nothing.
    if (view < 0 || (m_count >= 0 && view >= m_count))
        return nullptr;
    if (const Row *r = m_cache.find(view))
        return r;
    const auto p = m_pinned.find(view);
    if (p != m_pinned.end())
        return &p->second;
    // readAround() may cache nothing for view (past the end), so the lookup can still give
    // nullptr.
    readAround(view);
    return m_cache.find(view);
}

void RowPager::readAround(int view)
{
    const auto range = m_cache.freeRange(view, m_pageSize);
    const int chunk = std::min(m_readAhead, m_pageSize);
    // Near the end the page ends with the last row: a jump to the end reads
    // one page, by the reversed order.
    const int aligned = m_count >= 0 && view >= m_count - chunk ? m_count - chunk : view / chunk * chunk;
    const int first = std::max({range.first, aligned, 0});
    const int last = std::min(range.second, first + chunk);
    const int liveFirst = first - pinnedBefore(first);
    // Only unpinned positions are asked of the live result.
    int liveWanted = 0;
    for (int v = first; v < last; ++v)
        if (!m_pinned.count(v))
            ++liveWanted;
    bool reachedEnd = false;
    QVector<Row> live = liveWanted > 0 ? readLive(liveFirst, liveWanted, &reachedEnd) : QVector<Row>();
    // Nothing found from past the end only says the end is before it.
    if (reachedEnd && m_count < 0 && (!live.isEmpty() || liveFirst == 0))
        m_count = liveFirst + int(live.size()) + int(m_pinned.size());

    QVector<Row> rows;
    rows.reserve(last - first);
    int next = 0;
    for (int v = first; v < last; ++v) {
        const auto p = m_pinned.find(v);
        if (p != m_pinned.end()) {
            rows.append(p->second);
        } else if (next < live.size()) {
            rows.append(std::move(live[next++]));
        } else {
            // Stops at the first gap, so a short page is cached without holes.
            break;
        }
    }
    m_cache.insertPage(first, std::move(rows), m_pageSize);
}

QVector<Row> RowPager::readLive(int liveFirst, int n, bool *reachedEnd)
{
    *reachedEnd = false;
    // From the start, or without a keyed order, a plain forward read suffices.
    if (!byKey() || liveFirst == 0) {
        QVector<Row> rows = fetch(nullptr, false, liveFirst, n);
        *reachedEnd = rows.size() < n;
        return rows;
    }
    // A cached neighbour gives the order values to continue from.
    if (const Row *before = m_cache.find(viewOfLive(liveFirst - 1))) {
        const Row anchor = *before;
        QVector<Row> rows = fetch(&anchor, false, 0, n);
        *reachedEnd = rows.size() < n;
        return rows;
    }
    if (const Row *after = m_cache.find(viewOfLive(liveFirst + n))) {
        const Row anchor = *after;
        // Read backward so the page ends right before that row; reachedEnd stays false, as this
        // says nothing about the end.
        return fetch(&anchor, true, 0, n);
    }
    const int liveTotal = m_count >= 0 ? m_count - int(m_pinned.size()) : -1;
    if (liveTotal >= 0 && liveFirst > liveTotal / 2) {
        // Nearer the end: the reversed order, skipping the rows after the page.
        const int end = std::min(liveFirst + n, liveTotal);
        if (end <= liveFirst)
            return {};
        // liveTotal 1000, liveFirst 900, n 50: end 950, skip 50 from the end, read 50 backward;
        // fetch reverses them to live rows 900 to 949.
        return fetch(nullptr, true, liveTotal - end, end - liveFirst);
    }
    QVector<Row> rows = fetch(nullptr, false, liveFirst, n);
    *reachedEnd = rows.size() < n;
    return rows;
}

QString RowPager::orderText(bool backward) const
{
    QStringList terms;
    for (int i = 0; i < m_layout.keyFields.size(); ++i) {
        QString term = quoteName(m_layout.keyNames.at(i));
        if (!m_layout.keyCollations.at(i).isEmpty())
            term += QStringLiteral(" COLLATE ") + m_layout.keyCollations.at(i);
        // Reading backward flips every term: an ASC term becomes DESC and the reverse.
        term += m_layout.keyDescending.at(i) != backward ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
        terms << term;
    }
    return terms.join(QStringLiteral(", "));
}

QString RowPager::afterCondition(const Row &anchor, bool backward, QVariantList *values) const
{
    const Layout &l = m_layout;
    const int n = int(l.keyFields.size());
    auto column = [&l](int i) {
        QString c = quoteName(l.keyNames.at(i));
        if (!l.keyCollations.at(i).isEmpty())
            c += QStringLiteral(" COLLATE ") + l.keyCollations.at(i);
        return c;
    };
    // NULL sorts first: it is the smallest value going up, the last going down.
    auto strictlyAfter = [&](int i, QString *text) {
        const QVariant v = anchor.value(l.keyFields.at(i));
        const bool desc = l.keyDescending.at(i) != backward;
        if (v.isNull()) {
            if (desc)
                return false;
            *text = column(i) + QStringLiteral(" IS NOT NULL");
            return true;
        }
        *values << v;
        if (!desc)
            *text = column(i) + QStringLiteral(" > ?");
        else if (l.keyNullable.at(i))
            *text = QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(column(i));
        else
            *text = column(i) + QStringLiteral(" < ?");
        return true;
    };
    auto equal = [&](int i) {
        const QVariant v = anchor.value(l.keyFields.at(i));
        if (v.isNull())
            return column(i) + QStringLiteral(" IS NULL");
        *values << v;
        return column(i) + QStringLiteral(" = ?");
    };

    QString text;
    // A plain bound on the first term lets the engine start its index walk there.
    const QVariant first = anchor.value(l.keyFields.at(0));
    const bool firstDesc = l.keyDescending.at(0) != backward;
    // The bound is left out when the first value is null, or when going down over a nullable
    // column, where it would drop the NULLs that follow.
    if (n > 1 && !first.isNull() && (!firstDesc || !l.keyNullable.at(0))) {
        *values << first;
        text = column(0) + (firstDesc ? QStringLiteral(" <= ? AND ") : QStringLiteral(" >= ? AND "));
    }
    // after(i) = strictlyAfter(i) OR (equal(i) AND after(i + 1)), the key last.
    std::function<QString(int)> after = [&](int i) -> QString {
        QString strict;
        const bool hasStrict = strictlyAfter(i, &strict);
        if (i == n - 1)
            return hasStrict ? strict : QStringLiteral("0");
        if (!hasStrict) {
            const QString eq = equal(i);
            return QStringLiteral("(%1 AND %2)").arg(eq, after(i + 1));
        }
        // eq and rest are built in separate statements so their values are appended in text order;
        // inside arg() the evaluation order would be unspecified.
        const QString eq = equal(i);
        const QString rest = after(i + 1);
        return QStringLiteral("(%1 OR (%2 AND %3))").arg(strict, eq, rest);
    };
    // Ascending a then key id with anchor (5, 9) gives `a >= ? AND (a > ? OR (a = ? AND id > ?))`,
    // bound 5, 5, 5, 9.
    return text + after(0);
}

QString RowPager::pinnedCondition(QVariantList *values) const
{
    // Pinned rows are shown at their own places, so live reads leave them out by key.
    if (m_pinnedIds.isEmpty() || m_layout.idName.isEmpty())
        return QString();
    QStringList marks;
    for (qint64 id : m_pinnedIds) {
        marks << QStringLiteral("?");
        *values << id;
    }
    return QStringLiteral("%1 NOT IN (%2)").arg(quoteName(m_layout.idName), marks.join(QLatin1Char(',')));
}

QString RowPager::offsetStatement(const QString &where, const QString &columns) const
{
    if (!m_layout.offsetOrder.isEmpty())
        return QStringLiteral("SELECT %4 FROM (%1)%2 ORDER BY %3")
            .arg(m_sql.text, where, m_layout.offsetOrder, columns);
    // Run as written only when nothing is added and it has no top-level LIMIT that the appended
    // LIMIT/OFFSET would clash with.
    if (where.isEmpty() && SqlText::findTopLevel(m_sql.text, QLatin1String("LIMIT")) < 0)
        return m_sql.fullText();
    return QStringLiteral("SELECT * FROM (%1)%2").arg(m_sql.fullText(), where);
}

QVector<Row> RowPager::fetch(const Row *anchor, bool backward, int offset, int limit)
{
    // A far page without an anchor: the row at offset - 1 is read with its order columns only and
    // set into an otherwise null row, which then serves as the anchor.
    if (byKey() && offset > 0 && !anchor) {
        // A far page starts after the row before it, found by its order
        // values alone: the engine skips rows along an index that holds them
        // without reading the rows themselves.
        QVariantList values = m_sql.values;
        const QString pinned = pinnedCondition(&values);
        QStringList columns;
        for (const QString &name : m_layout.keyNames)
            columns << quoteName(name);
        // OFFSET 499 reaches the 500th row, so the page starts at the 501st.
        values << offset - 1;
        auto st = m_prepare(
            Sql(QStringLiteral("SELECT %1 FROM (%2)%3 ORDER BY %4 LIMIT 1 OFFSET ?")
                    .arg(columns.join(QLatin1Char(',')), m_sql.text,
                         pinned.isEmpty() ? QString() : QStringLiteral(" WHERE ") + pinned, orderText(backward)),
                values));
        if (!st->step())
            return {};
        Row before(m_layout.columns);
        for (int i = 0; i < m_layout.keyFields.size(); ++i)
            before.set(m_layout.keyFields.at(i), st->value(i));
        // Drops the key statement before the page statement is prepared, so only one is open.
        st.reset();
        return fetch(&before, backward, 0, limit);
    }
    QVariantList values = m_sql.values;
    QStringList conditions;
    if (anchor)
        conditions << afterCondition(*anchor, backward, &values);
    const QString pinned = pinnedCondition(&values);
    if (!pinned.isEmpty())
        conditions << pinned;
    const QString where =
        conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));

    // Values are bound in text order: the statement's own, the anchor's, the pinned keys, LIMIT,
    // then OFFSET.
    values << limit;
    // OFFSET paging always binds an OFFSET, even 0; keyed pages only when they skip.
    const bool skips = offset > 0 || !byKey();
    if (skips)
        values << offset;
    auto st = preparePage([&](const QString &columns) {
        QString text;
        if (byKey()) {
            text = QStringLiteral("SELECT %4 FROM (%1)%2 ORDER BY %3")
                       .arg(m_sql.text, where, orderText(backward), columns);
        } else {
            text = offsetStatement(where, columns);
        }
        text += QStringLiteral(" LIMIT ?");
        if (skips)
            text += QStringLiteral(" OFFSET ?");
        return Sql(text, values);
    });
    QVector<Row> rows;
    rows.reserve(limit);
    while (rows.size() < limit && st->step())
        rows.append(readRow(*st));
    if (backward)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

int RowPager::count()
{
    if (m_count >= 0)
        return m_count;
    // false: the counter may count now.
    const qint64 known = m_counter ? m_counter(Sql(m_sql.text, m_sql.values), false) : -1;
    int live = 0;
    if (known >= 0) {
        live = int(known);
    } else {
        auto st = m_prepare(SqlText::countOf(Sql(m_sql.text, m_sql.values)));
        live = st->step() ? int(st->int64(0)) : 0;
    }
    if (!m_pinnedIds.isEmpty()) {
        // Pinned rows are counted at their place, not where the result has them.
        QVariantList values = m_sql.values;
        QStringList marks;
        for (qint64 id : m_pinnedIds) {
            marks << QStringLiteral("?");
            values << id;
        }
        auto in = m_prepare(Sql(QStringLiteral("SELECT COUNT(*) FROM (%1) WHERE %2 IN (%3)")
                                    .arg(m_sql.text, quoteName(m_layout.idName), marks.join(QLatin1Char(','))),
                                values));
        if (in->step())
            live -= int(in->int64(0));
    }
    m_count = live + int(m_pinned.size());
    return m_count;
}

int RowPager::knownCount()
{
    if (m_count >= 0)
        return m_count;
    // Rows written since are counted at their place: only count() knows.
    if (!m_counter || !m_pinnedIds.isEmpty() || !m_pinned.empty())
        return -1;
    const qint64 known = m_counter(Sql(m_sql.text, m_sql.values), true);
    if (known >= 0)
        m_count = int(known);
    return m_count;
}

int RowPager::available(int upTo)
{
    if (upTo <= 0)
        return 0;
    if (m_count >= 0)
        return std::min(m_count, upTo);
    // Reading the last wanted row settles most calls with one page.
    if (row(upTo - 1))
        return upTo;
    // Reading ended the live result before upTo, so it is counted now.
    if (m_count >= 0)
        return std::min(m_count, upTo);
    int n = 0;
    // The end is still unknown: walk row by row, mostly from the cache.
    while (n < upTo && row(n))
        ++n;
    return n;
}

Row RowPager::readById(qint64 id)
{
    if (m_layout.idName.isEmpty())
        return {};
    QVariantList values = m_sql.values;
    values << id;
    auto st = m_prepare(
        Sql(QStringLiteral("SELECT * FROM (%1) WHERE %2 = ?").arg(m_sql.text, quoteName(m_layout.idName)), values));
    // A result of another width than the layout, or no such row, gives an empty Row.
    if (st->columnCount() != m_layout.columns || !st->step())
        return {};
    return readRow(*st);
}

int RowPager::locate(qint64 id)
{
    if (m_layout.idField < 0)
        return -1;
    for (const auto &[pos, r] : m_pinned)
        if (r.integer(m_layout.idField) == id)
            return pos;
    const int cached = m_cache.findId(id, m_layout.idField);
    if (cached >= 0)
        return cached;
    // A pinned key is left out of every live read, so no live position can hold it.
    if (m_pinnedIds.contains(id))
        return -1;

    int live = 0;
    if (byKey()) {
        const Row found = readById(id);
        if (found.isEmpty())
            return -1;
        // Its place is the number of rows before it in the order.
        QVariantList values = m_sql.values;
        // The rows before it in the order (afterCondition read backward) give its live position.
        QString where = afterCondition(found, true, &values);
        const QString pinned = pinnedCondition(&values);
        if (!pinned.isEmpty())
            where += QStringLiteral(" AND ") + pinned;
        auto st = m_prepare(Sql(QStringLiteral("SELECT COUNT(*) FROM (%1) WHERE %2").arg(m_sql.text, where), values));
        live = st->step() ? int(st->int64(0)) : 0;
        const int view = viewOfLive(live);
        // The row was not found in the cache, so a cached row at its position is another one.
        if (m_cache.contains(view))
            m_cache.clear(); // the file changed under the cached rows
        const auto range = m_cache.freeRange(view, m_pageSize);
        const int last = std::min(range.second, view + std::min(m_readAhead, m_pageSize));
        int liveAfter = 0;
        for (int v = view + 1; v < last; ++v)
            if (!m_pinned.count(v))
                ++liveAfter;
        // found heads the page, followed by the rows after it.
        QVector<Row> rest = liveAfter > 0 ? fetch(&found, false, 0, liveAfter) : QVector<Row>();
        QVector<Row> rows{found};
        int next = 0;
        for (int v = view + 1; v < last; ++v) {
            const auto p = m_pinned.find(v);
            if (p != m_pinned.end())
                rows.append(p->second);
            else if (next < rest.size())
                rows.append(std::move(rest[next++]));
            else
                break;
        }
        m_cache.insertPage(view, std::move(rows), m_pageSize);
        return view;
    }

    // Without a keyed order: one short pass over the keys.
    QVariantList values = m_sql.values;
    const QString pinned = pinnedCondition(&values);
    auto st =
        m_prepare(Sql(QStringLiteral("SELECT %1 FROM (%2)")
                          .arg(quoteName(m_layout.idName),
                               offsetStatement(pinned.isEmpty() ? QString() : QStringLiteral(" WHERE ") + pinned)),
                      values));
    bool hit = false;
    while (st->step()) {
        if (st->int64(0) == id) {
            hit = true;
            break;
        }
        ++live;
    }
    if (!hit) {
        // A full pass without a hit has counted every live row.
        if (m_count < 0)
            m_count = live + int(m_pinned.size());
        return -1;
    }
    const int view = viewOfLive(live);
    // Reads the page there and checks the key, as the result may have changed between the two
    // statements.
    const Row *r = row(view);
    return r && r->integer(m_layout.idField) == id ? view : -1;
}

void RowPager::pin(int view, const Row &values)
{
    // A second pin at the same position replaces the first; without a key column the row is not
    // left out of live reads.
    m_pinned[view] = values;
    if (m_layout.idField >= 0)
        m_pinnedIds.insert(values.integer(m_layout.idField));
    m_cache.update(view, values);
}

void RowPager::removeAt(int view, qint64 id)
{
    m_cache.removeRow(view);
    std::map<int, Row> shifted;
    for (auto &[pos, r] : m_pinned) {
        // Pins after the removed position move up one; a pin at it is dropped.
        if (pos < view)
            shifted.emplace(pos, std::move(r));
        else if (pos > view)
            shifted.emplace(pos - 1, std::move(r));
    }
    m_pinned = std::move(shifted);
    m_pinnedIds.remove(id);
    // Only a known, nonzero count goes down.
    if (m_count > 0)
        --m_count;
}

} // namespace brel
