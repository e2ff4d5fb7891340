/*
 * Turns the rows of settings_key_rows.h into one static table and uses it to check what passes
 * between the settings store and the program. A read finds the key's row, works out its default
 * and sends the stored value through settings_value_checked, which replaces unsound values and
 * clamps numbers into range. A write sends the stored value through the same check to decide
 * whether anything has to be written. Keys outside the table skip these checks. The set of keys
 * already warned about is shared by the threads under a mutex.
 */
#include "src/settings/settings_keys.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <QDebug>
#include <QLocale>
#include <QPointF>
#include <QStandardPaths>

#include "src/kinds/background_kind.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/usable_cores.h"
#include "toolkit/log/language.h"

namespace vel
{
namespace
{
using restore = settings_restore;
using source = settings_default_source;

// The rows use this and the other short names of this namespace, so they must be declared before
// make_table expands the rows.
constexpr unsigned saved = writer_save_settings;

// The photo scale dial's range (0.1 % to 10000 %) as stored: the scale × 1,000,000.
constexpr double photo_scale_stored_min = 1000;
constexpr double photo_scale_stored_max = 100000000;
// A photo shift far beyond any photo or background.
constexpr double photo_shift_limit = 1000000;

// hardware_concurrency may return 0 when the count is unknown; at least 1 keeps the maximum of
// settings_custom_core_count, four times this, above its minimum of 1. With 8 threads that maximum
// is 32.
int hardware_threads()
{
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
constexpr unsigned saved_and_handler = writer_save_settings | writer_control_handler;

// Works at compile time and only for types built into Qt: a row of another type does not compile.
template <typename T>
constexpr QMetaType::Type meta_type_of()
{
    return static_cast<QMetaType::Type>(QMetaTypeId2<T>::MetaType);
}

std::vector<settings_key> make_table()
{
    // The fields after the type fill settings_key in member order, so reordering its members means
    // reordering every row; fields a row leaves out take the struct's initialisers. The
    // setting_rows enum expands the same rows, which makes a handle's index its place in this
    // vector.
    return {
#define VELTRIM_SETTING(name, type, ...) {#name, meta_type_of<type>(), __VA_ARGS__},
#include "src/settings/settings_key_rows.h"
#undef VELTRIM_SETTING
    };
}

// Collects the rows whose given position is above 0 and sorts them by it. Saving and restoring
// have separate orders: brush_smoothness is 13th in the restore and 23rd in the save. Positions
// should be unique within an order, as std::sort does not keep equal ones in table order.
std::vector<const settings_key*> rows_ordered_by(int settings_key::*position)
{
    std::vector<const settings_key*> rows;
    for (const settings_key& row : settings_key_table())
        if (row.*position > 0)
            rows.push_back(&row);
    std::sort(rows.begin(), rows.end(),
              [position](const settings_key* a, const settings_key* b) { return a->*position < b->*position; });
    return rows;
}
}  // namespace

const std::vector<settings_key>& settings_key_table()
{
    // Built at the first call and not changed afterwards, so the row pointers handed out stay
    // valid.
    static const std::vector<settings_key> table = make_table();
    return table;
}

const settings_key* find_settings_key(const QString& key)
{
    for (const settings_key& row : settings_key_table())
        if (key == QLatin1String(row.key))
            return &row;
    return nullptr;
}

QVariant settings_default(const settings_key& row)
{
    switch (row.default_source)
    {
    case source::fixed:
        return row.default_value;
    case source::pictures_folder:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // No store is at hand here, so this is only the last resort; read_setting tries the stored
    // photo_path first.
    case source::photo_path:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    case source::hardware_threads:
        // The cores this process may run on (taskset, a container's set),
        // not all the machine's.
        return zev::usable_core_count();
    case source::system_language:
        return zev::current_language(setting::lang.name());
    case source::none:
        return QVariant();
    }
    return QVariant();
}

std::vector<const settings_key*> settings_save_order()
{
    return rows_ordered_by(&settings_key::save_position);
}

std::vector<const settings_key*> settings_restore_order()
{
    return rows_ordered_by(&settings_key::restore_position);
}

QVariant settings_value_as(const settings_key& row, const QVariant& value)
{
    QVariant converted = value;
    // No value stays no value, so a caller can still tell an absent key from a stored zero.
    if (!converted.isValid())
        return converted;
    converted.convert(row.type);
    return converted;
}

namespace
{
// One warning per key and run: a hostile store would otherwise repeat it at
// every read. The value is the store's, from outside: only an excerpt.
void warn_once(const settings_key& row, const QVariant& value, const char* what)
{
    static std::mutex mutex;
    static std::set<std::string> warned;
    {
        // The lock covers only the set, not the logging. The set holds keys alone, so a warning
        // about a clamp also silences a later one about a wrong type for the same key.
        const std::lock_guard<std::mutex> lock(mutex);
        if (!warned.insert(row.key).second)
            return;
    }
    qWarning().noquote() << "Setting" << row.key << "=" << zev::log_excerpt(value.toString()) << what;
}

bool is_numeric_type(QMetaType::Type type)
{
    return type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::Float ||
           type == QMetaType::Double;
}

// The number a stored value holds: numbers as they are, texts in the C
// locale (the stores' own); nothing for anything else.
std::optional<double> stored_number(const QVariant& value)
{
    const int type = value.userType();
    if (type == QMetaType::QString || type == QMetaType::QByteArray)
    {
        // The result may still be infinite or NaN; callers that need a finite number test for it.
        bool ok = false;
        const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    if (type == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (is_numeric_type(static_cast<QMetaType::Type>(type)) || type == QMetaType::Long ||
        type == QMetaType::LongLong || type == QMetaType::ULong || type == QMetaType::ULongLong ||
        type == QMetaType::Short || type == QMetaType::UShort || type == QMetaType::Char ||
        type == QMetaType::UChar)
    {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    return std::nullopt;
}

// Texts count only as true, false, 1 or 0, in any case and with blanks around them: the text "2"
// is no flag, while the number 2 is true.
std::optional<bool> stored_flag(const QVariant& value)
{
    if (value.userType() == QMetaType::Bool)
        return value.toBool();
    if (value.userType() == QMetaType::QString)
    {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    if (const auto number = stored_number(value); number && std::isfinite(*number))
        return *number != 0;
    return std::nullopt;
}
}  // namespace

QVariant settings_value_checked(const settings_key& row, const QVariant& value, const QVariant& fallback)
{
    // An absent key is normal and gives no warning. The fallback is returned as it came, neither
    // converted nor clamped.
    if (!value.isValid())
        return fallback;
    switch (row.type)
    {
    case QMetaType::Bool:
    {
        const std::optional<bool> flag = stored_flag(value);
        if (!flag)
        {
            warn_once(row, value, "is no flag; the default is taken.");
            return fallback;
        }
        return *flag;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Float:
    {
        // NaN has to be refused before the clamp, which would let it through. For brush_smoothness
        // (100 to 2010) a stored "5000" becomes 2010, and "abc" gives the fallback.
        std::optional<double> number = stored_number(value);
        if (!number || !std::isfinite(*number))
        {
            warn_once(row, value, "is no number; the default is taken.");
            return fallback;
        }
        // A range from the hardware is only known at run time: never below 1.
        const double clamped = std::clamp(*number, row.minimum, std::max(row.minimum, row.maximum));
        if (clamped != *number)
            warn_once(row, value, "is out of range; it is clamped.");
        if (row.type == QMetaType::Float)
            return static_cast<float>(clamped);
        // Colours such as 0xffffffff do not fit an int, hence a branch of their own. The second
        // clamp, here and below, keeps the conversion defined for rows without a range.
        if (row.type == QMetaType::UInt)
            return static_cast<unsigned int>(std::llround(std::clamp(clamped, 0.0, 4294967295.0)));
        return static_cast<int>(std::lround(std::clamp(clamped, double(INT_MIN), double(INT_MAX))));
    }
    case QMetaType::QString:
        // Numbers and flags pass as their text, so a stored 2024 reads as "2024"; a list or a
        // point is refused.
        if (value.userType() != QMetaType::QString && !stored_number(value))
        {
            warn_once(row, value, "is no text; the default is taken.");
            return fallback;
        }
        return value.toString();
    case QMetaType::QPointF:
    {
        if (!value.canConvert<QPointF>())
        {
            warn_once(row, value, "is no point; the default is taken.");
            return fallback;
        }
        const QPointF point = value.toPointF();
        // A point too far out is replaced, not clamped as numbers are, and the row's minimum and
        // maximum play no part.
        if (!std::isfinite(point.x()) || !std::isfinite(point.y()) || std::abs(point.x()) > 1e9 ||
            std::abs(point.y()) > 1e9)
        {
            warn_once(row, value, "is out of range; the default is taken.");
            return fallback;
        }
        return point;
    }
    // Other types, such as the QByteArray of window_geometry, are converted without a range check
    // or a warning.
    default:
        return settings_value_as(row, value);
    }
}

QVariant read_setting(const QSettings& store, const QString& key)
{
    const settings_key* row = find_settings_key(key);
    if (row == nullptr)
        return store.value(key);
    // An absent path_background gives the stored photo_path, or the pictures folder if that is
    // absent too. The recursion ends because the photo_path row has a different default source;
    // giving it source::photo_path would make it endless.
    const QVariant fallback = row->default_source == source::photo_path
                                  ? read_setting(store, setting::photo_path.name())
                                  : settings_default(*row);
    return settings_value_checked(*row, store.value(key), fallback);
}

namespace
{
// A stored value that reads as its row's default only because it is unsound
// (no number, no flag) is never the same as a value being written.
bool same_stored_value(const settings_key& row, const QVariant& stored, const QVariant& value)
{
    // The invalid fallback exposes unsound values: with "abc" stored for brush_smoothness, a read
    // gives 750, yet writing 750 still replaces the text. An absent key likewise gets written even
    // when the value equals its default.
    const QVariant a = settings_value_checked(row, stored, QVariant());
    if (!a.isValid())
        return false;
    const QVariant b = settings_value_as(row, value);
    if (row.type == QMetaType::Float)
        return a.toFloat() == b.toFloat();
    return a == b;
}
}  // namespace

bool write_setting(QSettings& store, const QString& key, const QVariant& value)
{
    const settings_key* row = find_settings_key(key);
    if (row == nullptr)
        qWarning().noquote() << "Setting" << key << "is not in the key table.";
    const QVariant stored = store.value(key);
    // Comparing by the row's type lets a stored text "750" equal the number 750, so nothing is
    // rewritten. Without a row the raw variants are compared.
    if (row != nullptr ? same_stored_value(*row, stored, value) : stored == value)
        return false;
    store.setValue(key, value);
    return true;
}

QVariant remembered_path(const QString& field_text)
{
    return field_text.isEmpty() ? QVariant() : QVariant(field_text);
}
}  // namespace vel
