#include "datastore/OperationLog.h"

#include "datastore/DataModule.h"
#include "datastore/Engine.h"
#include "datastore/FieldValue.h"
#include "datastore/Globalvar.h"
#include "datastore/Schema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QSet>

namespace brel {

namespace {

// Off unless asked for (QT_LOGGING_RULES="brelvanto.fallback.info=true").
Q_LOGGING_CATEGORY(lcFallback, "brelvanto.fallback", QtWarningMsg)

const QString LogTable = QStringLiteral("TbLog");

// The column sizes come from the dictionary, the one place that declares them.
QString fitColumn(const QString &text, const char *column)
{
    const ColumnDef *def = Schema::column(LogTable, QString::fromLatin1(column));
    if (!def || def->size <= 0 || characterCount(text) <= def->size)
        return text;
    return leftCharacters(text, def->size);
}

} // namespace

// Written as text: a midnight passed as a QDateTime would be stored as a bare
// date, and "yyyy-MM-dd" sorts before every stamp of its day.
QString logMidnight(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

void WriteLog(const QString &action, const QString &details)
{
    // Not through ExecSql: that closes Q1, and entries are written in the
    // middle of commands that may be using it.
    WriteLog(*dataModule()->DbBase, action, details);
}

void WriteLog(Database &db, const QString &action, const QString &details)
{
    // The stamp always carries its time, even at midnight, so that the day
    // boundaries of the purge and of the log window compare as text.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    db.execute(
        Sql(QStringLiteral("INSERT INTO TbLog (CZSJ,CZHD,CZRY,XXQK) VALUES (?,?,?,?)"),
            {stamp, fitColumn(action, "CZHD"), fitColumn(CurrentUser.YHXM, "CZRY"), fitColumn(details, "XXQK")}));
}

bool writeRecordLog(const QString &action, const QString &details)
{
    if (!SysOptions.CZRZ)
        return false;
    WriteLog(action, details);
    return true;
}

void logDroppedError(const QString &reason, const EngineError &error)
{
    qWarning("%s: %s", qPrintable(reason), qPrintable(error.message()));
    // Once a run: a failing read repeated on every screen must not fill the log.
    static QSet<QString> written;
    static bool writing = false;
    const QString details = reason + QStringLiteral("：") + error.message();
    if (writing || written.contains(details) || !dataModule())
        return;
    written.insert(details);
    writing = true;
    try {
        WriteLog(QCoreApplication::translate("OperationLog", "程序错误"), details);
    } catch (const EngineError &again) {
        qWarning("the entry could not be written either: %s", qPrintable(again.message()));
    }
    writing = false;
}

void traceFallback(const char *where, const EngineError &error)
{
    qCInfo(lcFallback, "%s: %s", where, qPrintable(error.message()));
}

QString receiptLogDetails(const QString &receiptNo)
{
    return QCoreApplication::translate("OperationLog", "收件号：") + receiptNo;
}

void PurgeLog(const QDate &today)
{
    // A statement of its own: this runs among the steps after login, which
    // may be looping over the shared queries.
    const QString days = dataModule()->GetValue(
        Sql(QStringLiteral("SELECT COUNT(*) AS N FROM (SELECT DISTINCT substr(CZSJ,1,10) FROM TbLog)")),
        QStringLiteral("N"));
    if (days.toInt() <= LogKeptDays)
        return;
    dataModule()->DbBase->execute(
        Sql(QStringLiteral("DELETE FROM TbLog WHERE CZSJ<=?"), {logMidnight(today.addDays(-(LogKeptDays + 1)))}));
}

} // namespace brel
