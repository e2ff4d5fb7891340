// The settings store's own files. QSettings reads its files as soon as a
// store is made, and a FIFO in their place holds that first read up for ever;
// so they are looked at before any store exists.
#pragma once

#include <QString>
#include <QStringList>

namespace zev
{
// The files a QSettings store of this organisation and these applications
// reads, user scope first: "<folder>/<organisation>/<application>.conf" and
// "<folder>/<organisation>.conf" (and the ".ini" twins) under the user's and
// the system's configuration folders.
QStringList settings_file_candidates(const QStringList& applications);

// When one of the candidates is present but no regular file, the stores of
// this run move, with one warning, to an empty folder of their own: every
// setting reads as missing (its default) and nothing is written over the odd
// file. Returns the folder the stores moved to, or empty when they stay.
QString divert_irregular_settings_files(const QStringList& applications);
}  // namespace zev
