// The order codes of the machine-learning service and the service processes a
// connection string can name. Both are declared with the meta-object system so
// that their keys are known at run time (log texts, request texts, parsing).
#pragma once

#include <QHash>
#include <QMetaType>
#include <QObject>

namespace enums
{
Q_NAMESPACE

enum class StableOrderCode : int
{
    Car_BackgroundRemoval_Studio_SD = 0,
    Car_BackgroundRemoval_Studio_HD = 1,
    Car_ShadowGen = 2,
    Tavio_BackgroundRemoval = 3,
    Generic_Background_Removal_SD = 4,
    Generic_Background_Removal_HD = 5,
    Fashion_Background_Removal_SD = 6,
    Fashion_Background_Removal_HD = 7,
};
Q_ENUM_NS(StableOrderCode)

enum class MLProcess : int
{
    CarBackgroundRemoval = 0,
    CarBackgroundRemovalWithShadowGen = 1,
    TavioBackgroundRemoval = 2,
    GenericBackgroundRemoval = 3,
    FashionBackgroundRemoval = 4,
};
Q_ENUM_NS(MLProcess)

inline uint qHash(StableOrderCode code, uint seed = 0) noexcept
{
    return ::qHash(static_cast<int>(code), seed);
}

inline uint qHash(MLProcess process, uint seed = 0) noexcept
{
    return ::qHash(static_cast<int>(process), seed);
}
}  // namespace enums
