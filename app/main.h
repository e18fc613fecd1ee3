#pragma once

#include <QtGlobal>

class QWidget;

// The library's entry, resolved by the host at run time: registers the platform services,
// themes the application and builds the interface into `window`. `argv` holds the command-line
// arguments without the program name, UTF-8. Returns 0 once the interface runs, otherwise an
// exit code after writing the reason to standard error.
extern "C" Q_DECL_EXPORT int zelvora_app_main(QWidget *window, int argc, const char *const *argv);

// Registers the platform services, in order, each on its own guard.
void registerPlatformServices();

// Qt's own Persian texts (qtbase_fa, from the system's Qt translations), so that the print and
// file dialogs speak Persian. False when they are not installed: those dialogs stay English.
bool installQtTranslations();
