// Thrown by a lookup of a metadata field by a code that no field has; what()
// is the code in UTF-8. Unlike zev::exception it writes nothing when made.
#pragma once

#include <stdexcept>

#include <QString>

namespace zev
{
class unknown_metadata : public std::runtime_error
{
public:
    explicit unknown_metadata(const QString& code);
    ~unknown_metadata() override;
};
}  // namespace zev
