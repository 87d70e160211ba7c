#include "BareSqlite.h"
#include "Benchmarks.h"
#include "PlainWindow.h"

#include "app/ProgramWiring.h"
#include "components/widgets/DataGrid.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/RegisterCounts.h"
#include "datastore/SqlText.h"
#include "shell/ChildForm.h"
#include "shell/MainForm.h"
#include "shell/SettingObjects.h"
#include "support/FileDialogRecorder.h"
#include "support/MessageRecorder.h"
#include "support/RegisterWindows.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace brel::bench {

namespace {

constexpr int Sessions = 3;
constexpr qint64 WaitLimitMs = 120000;

const char *const Windows[] = {"atRentalManage", "atSaleManage", "atQRentalManage", "atQBuyManage",
                               "atRentalSearch", "atSaleSearch", "atQRentalSearch", "atQBuySearch"};

double median(QVector<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

/// Turns the event loop until ready() holds; false after the limit.
bool waitFor(const std::function<bool()> &ready)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > WaitLimitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QList<DataGrid *> shownGrids(QWidget *window)
{
    QList<DataGrid *> out;
    for (DataGrid *g : window->findChildren<DataGrid *>())
        if (g->isVisible() && g->dataSet() && g->dataSet()->isActive())
            out << g;
    return out;
}

/// A window is open when it is the current one and its grids show their
/// first rows and know their counts; a search window once its first
/// search (the one its 查询 button runs) shows.
bool windowReady(TMainFm *form, const QString &command, bool searched)
{
    TChildFm *child = form->CurrentChild();
    if (!child || child->property("command").toString() != command || !child->isVisible())
        return false;
    if (searched && shownGrids(child).isEmpty())
        return false;
    for (DataGrid *g : child->findChildren<DataGrid *>())
        if (g->isVisible() && g->gridModel()->isCountPending())
            return false;
    return true;
}

/// The same rows and count with nothing but the engine: the first screen
/// of each grid in its columns shown (amounts formatted by the engine), and
/// the count of its result over the statement's own FROM and WHERE (the best
/// statement for it; the wrapped count lets the engine pick a far worse
/// index). The rows read are kept, for the plain copy of the window to show.
struct BareWindow {
    struct Grid {
        QString rows;
        QString count;
        QVariantList countValues;
        QVariantList values;
        int screen = 0;
        const QTableView *view = nullptr; ///< the grid it stands for; null for a window of boxes
    };
    QList<Grid> grids;
    mutable std::vector<std::vector<BareSqlite::Row>> kept;
    mutable std::vector<qint64> counts;

    static QVariantList plain(const QVariantList &values)
    {
        QVariantList out;
        for (const QVariant &v : values)
            out << (v.metaType().id() == QMetaType::QDate ? QVariant(v.toDate().toString(Qt::ISODate)) : v);
        return out;
    }

    /// The best count of a result: from the maintained counts where they
    /// answer it, else over the statement's own FROM and WHERE.
    static void setCount(Grid &grid, const Sql &sql)
    {
        const Sql counted = SqlText::countOf(Sql(sql.text, sql.values));
        const Sql kept = RegisterCounts::maintainedCountStatement(*dataModule()->DbBase, counted);
        grid.count = kept.text.isEmpty() ? counted.text : kept.text;
        grid.countValues = plain(kept.text.isEmpty() ? counted.values : kept.values);
    }

    static bool isAmountPattern(const QString &format)
    {
        return format == QLatin1String("#0.00") || format == QLatin1String("%0.2f") || format == QLatin1String("0.00");
    }

    static BareWindow of(QWidget *window)
    {
        BareWindow b;
        // A window without a grid shows one record of its result in boxes:
        // the first page of whole rows, and the footer's count.
        if (shownGrids(window).isEmpty()) {
            for (DataSet *ds : window->findChildren<DataSet *>()) {
                if (!ds->isActive())
                    continue;
                const Sql &sql = ds->sql();
                Grid grid;
                const QString order = sql.orderBy.trimmed().isEmpty() ? QStringLiteral("\"ID\"")
                                                                      : sql.orderBy + QStringLiteral(", \"ID\"");
                grid.rows = QStringLiteral("SELECT * FROM (%1) ORDER BY %2 LIMIT ?").arg(sql.text, order);
                // Such a window shows no count (its navigator counts only when asked).
                grid.values = plain(sql.values);
                grid.screen = ds->readAhead();
                b.grids << grid;
            }
        }
        for (DataGrid *g : shownGrids(window)) {
            DataSet *ds = g->dataSet();
            // The key, then one result column per grid column, in the grid's
            // order: the shown ones read, the others left null.
            QStringList names{QStringLiteral("\"ID\"")};
            for (int c = 0; c < g->columns().size(); ++c) {
                const GridColumn &column = g->columns().at(c);
                const QString name = QLatin1Char('"') + column.field + QLatin1Char('"');
                if (!g->gridModel()->isColumnShown(c) || ds->fieldIndex(column.field) < 0)
                    names << QStringLiteral("NULL");
                else if (isAmountPattern(column.format))
                    names << QStringLiteral("CASE WHEN %1 IS NULL THEN NULL ELSE printf('%.2f', %1) END").arg(name);
                else
                    names << name;
            }
            const Sql &sql = ds->sql();
            Grid grid;
            const QString order =
                sql.orderBy.trimmed().isEmpty() ? QStringLiteral("\"ID\"") : sql.orderBy + QStringLiteral(", \"ID\"");
            grid.rows = QStringLiteral("SELECT %1 FROM (%2) ORDER BY %3 LIMIT ?")
                            .arg(names.join(QLatin1Char(',')), sql.text, order);
            setCount(grid, sql);
            grid.values = plain(sql.values);
            grid.screen = layOutVisibleRows(*g);
            grid.view = g;
            b.grids << grid;
        }
        return b;
    }

    /// Runs every statement; milliseconds.
    double run(BareSqlite &bare) const
    {
        QElapsedTimer t;
        t.start();
        kept.assign(size_t(grids.size()), {});
        counts.assign(size_t(grids.size()), 0);
        for (int i = 0; i < grids.size(); ++i) {
            const Grid &g = grids.at(i);
            sqlite3_stmt *st = bare.prepare(g.rows, g.values + QVariantList{g.screen});
            while (sqlite3_step(st) == SQLITE_ROW)
                kept[size_t(i)].push_back(BareSqlite::readRow(st));
            sqlite3_finalize(st);
            if (g.count.isEmpty())
                continue;
            sqlite3_stmt *count = bare.prepare(g.count, g.countValues);
            sqlite3_step(count);
            counts[size_t(i)] = sqlite3_column_int64(count, 0);
            sqlite3_finalize(count);
        }
        return t.nsecsElapsed() / 1e6;
    }

    /// The texts of the rows run() kept for view, as a plain table shows them.
    ScreenTexts texts(const QTableView *view) const
    {
        ScreenTexts out;
        for (int i = 0; i < grids.size() && size_t(i) < kept.size(); ++i) {
            if (grids.at(i).view != view)
                continue;
            out.total = counts[size_t(i)];
            for (const BareSqlite::Row &row : kept[size_t(i)]) {
                QVector<QString> texts;
                texts.reserve(int(row.size()) - 1);
                for (size_t c = 1; c < row.size(); ++c) {
                    const BareSqlite::Value &v = row[c];
                    switch (v.type) {
                    case SQLITE_INTEGER:
                        texts << QString::number(v.i);
                        break;
                    case SQLITE_FLOAT:
                        texts << QString::number(v.d);
                        break;
                    case SQLITE_NULL:
                        texts << QString();
                        break;
                    default:
                        texts << QString::fromUtf8(v.text.data(), qsizetype(v.text.size()));
                        break;
                    }
                }
                out.rows << texts;
            }
        }
        return out;
    }

    /// The statements, then the window's plain copy showing their rows
    /// (inside host, as the program's window is inside its main window);
    /// milliseconds.
    double runShown(BareSqlite &bare, const QWidget *window, QWidget *host = nullptr) const
    {
        const double statements = run(bare);
        PlainWindow copy(window, [this](const QTableView *view) { return texts(view); });
        return statements + copy.build(host);
    }
};

} // namespace

void runProgramBenchmarks(const QString &dataFile, QTextStream &out)
{
    const QString programDir = qEnvironmentVariable("BRELVANTO_APP_DIR");
    QVector<double> starts, bareStarts;
    std::map<QString, QVector<double>> opens, bareOpens, bareStatements;
    std::unique_ptr<BareSqlite> bare;
    std::unique_ptr<QWidget> host;

    for (int session = 0; session < Sessions; ++session) {
        // The opening floor: the file keyed and its schema read.
        {
            QElapsedTimer t;
            t.start();
            BareSqlite floor(dataFile);
            bareStarts << t.nsecsElapsed() / 1e6;
        }
        clearGlobals();
        QTemporaryDir dir;
        qputenv("BRELVANTO_APP_DIR", QFile::encodeName(dir.path()));
        QElapsedTimer t;
        t.start();
        auto dm = std::make_unique<TDM>();
        auto settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("settings.ini")));
        settings->WriteBeginer(1);
        settings->WriteDefaultDb(dataFile);
        wireProgram(*dm);
        test::MessageRecorder messages;
        test::FileDialogRecorder fileDialogs;
        dm->hooks.login = [] {
            test::setUser(1, QStringLiteral("admin"), QString(), "amdptg");
            return true;
        };
        QPointer<TMainFm> form = new TMainFm;
        QSignalSpy opened(form.data(), &TMainFm::workingFileOpened);
        form->resize(1280, 1024);
        form->show();
        const bool started =
            waitFor([&] { return opened.count() > 0 && form->CurrentChild() && form->CurrentChild()->isVisible(); });
        starts << t.nsecsElapsed() / 1e6;
        if (!started) {
            out << "program_start failed: no first window" << Qt::endl;
            delete form.data();
            unwireProgram();
            return;
        }
        QCoreApplication::processEvents();
        if (!messages.messages.isEmpty())
            out << "program_start messages: " << messages.texts().join(QStringLiteral(" / ")) << Qt::endl;
        if (!bare)
            bare = std::make_unique<BareSqlite>(dataFile);
        // Where the plain copies of the windows go: a window already on
        // screen, as the program's main window is when a window opens in it.
        if (!host) {
            host = std::make_unique<QWidget>();
            host->resize(form->size());
            host->show();
            QCoreApplication::processEvents();
        }
        // Beside the file keyed: the first window's statements and the
        // whole main window made of plain widgets, showing its rows.
        {
            const BareWindow first = BareWindow::of(form->CurrentChild());
            bareStarts.last() += first.runShown(*bare, form.data());
        }

        for (const char *name : Windows) {
            const QString command = QString::fromLatin1(name);
            QAction *action = form->command(command);
            if (!form->leaveCurrent() || !action) {
                out << "open_" << command << " failed" << Qt::endl;
                continue;
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QStringList statements;
            const bool first = session == 0;
            double ms = 0;
            bool ready = false;
            const bool search = command.endsWith(QLatin1String("Search"));
            auto open = [&] {
                QElapsedTimer w;
                w.start();
                action->trigger();
                ready = waitFor([&] { return windowReady(form, command, false); });
                if (ready && search) {
                    auto *start = form->CurrentChild()->findChild<QAbstractButton *>(QStringLiteral("btnStart"));
                    if (start)
                        start->click();
                    ready = start && waitFor([&] { return windowReady(form, command, true); });
                }
                ms = w.nsecsElapsed() / 1e6;
            };
            if (first)
                statements = statementsRun(*dataModule()->DbBase, open);
            else
                open();
            if (!ready) {
                out << "open_" << command << " failed: not ready" << Qt::endl;
                continue;
            }
            opens[command] << ms;
            const BareWindow b = BareWindow::of(form->CurrentChild());
            bareOpens[command] << b.runShown(*bare, form->CurrentChild(), host.get());
            bareStatements[command] << b.run(*bare);
            if (first) {
                printPlans(out, *bare, QStringLiteral("open_%1 app").arg(command), statements);
                QStringList bareTexts;
                for (const BareWindow::Grid &g : b.grids) {
                    bareTexts << g.rows;
                    if (!g.count.isEmpty())
                        bareTexts << g.count;
                }
                printPlans(out, *bare, QStringLiteral("open_%1 bare").arg(command), bareTexts);
            }
        }
        form->leaveCurrent();
        delete form.data();
        unwireProgram();
        settings.reset();
        dm.reset();
        clearGlobals();
    }
    if (programDir.isNull())
        qunsetenv("BRELVANTO_APP_DIR");
    else
        qputenv("BRELVANTO_APP_DIR", QFile::encodeName(programDir));

    out << "program figures: median of " << Sessions << " sessions, app and bare alternating" << Qt::endl;
    printRatio(out, QStringLiteral("program_start_to_first_window"), median(starts), median(bareStarts));
    for (const char *name : Windows) {
        const QString command = QString::fromLatin1(name);
        if (!opens.count(command))
            continue;
        printRatio(out, QStringLiteral("open_%1_with_count").arg(command), median(opens[command]),
                   median(bareOpens[command]));
        // Not a ratio: the engine's share of the bare side.
        out << "open_" << command << "_bare_statements_ms: " << QString::number(median(bareStatements[command]), 'f', 2)
            << Qt::endl;
    }
}

} // namespace brel::bench
