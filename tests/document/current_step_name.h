// The names tests give the steps of a photo becoming current that the
// window takes, as the browser tells them (current_step_reached).
#pragma once

#include "src/document/becoming_current.h"

inline const char* step_name(vel::current_step step)
{
    switch (step)
    {
    case vel::current_step::output_file_name:
        return "output_file_name";
    case vel::current_step::owed_view:
        return "owed_view";
    case vel::current_step::fit_if_resized:
        return "fit_if_resized";
    case vel::current_step::composite_view:
        return "composite_view";
    case vel::current_step::navigator_fit:
        return "navigator_fit";
    case vel::current_step::colour_tables:
        return "colour_tables";
    case vel::current_step::optimizer_midrange:
        return "optimizer_midrange";
    default:
        return "a step of the browser's own";
    }
}
