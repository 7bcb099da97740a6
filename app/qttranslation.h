#pragma once

// Installs Qt's German translations into the application, so that the texts Qt itself supplies
// (standard buttons such as "Ja", "Nein", "Abbrechen") match the program's German interface
// whatever the system's language. Texts the program sets itself are not touched. Needs the
// application object; returns false, and the program goes on in Qt's English, when the
// translations are not installed.
bool loadQtTranslations();
