/*
 * Fills the three tables from built-in resources; loaded_ turns true once all reads were tried.
 */
#include "src/document/desaturation_tables.h"

#include <QString>

void vel::desaturation_tables::load()
{
    red.load_3dl(QStringLiteral(":/images/LUT_desaturate_red.3dl"));
    green.load_3dl(QStringLiteral(":/images/LUT_desaturate_green.3dl"));
    blue.load_3dl(QStringLiteral(":/images/LUT_desaturate_blue.3dl"));
    loaded_ = true;
}
