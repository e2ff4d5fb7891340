#include "src/document/load_marker.h"

#include "toolkit/log/held_settings.h"

namespace vel
{
load_marker::load_marker(QSettings& store, const char* key, const QString& path)
    : store(store), key(QString::fromLatin1(key))
{
    store.setValue(this->key, path);
    store.sync();
    // The note is worth something only on the drive before the read starts.
    zev::finish_held_settings_writes(zev::held_settings_note_wait);
}

load_marker::~load_marker()
{
    store.remove(key);
    store.sync();
    zev::write_back_held_settings();
}

QString unfinished_load(const QSettings& store, const char* key)
{
    return store.value(QString::fromLatin1(key)).toString();
}
}  // namespace vel
