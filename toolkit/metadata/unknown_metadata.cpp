/*
 * Hands the code's UTF-8 bytes to std::runtime_error, which keeps them.
 */
#include "toolkit/metadata/unknown_metadata.h"

namespace zev
{
unknown_metadata::unknown_metadata(const QString& code) : std::runtime_error(code.toUtf8().toStdString()) {}

unknown_metadata::~unknown_metadata() = default;
}  // namespace zev
