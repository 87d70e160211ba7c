// Reads a data file through the engine for the tests of the real program:
//   brelvanto-inspect <data file> <statement>
// prints each row as its columns' text joined by tabs, one row a line
// (dates as yyyy-MM-dd, null as the empty text). Exit 1 with the engine's
// message when the file or the statement is refused. A statement that changes
// the file (a scenario's starting point, e.g. a right taken away) prints nothing.

#include "datastore/DataModule.h"
#include "datastore/Engine.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fputs("usage: brelvanto-inspect <data file> <statement>\n", stderr);
        return 2;
    }
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    try {
        brel::Database db;
        db.open(args.at(1), brel::TDM::Password);
        auto st = db.prepare(brel::Sql(args.at(2)));
        while (st->step()) {
            QStringList fields;
            for (int i = 0; i < st->columnCount(); ++i)
                fields << (st->isNull(i) ? QString() : st->value(i).toString());
            out << fields.join(QLatin1Char('\t')) << '\n';
        }
    } catch (const brel::EngineError &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
