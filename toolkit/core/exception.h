// The toolkit's error. Its message is written to standard error the moment it
// is made, thrown or not, so every error reaches the application log.
#pragma once

#include <exception>
#include <string>

namespace zev
{
class exception : public std::exception
{
public:
    explicit exception(const std::string& message);
    ~exception() override;
    const char* what() const noexcept override;

    std::string message;
};
}  // namespace zev
