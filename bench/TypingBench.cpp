#include "Benchmarks.h"

#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/Rights.h"
#include "datastore/Schema.h"
#include "listings/RentalManageForm.h"
#include "shell/MainForm.h"
#include "shell/SettingObjects.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

namespace brel::bench {

namespace {

/// What a clerk types into the address box, one key at a time.
const QString TypedAddress = QStringLiteral("洛阳市涧西区景华路332号天香苑25号楼4单元203室");
// Each round types the whole address, so the averages are over Rounds times its length in key
// presses.
constexpr int Rounds = 200;

} // namespace

void runTypingBenchmark(QTextStream &out)
{
    // The file is created, given its schema and blank content, and closed at the end of this
    // block, before the main form opens it as the working file.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("typing.mdb"));
    {
        Database db;
        db.create(file, TDM::Password);
        Schema::createAll(db);
        Schema::fillBlankContent(db);
    }
    TDM dm;
    TSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    settings.WriteBeginer(1);
    settings.WriteDefaultDb(file);
    dm.hooks.login = [] {
        CurrentUser.Id = 1;
        CurrentUser.YHXM = QStringLiteral("admin");
        LoadRights(1);
        return true;
    };
    TMainFm::registerChild(QStringLiteral("atRentalManage"),
                           [](QWidget *parent) { return new TRentalManageFm(parent); });
    auto *form = new TMainFm;
    form->show();
    // The first show opens the working file and then the rental window.
    QElapsedTimer wait;
    wait.start();
    // The event loop is pumped until the current child is the rental window or 10 seconds pass.
    while (!dynamic_cast<TRentalManageFm *>(form->CurrentChild()) && wait.elapsed() < 10000)
        QApplication::processEvents();
    if (!form->CurrentChild()) {
        out << "typing: the rental window did not open" << Qt::endl;
        delete form;
        return;
    }
    // Insert starts a new record, so the typed text edits a blank entry.
    form->pressNavigator(DataNavigator::Insert);
    auto *address = form->CurrentChild()->findChild<QLineEdit *>(QStringLiteral("edFWDZ"));
    auto *rough = form->CurrentChild()->findChild<QLineEdit *>(QStringLiteral("edDGDZ"));
    address->setFocus();

    // App: a key press in the address box until the rough address shows the
    // new text (all of it happens inside the key's handling).
    qint64 appNs = 0;
    int keys = 0;
    QString last;
    for (int r = 0; r < Rounds; ++r) {
        // Clearing the box at the start of each round makes its text grow through the same
        // prefixes the bare loop uses.
        address->clear();
        for (QChar c : TypedAddress) {
            // Qt::Key_unknown with the character as the event's text makes the box insert that
            // character.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QElapsedTimer t;
            t.start();
            // sendEvent delivers the event synchronously, so the rough address has been updated by
            // the time it is read. Reading it is included in the timed span.
            QApplication::sendEvent(address, &press);
            last = rough->text();
            appNs += t.nsecsElapsed();
            ++keys;
        }
    }
    // Bare: the rough address worked out for the same texts alone.
    qint64 bareNs = 0;
    QString bareLast;
    for (int r = 0; r < Rounds; ++r) {
        // Prefix n is the box's text after the n-th key.
        for (int n = 1; n <= TypedAddress.size(); ++n) {
            const QString text = TypedAddress.left(n);
            QElapsedTimer t;
            t.start();
            bareLast = MakeRoughAddress(text);
            bareNs += t.nsecsElapsed();
        }
    }
    // Only the final texts of the last round are compared.
    if (last != bareLast)
        out << "typing: the rough address differs: " << last << " / " << bareLast << Qt::endl;
    printRatio(out, QStringLiteral("typing_address_key"), appNs / 1e6 / keys, bareNs / 1e6 / keys);
    // bareNs / 1e3 gives microseconds per key, set against the app's milliseconds.
    out << "typing_address_key_ms: " << QString::number(appNs / 1e6 / keys, 'f', 3)
        << " per key (a frame is 16 ms); the rough address alone " << QString::number(bareNs / 1e3 / keys, 'f', 2)
        << " us" << Qt::endl;
    // The insert is cancelled so the record is not kept. The user is reset and the registrations
    // are cleared so later benchmarks start without them.
    form->pressNavigator(DataNavigator::Cancel);
    CurrentUser = UserRecord();
    delete form;
    TMainFm::clearRegistrations();
}

} // namespace brel::bench
