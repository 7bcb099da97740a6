#pragma once

class ProjektDataList;
class QWidget;

// What the window tells when the project list file could not be read whole: one box
// "Projektliste beschädigt", at the start and whenever the window takes such a file from disk.

// Tells the user what could be read of a damaged list file and where the file as it was
// found is kept; the copy is made now, not only at the first save.
void reportDamagedList(QWidget *parent, ProjektDataList *list);
