#pragma once

#include <QDate>
#include <QString>

namespace brel {

class Database;
class EngineError;

/// Writes one entry to the operation log TbLog of the working file: the
/// program's clock as the time, CurrentUser.YHXM as the operator. An
/// activity, operator or details longer than its column is cut to the
/// column's size (counted in characters), so a long text never fails the
/// user's action. Written whatever SysOptions.CZRZ says: the rent-out, sell,
/// void and cancel commands always leave their entry. Engine errors pass on.
void WriteLog(const QString &action, const QString &details);
/// The same entry written to the given open file (a synchronisation writes
/// to the working file before the data module holds it again).
void WriteLog(Database &db, const QString &action, const QString &details);

/// The add, change and delete entries of the management windows: written by
/// WriteLog only while SysOptions.CZRZ (keep the operation log) is on.
/// Returns whether an entry was written.
bool writeRecordLog(const QString &action, const QString &details);

/// The details of an entry about an existing record: "收件号：" + receipt number.
QString receiptLogDetails(const QString &receiptNo);

/// An engine error the program goes on without (a default stands in for the
/// value that could not be read, or a step after the real failure failed
/// too): never silent. It goes to the program's warnings and, once per reason
/// and message in a run, to the operation log as "程序错误" with the reason
/// (Chinese: what failed and what the program did instead) and the engine's
/// message. When the entry cannot be written either, the warning remains.
void logDroppedError(const QString &reason, const EngineError &error);

/// A statement form tried first and refused by the engine, another way taken
/// with the same result: a trace for the maintainer, no entry in the log (it
/// is the expected way for statements of that form).
void traceFallback(const char *where, const EngineError &error);

/// Drops old days from the log when it spans more than 15 distinct days:
/// every row stamped at or before 00:00:00 of the day 16 days before today
/// goes, even if fewer than 15 days remain. Run after each login to a newly
/// opened working file. Engine errors pass on.
void PurgeLog(const QDate &today = QDate::currentDate());

/// Midnight at the start of day as an entry's stamp reads: "yyyy-MM-dd
/// 00:00:00". Bound as the upper end of a range of stamps, it takes in the
/// stamps of that midnight and bare dates of that day, and nothing later.
QString logMidnight(const QDate &day);

/// Days the log keeps before PurgeLog removes anything.
inline constexpr int LogKeptDays = 15;

} // namespace brel
