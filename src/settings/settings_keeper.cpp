#include "src/settings/settings_keeper.h"

#include <utility>

#include <QDebug>
#include <QTimer>

#include "src/settings/settings_keys.h"
#include "toolkit/core/named_parameter.h"

namespace vel
{
settings_keeper::settings_keeper(QObject& owner, std::function<void(const QString& text)> show_status)
    : settings(QStringLiteral("Kestrune"), QCoreApplication::applicationName()), owner(owner),
      show_status(std::move(show_status)), hears_write_backs(true)
{
    // A write back fails on its own thread, after the check that queued it.
    zev::tell_held_settings_write_failures(&write_back_listener, [this](const QString& file, const QString& why) {
        tell_unwritable(file, why);
    });
}

settings_keeper::settings_keeper(QObject& owner, std::function<void(const QString& text)> show_status,
                                 const QString& ini_file)
    : settings(ini_file, QSettings::IniFormat), owner(owner), show_status(std::move(show_status))
{
}

settings_keeper::~settings_keeper()
{
    if (hears_write_backs)
        zev::tell_held_settings_write_failures(&write_back_listener, {});
}

void settings_keeper::bind_setting(const QString& key, std::function<QVariant()> read,
                                   std::function<void(const QVariant& value)> apply)
{
    if (find_settings_key(key) == nullptr)
        qWarning().noquote() << "Setting" << key << "is not in the key table; it is not stored.";
    settings_bindings[key] = settings_binding{std::move(read), std::move(apply)};
}

bool settings_keeper::store_setting(const QString& key, const QVariant& value)
{
    // Floats go to the store as doubles, which every back end writes as numbers.
    const QVariant stored_value =
        value.userType() == QMetaType::Float ? QVariant(static_cast<double>(value.toFloat())) : value;
    if (!write_setting(settings, key, stored_value))
        return false;
    if (!settings_check_pending)
    {
        settings_check_pending = true;
        QTimer::singleShot(0, &owner, [this] {
            settings_check_pending = false;
            check_settings_written();
        });
    }
    return true;
}

void settings_keeper::check_settings_written()
{
    // Written now rather than whenever the store gets to it: a store that
    // cannot write would otherwise lose every change without a word. Where
    // the program holds the settings, the copy is written here and its place
    // beside the window, which tells of a failure when it happens.
    settings.sync();
    zev::write_back_held_settings();
    if (settings.status() != QSettings::NoError)
        tell_unwritable(settings.fileName(), QString());
}

void settings_keeper::tell_unwritable(const QString& file, const QString& why)
{
    if (settings_unwritable_told)
        return;
    settings_unwritable_told = true;
    // The write back's own line in the log names its error; a store's sync
    // tells none.
    if (why.isEmpty())
        qWarning("The settings cannot be written to '%s' (is its drive full or read-only?): the changes made since "
                 "the start will be lost when Veltrim ends.",
                 qUtf8Printable(file));
    if (show_status)
        show_status(why.isEmpty() ? tr("The settings cannot be written to \"%1\" (is its drive full or read-only?): "
                                       "changes made now are lost when Veltrim ends.")
                                        .arg(file)
                                  : tr("The settings cannot be written to \"%1\" (%2): they are tried again at "
                                       "the next change.")
                                        .arg(file, why));
}

QVariant settings_keeper::stored_setting(const QString& key) const
{
    return read_setting(settings, key);
}

void settings_keeper::save_settings()
{
    if (zev::named_parameter<bool>::get("vel_dont_save_settings", false) || !settings_loaded_flag)
        return;
    save_bound();
}

void settings_keeper::save_bound()
{
    bool changed = false;
    for (const settings_key* row : settings_save_order())
    {
        const auto binding = settings_bindings.find(QString::fromLatin1(row->key));
        if (binding == settings_bindings.end() || !binding->second.read)
            continue;
        const QVariant value = binding->second.read();
        if (value.isValid() && store_setting(QString::fromLatin1(row->key), value))
            changed = true;
    }
    if (changed)
        check_settings_written();
}

void settings_keeper::restore_bound(const QString& key)
{
    const auto binding = settings_bindings.find(key);
    if (binding != settings_bindings.end() && binding->second.apply)
        binding->second.apply(stored_setting(key));
}

QVariant settings_keeper::bound_value(const QString& key) const
{
    const auto binding = settings_bindings.find(key);
    if (binding == settings_bindings.end() || !binding->second.read)
        return QVariant();
    return binding->second.read();
}

void settings_keeper::apply_bound(const QString& key, const QVariant& value)
{
    const auto binding = settings_bindings.find(key);
    if (binding != settings_bindings.end() && binding->second.apply)
        binding->second.apply(value);
}
}  // namespace vel
