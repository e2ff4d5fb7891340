// The metadata field descriptions that the partner application Tarnwick
// keeps in its settings store (organization as ours, application
// "Tarnwick", key "metadata": a JSON array as text).
#pragma once

#include "toolkit/metadata/metadata_spec_list.h"

namespace zev
{
// The stored descriptions in order; an empty list when there are none, and
// also (with a warning naming the fault) when the text is no JSON array.
metadata_spec_list read_partner_metadata_specs();

// The same from the stored text itself.
metadata_spec_list metadata_specs_from_text(const QString& text);
}  // namespace zev
