/*
 * Hands a value's setter to the keeper, but leaves a name it already holds untouched.
 */
#include "src/window/brush_value_binders.h"

#include "src/document/side_file_keeper.h"

void vel::bind_brush_value_once(side_file_keeper& brushes, const char* name, std::function<void(double value)> apply)
{
    if (!brushes.binds_brush_value(name))
        brushes.bind_brush_value(name, std::move(apply));
}
