// A number typed into a field that takes any text (the output size's
// fields): the number the text reads as, by the fields' one reading rule
// (zev::read_field_number), and the text itself. The readers take the
// number; only the field that shows it and the settings that keep it take
// the text, so that a restore gives back what was typed (" 480", "1e2",
// "abc") and a save writes it again as it was.
#pragma once

#include <optional>

#include <QString>

namespace vel
{
class typed_number
{
public:
    // An empty field: no number.
    typed_number() = default;
    explicit typed_number(const QString& text);
    // A whole number as the field shows it typed in digits.
    explicit typed_number(int whole);

    const QString& text() const { return typed; }
    // The number, when the text is one and finite.
    std::optional<double> number() const { return read; }
    // The number, when it is whole and within int's range.
    std::optional<int> whole() const { return read_whole; }

    // Two are the same when typed the same: "0100" is not "100".
    bool operator==(const typed_number& other) const { return typed == other.typed; }
    bool operator!=(const typed_number& other) const { return typed != other.typed; }

private:
    QString typed;
    std::optional<double> read;
    std::optional<int> read_whole;
};
}  // namespace vel
