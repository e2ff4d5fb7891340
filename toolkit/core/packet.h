// A small set of typed values carried as one byte string: ten vectors of
// numbers and one of strings, serialised into tagged items and parsed back.
// The brush side file of every photo stores these bytes as hexadecimal text,
// so the byte form is a file format: it must read back what older builds wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zev
{
class packet
{
public:
    // Parses bytes; an empty string makes an empty packet.
    explicit packet(const std::string& bytes = std::string());

    // The byte form: the vectors in member order, each vector's values in index
    // order. A number vector of 2 to 255 values becomes one array item unless
    // per_value is set; every other value is an item of its own. Equal packets
    // give equal bytes. Throws zev::exception for a string of 4 GiB or more,
    // which the format cannot hold.
    std::string serialize(bool per_value) const;

    // Clears every vector and reads the items of bytes. Bytes that are no tag
    // are skipped. Reading stops at the first item that runs past the end of
    // bytes, keeping what was read before it; the result then is false.
    bool deserialize(const std::string& bytes);

    // serialize(false) as spaced upper-case hexadecimal pairs ("01 42 "), for
    // debugging; the side file uses zev::to_hex, without blanks.
    std::string to_hex() const;

    // The number of values in all eleven vectors together.
    int size() const;

    // A readable text of every vector, headed by the spaced hexadecimal unless
    // without_hex is set; with skip_long_strings, strings above 100 bytes are
    // shown by their length only.
    std::string dump(bool skip_long_strings, bool without_hex) const;

    // The order of the members is the order of the byte form and of the dump.
    std::vector<int8_t> int8s;
    std::vector<uint8_t> uint8s;
    std::vector<int16_t> int16s;
    std::vector<uint16_t> uint16s;
    std::vector<int32_t> int32s;
    std::vector<uint32_t> uint32s;
    std::vector<int64_t> int64s;
    std::vector<uint64_t> uint64s;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<std::string> strings;
};
}  // namespace zev
