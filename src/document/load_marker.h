// A note in the settings store that a remembered file is being read. It is
// written and flushed to disk before the read and removed after it, so that
// the next start can tell a read that never ended (the program crashed or
// was ended while reading) and leave that file alone.
#pragma once

#include <QSettings>
#include <QString>

#include "src/settings/settings_keys.h"

namespace vel
{
// The store's keys of the notes: one per kind of remembered file.
inline const char* const background_load_marker = setting::settings_file_loading_background.row().key;
inline const char* const lut_load_marker = setting::settings_file_loading_lut.row().key;

class load_marker
{
public:
    load_marker(QSettings& store, const char* key, const QString& path);
    ~load_marker();
    load_marker(const load_marker&) = delete;
    load_marker& operator=(const load_marker&) = delete;

private:
    QSettings& store;
    QString key;
};

// The path of a read that did not end, as the last run left it; empty when
// every read ended.
QString unfinished_load(const QSettings& store, const char* key);
}  // namespace vel
