#pragma once
// Before an operation that needs every row of its tables: while some of them
// are still read in the background, a progress window shows how far the read
// has got, and the operation starts once every row is in.
#include <QList>

class Dataset;
class QWidget;

// True when every view holds all its rows (at once when none is being read).
// False when the operator cancelled the wait or a read failed (its view is
// closed then, the failure in the status bar): the operation must not run.
bool waitForEveryRow(QWidget *parent, const QList<Dataset *> &views);
