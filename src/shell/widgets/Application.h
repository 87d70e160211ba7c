#pragma once

#include <QApplication>

namespace brel {

/// The application object. Its notify() is the program's one top-level
/// catcher: an engine error (or any other exception) that leaves an event
/// handler is shown in the default error box and the program runs on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

/// Qt's own texts (context menus, the print and file dialogs) in Chinese
/// from Qt's translations, and a Chinese locale for calendars and date
/// boxes whatever the machine's locale. Safe to call again. Returns false
/// when Qt's Chinese translation is not installed.
bool installChineseTexts();

/// Makes the machine's locale Chinese for this program, whatever it is set
/// to: the texts Qt takes from it (the file dialog's dates) follow. Call
/// before the application object is made.
void useChineseSystemLocale();

} // namespace brel
