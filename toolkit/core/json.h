// The toolkit's JSON value: a tree of nulls, integers, reals, booleans, texts,
// objects and arrays, with a tolerant reader and a pretty-printing writer. It
// carries the own lookup-table files, the stored themes and the brush state's
// polygons; the rest of the program's JSON goes through Qt.
//
// The reader never reports an error: text it cannot make sense of gives null
// or a partly filled tree. Numbers are read and written with "." whatever the
// locale, and neither side touches the process locale.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zev::json
{
class number_format;

// The numbers are fixed: they are part of the value's contract.
enum class value_type : uint8_t
{
    null = 0,
    integer = 1,
    real = 2,
    object = 3,
    boolean = 4,
    string = 5,
    array = 6,
};

// The writer's escapes of string values, and the only escapes the reader
// decodes: a backslash and the second character. Tabs, other control
// characters and bytes from 0x80 up are written raw; there are no \u escapes.
// The single quote is escaped too, because the reader's blank removal takes a
// bare single quote as the start of quoted text.
inline constexpr std::array<std::pair<char, std::string_view>, 8> escapes = {{
    {'\\', "\\\\"},
    {'\'', "\\'"},
    {'"', "\\\""},
    {'\n', "\\n"},
    {'\r', "\\r"},
    {'\v', "\\v"},
    {'\b', "\\b"},
    {'\f', "\\f"},
}};

// The deepest nesting of arrays and objects the reader builds; a container
// nested deeper reads as null. The system's own documents nest four levels.
constexpr int max_depth = 512;

// The kind of value that a short text begins with (blanks, line feeds and
// carriage returns at either end ignored): integer stands for any number, and
// null for "null" and for anything unknown.
value_type detect_type(std::string_view text);

class value
{
public:
    // Null. For an empty object or array, set type (or use the constructor
    // taking a value_type) and append to members or elements.
    value() = default;
    explicit value(value_type kind) : type(kind) {}
    value(bool boolean) : type(value_type::boolean), bool_value(boolean) {}
    value(int32_t integer) : type(value_type::integer), int_value(integer) {}
    value(double real) : type(value_type::real), real_value(real) {}
    value(const char* text) : type(value_type::string), string_value(text) {}
    value(std::string text) : type(value_type::string), string_value(std::move(text)) {}

    value(const value&) = default;
    value& operator=(const value& other);
    // Moving leaves the source with its type and an empty text or container.
    value(value&& other) noexcept;
    value& operator=(value&& other) noexcept;
    ~value() = default;

    // An object of key, value, key, value ... in argument order; repeated keys
    // are kept.
    template <typename... Pairs>
    static value make_object(Pairs&&... pairs)
    {
        static_assert(sizeof...(pairs) % 2 == 0, "make_object takes key, value pairs");
        value object(value_type::object);
        object.members.reserve(sizeof...(pairs) / 2);
        object.append_members(std::forward<Pairs>(pairs)...);
        return object;
    }

    // The first member with this key (compared byte for byte), or nullptr when
    // there is none or this is no object.
    const value* find(const std::string& key) const;
    // The same, giving a null value when the member is missing.
    const value& operator[](const std::string& key) const;

    // Reads JSON text. Whatever follows the first value is ignored; integers
    // beyond 32 bits read as reals. Never throws for bad text.
    static value parse(std::string text);

    // The reader's steps. Each reads at position in text (which must already
    // have had its blanks removed, as parse does) and moves position past what
    // it read; position never moves back. depth counts the containers around.
    static value parse_at(const std::string& text, uint64_t& position, int depth = 0);
    static value parse_string(const std::string& text, uint64_t& position);
    static value parse_number(const std::string& text, uint64_t& position);
    static value parse_bool(const std::string& text, uint64_t& position);
    // A container whose closing brace or bracket stands at index end (the
    // text's length when it has none); the forms without end take the text's
    // last index.
    static value parse_object(const std::string& text, uint64_t& position, uint64_t end, int depth = 0);
    static value parse_object(const std::string& text, uint64_t& position);
    static value parse_array(const std::string& text, uint64_t& position, uint64_t end, int depth = 0);
    static value parse_array(const std::string& text, uint64_t& position);

    // JSON text without a line feed at its end. pretty puts every object member
    // on its own line, indented by four blanks per level from indent on; reals
    // are written by number_format, a printf format of one double conversion
    // (f, F, e, E, g or G with flags, width and precision) which is applied
    // without the locale (zev::exception for any other format). Reals that are
    // not finite are written as null, which is all JSON has for them.
    std::string to_json(bool pretty, int indent, const char* number_format) const;

    // Each kind has a field of its own, so setting type and then filling the
    // field of that kind is always safe; the fields of other kinds stay empty.
    value_type type = value_type::null;
    bool bool_value = false;
    int32_t int_value = 0;
    double real_value = 0.0;
    std::string string_value;
    std::vector<std::pair<std::string, value>> members;
    std::vector<value> elements;

private:
    void append_members() {}
    template <typename Key, typename Value, typename... Rest>
    void append_members(Key&& key, Value&& member, Rest&&... rest)
    {
        members.emplace_back(std::string(std::forward<Key>(key)), value(std::forward<Value>(member)));
        append_members(std::forward<Rest>(rest)...);
    }

    void write(std::string& out, bool pretty, int indent, const number_format& numbers) const;
};
}  // namespace zev::json
