// The process-wide application configuration: how the machine-learning
// service is reached, and whether the user may switch its HD mode. It is read
// once at start-up from "veltrim.json" (in the user's configuration folder
// "Kestrune", else beside the executable) and not changed afterwards.
//
//   {"ml": {"connection_string": "direct+tcp://127.0.0.1/CarBackgroundRemoval",
//           "allow_hd_mode_toggle": true}}
//
// The remote service's account ("account_token", "account_id" in "ml") is
// not kept here: service_account.h reads it from the file at each order.
//
// Keys outside "ml" are ignored: every feature of the program is on. One
// exception: "max_image_pixels", the most pixels a picture may claim to be
// loaded at all (a whole number, 2^30 when absent or not a positive whole
// number).
//
// A test seam, absent in the shipped file: "network_ports" in "ml", an object
// from network names to ports ({"CarSegNet": 40123, ...}), sends those
// networks of a direct service to the given ports instead of their standard
// ones. Tests point the program at a stand-in service on free ports with it.
#pragma once

#include <memory>

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

class application_config
{
public:
    // The one record; the first call makes it (empty string, toggle off).
    // Thread-safe; every holder keeps it alive.
    static std::shared_ptr<application_config> instance();

    // Overwrites both fields from the object; never fails. A missing or
    // mistyped value gives the field's empty value.
    void load(const QJsonObject& json);

    QString connection_string;
    bool allow_hd_mode_toggle = false;
    // Network name to port; empty: the standard ports.
    QMap<QString, quint16> network_ports;
    // Pictures whose header claims more pixels are refused before decoding.
    quint64 max_image_pixels = default_max_image_pixels;
    static constexpr quint64 default_max_image_pixels = quint64(1) << 30;
};

// The files the configuration is read from, in the order they are tried:
// "veltrim.json" in the user's configuration folder "Kestrune", then beside
// the executable.
QStringList application_config_sources();

// The object of the first source that holds a JSON object. A file that
// exists but holds anything else is reported with one warning and counts as
// missing. No source: an empty object.
QJsonObject read_application_config(const QStringList& sources);
