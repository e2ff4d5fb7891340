#include "src/document/load_marker.h"

namespace vel
{
load_marker::load_marker(QSettings& store, const char* key, const QString& path)
    : store(store), key(QString::fromLatin1(key))
{
    store.setValue(this->key, path);
    store.sync();
}

load_marker::~load_marker()
{
    store.remove(key);
    store.sync();
}

QString unfinished_load(const QSettings& store, const char* key)
{
    return store.value(QString::fromLatin1(key)).toString();
}
}  // namespace vel
