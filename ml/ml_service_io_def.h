// What a model network (or a remote service) takes and gives: the input image
// size and kind with the model's parameters, and the output image size and
// kind. Both service clients read it from the service's JSON with fromJson.
#pragma once

#include <optional>

#include <QJsonObject>
#include <QLoggingCategory>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The largest edge of a network's image this program works with; a larger
// size a service names is refused rather than allocated.
constexpr qint32 max_network_edge = 8192;

struct ml_service_input_def
{
    static constexpr int image_type_none = 0;
    static constexpr int image_type_rgb = 2;

    qint32 width = -1;
    qint32 height = -1;
    qint32 image_type = image_type_none;
    QVariantMap parameters;  // as the service sent them
};

struct ml_service_output_def
{
    static constexpr int image_type_none = 0;
    static constexpr int image_type_mask = 3;

    qint32 width = -1;
    qint32 height = -1;
    qint32 image_type = image_type_none;
    QString output_type;  // as received, accepted or not
};

struct MLServiceIODef
{
    ml_service_input_def input;
    ml_service_output_def output;

    // Reads the definition from the members input_key and output_key of object.
    // No value when an image size that is needed is not two equal positive
    // whole numbers; unknown image or output types only give a warning and a
    // definition without that image. Messages go to category and name the
    // network or service by name.
    static std::optional<MLServiceIODef> fromJson(const QLoggingCategory& category, const QJsonObject& object,
                                                  const QString& name, const QString& input_key,
                                                  const QString& output_key);
};

Q_DECLARE_METATYPE(ml_service_input_def)
Q_DECLARE_METATYPE(ml_service_output_def)
Q_DECLARE_METATYPE(MLServiceIODef)
