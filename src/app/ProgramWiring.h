#pragma once

namespace brel {

class TDM;

/// Everything the program sets up before its main window, in one place so
/// the tests build the window on the same wiring as the program: Qt's own
/// texts and the calendar in Chinese, the real message boxes and file
/// dialogs, every window and command of the command table, the upgrade
/// window and the login dialog with the steps after a login. A test that
/// scripts a dialog installs its recorder over this wiring.
void wireProgram(TDM &dataModule);

/// Takes the services and bindings of wireProgram away again (tests end
/// with it, so the next test starts from none).
void unwireProgram();

} // namespace brel
