#include "toolkit/core/json.h"

namespace zev::json
{
value& value::operator=(const value& other)
{
    // A copy first, so that assigning a value one of its own members works.
    value copy(other);
    return *this = std::move(copy);
}

value::value(value&& other) noexcept
    : type(other.type),
      bool_value(other.bool_value),
      int_value(other.int_value),
      real_value(other.real_value),
      string_value(std::move(other.string_value)),
      members(std::move(other.members)),
      elements(std::move(other.elements))
{
    other.string_value.clear();
}

value& value::operator=(value&& other) noexcept
{
    if (this == &other)
        return *this;
    type = other.type;
    bool_value = other.bool_value;
    int_value = other.int_value;
    real_value = other.real_value;
    // Through temporaries, so that a value assigned one of its own members or
    // elements takes it before its old containers go.
    std::string taken_text = std::move(other.string_value);
    std::vector<std::pair<std::string, value>> taken_members = std::move(other.members);
    std::vector<value> taken_elements = std::move(other.elements);
    other.string_value.clear();
    other.members.clear();
    other.elements.clear();
    string_value = std::move(taken_text);
    members = std::move(taken_members);
    elements = std::move(taken_elements);
    return *this;
}

const value* value::find(const std::string& key) const
{
    if (type != value_type::object)
        return nullptr;
    for (const auto& member : members)
        if (member.first == key)
            return &member.second;
    return nullptr;
}

const value& value::operator[](const std::string& key) const
{
    static const value missing;
    const value* found = find(key);
    return found ? *found : missing;
}
}  // namespace zev::json
