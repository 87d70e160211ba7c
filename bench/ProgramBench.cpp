#include "Benchmarks.h"
#include "BareSqlite.h"

#include "app/ProgramWiring.h"
#include "components/widgets/DataGrid.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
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

const char *const Windows[] = {"atRentalManage", "atSaleManage",  "atQRentalManage", "atQBuyManage",
                               "atRentalSearch", "atSaleSearch",  "atQRentalSearch", "atQBuySearch"};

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
/// of each grid in its columns shown, and the count of its result over the
/// statement's own FROM and WHERE (the best statement for it; the wrapped
/// count lets the engine pick a far worse index).
struct BareWindow {
    struct Grid {
        QString rows;
        QString count;
        QVariantList values;
        int screen = 0;
    };
    QList<Grid> grids;

    static QVariantList plain(const QVariantList &values)
    {
        QVariantList out;
        for (const QVariant &v : values)
            out << (v.metaType().id() == QMetaType::QDate ? QVariant(v.toDate().toString(Qt::ISODate)) : v);
        return out;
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
                const QString order = sql.orderBy.trimmed().isEmpty() ? QStringLiteral("\"ID\"") : sql.orderBy + QStringLiteral(", \"ID\"");
                grid.rows = QStringLiteral("SELECT * FROM (%1) ORDER BY %2 LIMIT ?").arg(sql.text, order);
                grid.count = SqlText::countOf(Sql(sql.text)).text;
                grid.values = plain(sql.values);
                grid.screen = ds->readAhead();
                b.grids << grid;
            }
        }
        for (DataGrid *g : shownGrids(window)) {
            DataSet *ds = g->dataSet();
            QStringList names{QStringLiteral("\"ID\"")};
            for (int c = 0; c < g->columns().size(); ++c) {
                const QString &field = g->columns().at(c).field;
                if (g->gridModel()->isColumnShown(c) && ds->fieldIndex(field) >= 0 && field.compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0)
                    names << QLatin1Char('"') + field + QLatin1Char('"');
            }
            const Sql &sql = ds->sql();
            Grid grid;
            const QString order = sql.orderBy.trimmed().isEmpty() ? QStringLiteral("\"ID\"") : sql.orderBy + QStringLiteral(", \"ID\"");
            grid.rows = QStringLiteral("SELECT %1 FROM (%2) ORDER BY %3 LIMIT ?").arg(names.join(QLatin1Char(',')), sql.text, order);
            grid.count = SqlText::countOf(Sql(sql.text)).text;
            grid.values = plain(sql.values);
            grid.screen = layOutVisibleRows(*g);
            b.grids << grid;
        }
        return b;
    }

    double run(BareSqlite &bare) const
    {
        QElapsedTimer t;
        t.start();
        for (const Grid &g : grids) {
            sqlite3_stmt *st = bare.prepare(g.rows, g.values + QVariantList{g.screen});
            std::vector<BareSqlite::Row> kept;
            while (sqlite3_step(st) == SQLITE_ROW)
                kept.push_back(BareSqlite::readRow(st));
            sqlite3_finalize(st);
            sqlite3_stmt *count = bare.prepare(g.count, g.values);
            sqlite3_step(count);
            volatile qint64 n = sqlite3_column_int64(count, 0);
            (void)n;
            sqlite3_finalize(count);
        }
        return t.nsecsElapsed() / 1e6;
    }
};

} // namespace

void runProgramBenchmarks(const QString &dataFile, QTextStream &out)
{
    const QString programDir = qEnvironmentVariable("BRELVANTO_APP_DIR");
    QVector<double> starts, bareStarts;
    std::map<QString, QVector<double>> opens, bareOpens;
    std::unique_ptr<BareSqlite> bare;

    for (int session = 0; session < Sessions; ++session) {
        // The opening floor: the file keyed and its schema read.
        {
            QElapsedTimer t;
            t.start();
            BareSqlite floor(dataFile);
            bareStarts << t.nsecsElapsed() / 1e6;
        }
        ClearGlobals();
        QTemporaryDir dir;
        qputenv("BRELVANTO_APP_DIR", QFile::encodeName(dir.path()));
        QElapsedTimer t;
        t.start();
        auto dm = std::make_unique<TDM>();
        auto settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("settings.ini")));
        settings->WriteBeginer(1);
        settings->WriteDefaultDb(dataFile);
        WireProgram(*dm);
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
        const bool started = waitFor([&] { return opened.count() > 0 && form->CurrentChild() && form->CurrentChild()->isVisible(); });
        starts << t.nsecsElapsed() / 1e6;
        if (!started) {
            out << "program_start failed: no first window" << Qt::endl;
            delete form.data();
            UnwireProgram();
            return;
        }
        QCoreApplication::processEvents();
        if (!messages.messages.isEmpty())
            out << "program_start messages: " << messages.texts().join(QStringLiteral(" / ")) << Qt::endl;
        if (!bare)
            bare = std::make_unique<BareSqlite>(dataFile);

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
                statements = statementsRun(*DM()->DbBase, open);
            else
                open();
            if (!ready) {
                out << "open_" << command << " failed: not ready" << Qt::endl;
                continue;
            }
            opens[command] << ms;
            const BareWindow b = BareWindow::of(form->CurrentChild());
            bareOpens[command] << b.run(*bare);
            if (first) {
                printPlans(out, *bare, QStringLiteral("open_%1 app").arg(command), statements);
                QStringList bareStatements;
                for (const BareWindow::Grid &g : b.grids)
                    bareStatements << g.rows << g.count;
                printPlans(out, *bare, QStringLiteral("open_%1 bare").arg(command), bareStatements);
            }
        }
        form->leaveCurrent();
        delete form.data();
        UnwireProgram();
        settings.reset();
        dm.reset();
        ClearGlobals();
    }
    if (programDir.isNull())
        qunsetenv("BRELVANTO_APP_DIR");
    else
        qputenv("BRELVANTO_APP_DIR", QFile::encodeName(programDir));

    out << "program figures: median of " << Sessions << " sessions, app and bare alternating" << Qt::endl;
    printRatio(out, QStringLiteral("program_start_to_first_window"), median(starts), median(bareStarts));
    for (const char *name : Windows) {
        const QString command = QString::fromLatin1(name);
        if (opens.count(command))
            printRatio(out, QStringLiteral("open_%1_with_count").arg(command), median(opens[command]), median(bareOpens[command]));
    }
}

} // namespace brel::bench
