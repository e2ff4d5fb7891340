// Reading a network's tuning values from a task's parameter map. JSON numbers
// reach the map as whatever variant Qt's conversion chose (a whole number may
// be a double or a 64-bit integer), so the kind is decided by the number, not
// by the variant type.
#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The value under key as the type asked for (QMetaType::Int, Double or Bool),
// or an invalid variant when the map has no such key or the value does not
// fit: Int takes a whole number in the int range, Double any finite number,
// Bool only a boolean. Texts never count as numbers.
QVariant typed_parameter(const QVariantMap& parameters, const QString& key, QMetaType::Type type);

// The value of typed_parameter, or fallback when there is none. A value
// outside [minimum, maximum] also gives fallback, with a warning that names
// the key.
int int_parameter(const QVariantMap& parameters, const QString& key, int fallback, int minimum, int maximum);
double double_parameter(const QVariantMap& parameters, const QString& key, double fallback, double minimum,
                        double maximum);
bool bool_parameter(const QVariantMap& parameters, const QString& key, bool fallback);
