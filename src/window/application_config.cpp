/*
 * Finds the configuration file, parses it and turns its values into the fields of one shared
 * record. The candidate paths come in order of preference, the reader returns the first usable
 * object, and load checks each value of it separately. A bad value therefore costs only itself,
 * and a bad file only its turn.
 */
#include "src/window/application_config.h"

#include <cmath>
#include <mutex>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStandardPaths>

#include "toolkit/core/regular_file.h"

namespace
{
const char config_file_name[] = "veltrim.json";
}  // namespace

std::shared_ptr<application_config> application_config::instance()
{
    static std::once_flag once;
    static std::shared_ptr<application_config> record;
    // Only the creation is guarded: load writes the fields without a lock, so it must not run
    // while another thread reads them.
    std::call_once(once, [] { record = std::make_shared<application_config>(); });
    return record;
}

void application_config::load(const QJsonObject& json)
{
    const QJsonValue ml = json.value(QStringLiteral("ml"));
    // Anything but an object counts as an empty one, so the lookups below find nothing and give
    // the defaults.
    const QJsonObject ml_object = ml.isObject() ? ml.toObject() : QJsonObject();
    const QJsonValue connection = ml_object.value(QStringLiteral("connection_string"));
    connection_string = connection.isString() ? connection.toString() : QString();
    const QJsonValue toggle = ml_object.value(QStringLiteral("allow_hd_mode_toggle"));
    allow_hd_mode_toggle = toggle.isBool() && toggle.toBool();

    max_image_pixels = default_max_image_pixels;
    const QJsonValue pixels = json.value(QStringLiteral("max_image_pixels"));
    // An absent key keeps the default silently; a null or a string is present, becomes -1 below
    // and is warned about.
    if (!pixels.isUndefined())
    {
        // Whole numbers up to 2^53 are exact in a JSON number.
        const double value = pixels.toDouble(-1);
        // 2.5 fails because its floor is 2; 1000000 passes.
        if (value >= 1 && value <= 9007199254740992.0 && value == std::floor(value))
            max_image_pixels = quint64(value);
        else
            qWarning().noquote() << "Ignoring \"max_image_pixels\" in the configuration: not a positive whole number";
    }

    // Emptied first, so that a second load keeps no name from the one before.
    network_ports.clear();
    const QJsonObject ports = ml_object.value(QStringLiteral("network_ports")).toObject();
    for (auto it = ports.begin(); it != ports.end(); ++it)
    {
        const double port = it.value().toDouble(-1);
        // The range is tested before the cast, which keeps the cast within int; 40123.5 is
        // refused, as it differs from 40123.
        if (port >= 1 && port <= 65535 && port == static_cast<int>(port))
            network_ports.insert(it.key(), static_cast<quint16>(port));
        else
            qWarning().noquote() << "Ignoring the port of" << it.key() << "in the configuration: not a port number";
    }
}

QStringList application_config_sources()
{
    const QString user_folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QStringList sources;
    if (!user_folder.isEmpty())
        sources << QDir(user_folder).filePath(QStringLiteral("Kestrune/") + config_file_name);
    // applicationDirPath needs the application object, so this must be called after that is
    // constructed.
    sources << QDir(QCoreApplication::applicationDirPath()).filePath(config_file_name);
    return sources;
}

QJsonObject read_application_config(const QStringList& sources)
{
    for (const QString& path : sources)
    {
        if (!zev::is_regular_file(path))
        {
            if (zev::names_irregular_file(path))
                qWarning().noquote() << "The configuration" << path << "is not a regular file; it is ignored.";
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
        {
            qWarning().noquote() << "Can't read the configuration" << path << ":" << file.errorString();
            continue;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        // An array parses without an error, so the object test is needed too; the warning then
        // carries no parser text.
        if (error.error != QJsonParseError::NoError || !document.isObject())
        {
            qWarning().noquote() << "The configuration" << path << "is not a JSON object; it is ignored."
                                 << (error.error != QJsonParseError::NoError ? error.errorString() : QString());
            continue;
        }
        // Files are not merged: keys missing here are not looked up in later sources.
        return document.object();
    }
    return QJsonObject();
}
