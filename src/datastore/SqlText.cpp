/*
 * Scans SQL text by hand for the top-level structure needed to rewrite statements. It finds
 * keywords outside quotes, comments and brackets, counts positional ? marks, splits off ORDER BY,
 * finds the base table, and derives count and single-row statements. walkTopLevel is the shared
 * scanner: inQuotes follows quoted texts, and the scanner skips comments and parentheses and
 * counts the marks before a position. countOf and rowStatement use that count to trim sql.values
 * to the part of the text they keep. parseOrderBy and termColumn take a split-off order clause
 * apart into terms and plain column names.
 */
#include "datastore/SqlText.h"

#include <QRegularExpression>

namespace brel::SqlText {

namespace {

// Any Unicode letter or digit qualifies here, unlike isPlainIdentifier, which accepts ASCII only.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

/// Follows quoted texts and names: true while c is part of one (its
/// opening and closing marks included), keeping the closing mark in quote.
bool inQuotes(QChar c, QChar &quote)
{
    // A doubled quote inside a text, as in 'it''s', closes the text and at once reopens it, so
    // every character of it still reports true.
    if (!quote.isNull()) {
        if (c == quote)
            quote = QChar();
        return true;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
        quote = c;
    else if (c == QLatin1Char('['))
        quote = QLatin1Char(']');
    return !quote.isNull();
}

/// Walks the top level of a statement: calls visit(i) for every character
/// outside quotes, comments and brackets; stops when visit returns true.
/// Returns where it stopped, or -1. Counts positional marks on the way.
template <typename Visit> int walkTopLevel(const QString &t, int from, int *marks, Visit visit)
{
    // n counts the marks outside quotes and comments at any depth, including those before from, so
    // marks always counts from the start of the text.
    int depth = 0;
    int n = 0;
    QChar quote;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // Characters before from still move the quote and depth state, but they, parentheses and
        // marks never reach visit.
        if (inQuotes(c, quote))
            continue;
        // A line comment with no newline after it runs to the end of the text, so the scan stops
        // there.
        if (c == QLatin1Char('-') && i + 1 < t.size() && t.at(i + 1) == QLatin1Char('-')) {
            const int end = t.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                break;
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < t.size() && t.at(i + 1) == QLatin1Char('*')) {
            const int end = t.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                break;
            i = end + 1;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char('?')) {
            ++n;
        } else if (depth == 0 && i >= from && visit(i)) {
            if (marks)
                *marks = n;
            return i;
        }
    }
    if (marks)
        *marks = n;
    return -1;
}

// Example: at ORDERS, ORDER is rejected because a word character, S, follows it.
bool wordAt(const QString &t, int i, QLatin1String word)
{
    if (i > 0 && isWordChar(t.at(i - 1)))
        return false;
    if (t.mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    return i + word.size() >= t.size() || !isWordChar(t.at(i + word.size()));
}

/// The ORDER keyword followed by BY.
int findOrderBy(const QString &t, int *marks = nullptr)
{
    // Only whitespace may stand between ORDER and BY; the result is the position of ORDER.
    return walkTopLevel(t, 0, marks, [&t](int i) {
        if (!wordAt(t, i, QLatin1String("ORDER")))
            return false;
        int j = i + 5;
        while (j < t.size() && t.at(j).isSpace())
            ++j;
        return wordAt(t, j, QLatin1String("BY"));
    });
}

/// Splits on top-level commas.
QStringList splitTopLevel(const QString &t)
{
    // Commas inside parentheses or quotes do not split: "a, f(b,c) DESC" gives "a" and " f(b,c)
    // DESC". Parts are not trimmed, and an empty text gives one empty part.
    QStringList parts;
    int start = 0;
    walkTopLevel(t, 0, nullptr, [&](int i) {
        if (t.at(i) == QLatin1Char(',')) {
            parts << t.mid(start, i - start);
            start = i + 1;
        }
        return false;
    });
    parts << t.mid(start);
    return parts;
}

} // namespace

// Returns -1 when the word is not found; marks then holds the total count of marks.
int findTopLevel(const QString &text, QLatin1String word, int from, int *marks)
{
    return walkTopLevel(text, from, marks, [&](int i) { return wordAt(text, i, word); });
}

// Only quoted texts are skipped here; a ? anywhere else counts.
int countMarks(const QString &text)
{
    int marks = 0;
    QChar quote;
    // Marks inside brackets count too, so walk everything.
    for (const QChar c : text) {
        if (!inQuotes(c, quote) && c == QLatin1Char('?'))
            ++marks;
    }
    return marks;
}

Sql splitOrderBy(const Sql &sql)
{
    // A statement that is already split passes through unchanged.
    if (!sql.orderBy.isEmpty())
        return sql;
    int marks = 0;
    const int at = findOrderBy(sql.text, &marks);
    if (at < 0)
        return sql;
    // LIMIT after the order belongs to the whole statement: keep such text whole.
    if (findTopLevel(sql.text, QLatin1String("LIMIT"), at) >= 0)
        return sql;
    const QString clause = sql.text.mid(at);
    // sql.values is kept as it is, so a clause holding marks of its own is left in the text.
    if (countMarks(clause) > 0)
        return sql;
    // Only whitespace follows ORDER, so the first BY in the clause is the keyword. Example: SELECT
    // * FROM TbSale WHERE ZTW=? ORDER BY SJ DESC yields text ending at ZTW=? and orderBy SJ DESC.
    const int by = clause.indexOf(QLatin1String("BY"), 0, Qt::CaseInsensitive);
    Sql out = sql;
    out.text = sql.text.left(at).trimmed();
    out.orderBy = clause.mid(by + 2).trimmed();
    return out;
}

// Example: FROM [TbSale] s gives TbSale without its brackets. A subquery after FROM, or text with
// no top-level FROM, gives an empty string.
QString baseTable(const QString &text)
{
    const int from = findTopLevel(text, QLatin1String("FROM"));
    if (from < 0)
        return QString();
    int i = from + 4;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    const QChar open = i < text.size() ? text.at(i) : QChar();
    if (open == QLatin1Char('"') || open == QLatin1Char('`') || open == QLatin1Char('[')) {
        const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
        const int end = text.indexOf(close, i + 1);
        return end < 0 ? QString() : text.mid(i + 1, end - i - 1);
    }
    int j = i;
    while (j < text.size() && isWordChar(text.at(j)))
        ++j;
    return text.mid(i, j - i);
}

Sql countOf(const Sql &sql)
{
    // The same statement is counted, or its remembered count looked up, at
    // every opening: its text is read word by word once.
    struct Counted {
        QString text;
        bool wrapped = true; ///< counted around the whole statement
        QString counting;    ///< otherwise its own FROM under COUNT(*)
        int marks = 0;       ///< values before that FROM
    };
    // Caches, per thread, only the last text analysed; the values are taken from each call.
    thread_local Counted last;
    const QString &t = sql.text;
    // QString compares a null string equal to an empty one, so the isNull test makes the first
    // call on a thread analyse even an empty text.
    if (last.text.isNull() || last.text != t) {
        Counted c;
        c.text = t;
        bool plain = true;
        // With any of these words at top level, a COUNT(*) over the FROM part would not count the
        // result's rows, so the statement is counted whole.
        for (const char *word : {"DISTINCT", "GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT", "LIMIT"})
            plain = plain && findTopLevel(t, QLatin1String(word)) < 0;
        const int from = plain ? findTopLevel(t, QLatin1String("FROM"), 0, &c.marks) : -1;
        if (from >= 0 && t.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) {
            c.wrapped = false;
            // Example: SELECT a, b FROM TbRental WHERE ZTW=? becomes SELECT COUNT(*) FROM TbRental
            // WHERE ZTW=?, and the values of any marks in the select list (counted in marks) are
            // dropped.
            c.counting = QStringLiteral("SELECT COUNT(*) ") + t.mid(from);
        }
        last = std::move(c);
    }
    if (last.wrapped)
        return sql.countStatement();
    return Sql(last.counting, sql.values.mid(last.marks));
}

Sql rowStatement(const Sql &sql, const QString &table, qint64 id)
{
    const QString &t = sql.text;
    // Grouped or compound statements get an empty Sql.
    for (const char *word : {"GROUP", "UNION", "INTERSECT", "EXCEPT"})
        if (findTopLevel(t, QLatin1String(word)) >= 0)
            return Sql();
    int marks = 0;
    const int where = findTopLevel(t, QLatin1String("WHERE"), 0, &marks);
    // Everything from WHERE on is dropped, together with its values, before the ID condition is
    // added. Example: SELECT * FROM TbSale WHERE ZTW=? ORDER BY SJ with id 7 becomes SELECT * FROM
    // TbSale  WHERE TbSale.ID=? with values [7].
    QVariantList values = where < 0 ? sql.values : sql.values.mid(0, marks);
    values << id;
    const QString head = where < 0 ? t : t.left(where);
    return Sql(head + QStringLiteral(" WHERE %1.ID=?").arg(table), values);
}

QList<OrderTerm> parseOrderBy(const QString &orderBy)
{
    QList<OrderTerm> terms;
    if (orderBy.trimmed().isEmpty())
        return terms;
    // Example: "a.SJH COLLATE NOCASE DESC, ZJ" gives {a.SJH, NOCASE, descending} and {ZJ,
    // ascending}.
    for (QString part : splitTopLevel(orderBy)) {
        part = part.trimmed();
        OrderTerm term;
        // Trailing words: [COLLATE name] [ASC|DESC].
        auto takeLastWord = [&part]() {
            // Gives nothing when the text does not end in a word, or when the word follows
            // something other than whitespace, as in f(x) or a.DESC; a bare SJH is returned but is
            // neither ASC nor DESC, so it stays.
            int j = part.size();
            while (j > 0 && isWordChar(part.at(j - 1)))
                --j;
            if (j == part.size() || (j > 0 && !part.at(j - 1).isSpace()))
                return QString();
            return part.mid(j);
        };
        QString word = takeLastWord();
        if (word.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0 ||
            word.compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0) {
            term.descending = word.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
            part = part.left(part.size() - word.size()).trimmed();
            word = takeLastWord();
        }
        const int collate = findTopLevel(part, QLatin1String("COLLATE"));
        if (collate >= 0) {
            term.collate = part.mid(collate + 7).trimmed();
            part = part.left(collate).trimmed();
        }
        // An empty expression or a NULLS clause empties the whole list, not just this term.
        if (part.isEmpty() || findTopLevel(part, QLatin1String("NULLS")) >= 0)
            return {};
        term.expr = part;
        terms << term;
    }
    return terms;
}

// Example: t."ZJ" gives ZJ, while ZJ*2 and 1 give an empty string, the second because it starts
// with a digit.
QString termColumn(const OrderTerm &term)
{
    QString e = term.expr.trimmed();
    const int dot = e.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        e = e.mid(dot + 1);
    if (e.size() >= 2 && ((e.front() == QLatin1Char('"') && e.back() == QLatin1Char('"')) ||
                          (e.front() == QLatin1Char('[') && e.back() == QLatin1Char(']')) ||
                          (e.front() == QLatin1Char('`') && e.back() == QLatin1Char('`'))))
        e = e.mid(1, e.size() - 2);
    for (QChar c : e)
        if (!isWordChar(c))
            return QString();
    if (e.isEmpty() || e.at(0).isDigit())
        return QString();
    return e;
}

// Always wraps the name in double quotes and doubles any embedded ones: a"b becomes "a""b".
QString quoteName(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

} // namespace brel::SqlText

namespace brel {

// ASCII only, starting with a letter or underscore; an empty name fails.
bool isPlainIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

} // namespace brel
