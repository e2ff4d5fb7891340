// The program's settings store and the controls bound to its keys: a key is
// written only when its value changed, the file is written from the event
// loop (to the copy the program holds; its place gets it beside the window,
// toolkit/log/held_settings.h), and a store that cannot be written is told
// once.
#pragma once

#include <functional>
#include <map>

#include <QCoreApplication>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include "toolkit/log/held_settings.h"

namespace vel
{
class settings_keeper
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // Writes are checked on owner's event loop; show_status puts a line on
    // the owner's status line.
    settings_keeper(QObject& owner, std::function<void(const QString& text)> show_status);
    // The same over an INI file of its own, for doubles of the window.
    settings_keeper(QObject& owner, std::function<void(const QString& text)> show_status, const QString& ini_file);
    ~settings_keeper();
    settings_keeper(const settings_keeper&) = delete;
    settings_keeper& operator=(const settings_keeper&) = delete;

    // How a control takes a stored value and gives its current one. read
    // returning an invalid QVariant skips the key at that write.
    struct settings_binding
    {
        std::function<QVariant()> read;
        std::function<void(const QVariant& value)> apply;
    };
    // Binds a row of the key table (settings_keys.h) to the control that
    // shows it; save_bound writes it and restore_bound applies it.
    void bind_setting(const QString& key, std::function<QVariant()> read,
                      std::function<void(const QVariant& value)> apply);
    // Writes the key only when the stored value differs, so that the file is
    // not rewritten for every stroke; true when it wrote it. A change is
    // written to the file from the event loop, and a store that cannot be
    // written is told once (check_settings_written).
    bool store_setting(const QString& key, const QVariant& value);
    // Writes the store's changes to its file now; when that fails, or the
    // held copy's write back to the file's place fails (whenever it ends),
    // the log and the status line say so, once a run.
    void check_settings_written();
    // The stored value of a key of the table, or its default, as the row's type.
    QVariant stored_setting(const QString& key) const;

    // Writes every bound key, in the table's save order, that its control
    // gives a value for.
    void save_bound();
    // save_bound once the settings were loaded, unless writing them is
    // switched off ("vel_dont_save_settings", while the last run's files are
    // reopened).
    void save_settings();
    // Applies the stored value of key to its control, when one is bound.
    void restore_bound(const QString& key);
    // The bound control's current value of key; invalid when none is bound.
    QVariant bound_value(const QString& key) const;
    // Shows value on the control bound to key, when one is.
    void apply_bound(const QString& key, const QVariant& value);

    zev::held_settings_store settings;
    std::map<QString, settings_binding> settings_bindings;
    bool settings_check_pending = false;
    bool settings_unwritable_told = false;
    // False until construction has restored everything; save_settings
    // writes nothing before.
    bool settings_loaded_flag = false;

private:
    // why: the error in the system's words; empty when unknown.
    void tell_unwritable(const QString& file, const QString& why);

    QObject& owner;
    std::function<void(const QString& text)> show_status;
    // Whether this keeper is told of the held copy's failed write backs;
    // they are posted to the listener, which goes with the keeper (and so
    // do those not yet delivered).
    bool hears_write_backs = false;
    QObject write_back_listener;
};
}  // namespace vel
