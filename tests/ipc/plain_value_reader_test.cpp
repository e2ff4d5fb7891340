/*
 * Checks the reader that turns serialized variants back into values and takes only a fixed set of
 * plain types. Good input comes mostly from Qt's own stream operators, so the reader is held to
 * what Qt really writes; broken or unusual input is assembled from single wire pieces. The read
 * helper returns an empty optional on refusal, which keeps a refusal apart from an invalid variant
 * that was read with success.
 */
#include "toolkit/ipc/plain_value_reader.h"

#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QImage>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "toolkit/ipc/channel_format.h"
#include "wire_fixture.h"

namespace
{
QByteArray written_by_qt(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Has to come before the value is written, since a stream's settings act only on what follows.
    zev::channel_format::prepare(stream);
    stream << value;
    return bytes;
}

std::optional<QVariant> read(const QByteArray& bytes)
{
    zev::plain_value_reader reader(bytes);
    QVariant value;
    if (!reader.read_variant(value))
        return std::nullopt;
    return value;
}

// The depth counts the lists themselves: 1 gives a list holding the number 1, and 3 gives [[[1]]].
QVariant nested_lists(int depth)
{
    QVariant value = QVariant(QVariantList{1});
    for (int i = 1; i < depth; ++i)
        value = QVariant(QVariantList{value});
    return value;
}
}  // namespace

TEST(PlainValueReader, ReadsEveryPlainTypeAsQtWritesIt)
{
    const QVariantMap nested{{"b", 2}, {"a", QVariantList{1, "x", QVariant()}}};
    const QList<QVariant> values{
        QVariant(),
        QVariant(true),
        QVariant(qint32(-7)),
        QVariant(quint32(0xfffffff0u)),
        QVariant(-(qlonglong(1) << 40)),
        QVariant(qulonglong(1) << 63),
        QVariant(-0.125),
        QVariant(QString()),
        QVariant(QString::fromUtf8("Grüße \xf0\x9f\x8e\xa8")),
        QVariant(QByteArray("\0\1\2", 3)),
        QVariant(QStringList{"one", QString(), "three"}),
        QVariant(QVariantList{1, 2.5, "three"}),
        QVariant(QVariantMap{{"Name", "ImageSaved"}, {"Nested", nested}}),
        QVariant(QColor(10, 20, 30, 40)),
        QVariant(QColor::fromHsv(120, 200, 100)),
        QVariant(QColor()),
    };
    for (const QVariant& value : values) {
        // An invalid variant has no type name, so the trace needs a word of its own for it.
        SCOPED_TRACE(value.typeName() ? value.typeName() : "invalid");
        const auto read_back = read(written_by_qt(value));
        ASSERT_TRUE(read_back.has_value());
        // Comparing the values is not enough: QVariant's equality converts between number types,
        // so an int 1 equals a double 1.0. The type check catches a number that came back as
        // another type.
        EXPECT_EQ(read_back->userType(), value.userType());
        EXPECT_EQ(*read_back, value);
    }
}

TEST(PlainValueReader, RefusesEveryOtherType)
{
    const QList<QVariant> values{
        QVariant(QImage(2, 2, QImage::Format_ARGB32)),
        QVariant(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)),
        QVariant(QVariantHash{{"a", 1}}),
        QVariant(1.5f),
        QVariant(QChar('x')),
        // A foreign value inside an otherwise plain map spoils the whole value.
        QVariant(QVariantMap{{"Name", "x"}, {"Image", QImage(1, 1, QImage::Format_RGB32)}}),
    };
    for (const QVariant& value : values) {
        SCOPED_TRACE(value.typeName());
        // Built here rather than through the helper, because failed has to be asked of the reader
        // itself. The type must match exactly: a float is refused although a double is read.
        zev::plain_value_reader reader(written_by_qt(value));
        QVariant read_back;
        EXPECT_FALSE(reader.read_variant(read_back));
        EXPECT_TRUE(reader.failed());
    }
}

TEST(PlainValueReader, RefusesBrokenBytes)
{
    // Cutting three bytes off this later leaves the last string announcing 20 bytes with only 17
    // behind it.
    const QByteArray whole = written_by_qt(QVariantMap{{"Photo", "/tmp/a.jpg"}});
    struct row
    {
        const char* what;
        QByteArray bytes;
    };
    // The string length 0x7ffffffe is even, so it gets past a check for odd counts and has to be
    // refused for want of bytes. Qt streams a hue in hundredths of a degree, so 40000 means 400
    // degrees, more than a full turn.
    const QList<row> rows{
        {"empty", {}},
        {"type without null flag", wire::be32(wire::int_type)},
        {"int cut short", wire::variant(wire::int_type, wire::be16(1))},
        {"string of odd byte count", wire::variant(wire::string_type, wire::be32(3) + "abc")},
        {"string longer than the bytes", wire::variant(wire::string_type, wire::be32(0x7ffffffe) + "ab")},
        {"list count beyond the bytes", wire::variant(wire::list_type, wire::be32(0xfffffff0u))},
        {"map cut in its last entry", whole.left(whole.size() - 3)},
        {"colour of unknown model", wire::variant(wire::color_type, QByteArray(1, '\x09') + QByteArray(10, '\0'))},
        {"HSV colour with hue beyond a turn",
         wire::variant(wire::color_type, QByteArray(1, '\2') + wire::be16(0xffff) + wire::be16(40000) +
                                             QByteArray(8, '\0'))},
        {"user type by name", wire::variant(1024, wire::bytes("QImage"))},
    };
    for (const row& case_row : rows) {
        SCOPED_TRACE(case_row.what);
        EXPECT_FALSE(read(case_row.bytes).has_value());
    }
}

TEST(PlainValueReader, BoundsNesting)
{
    // The limit is inclusive: exactly max_nesting lists inside each other are read, and one more
    // is refused.
    EXPECT_TRUE(read(written_by_qt(nested_lists(zev::plain_value_reader::max_nesting))).has_value());
    EXPECT_FALSE(read(written_by_qt(nested_lists(zev::plain_value_reader::max_nesting + 1))).has_value());
}

TEST(PlainValueReader, MapEntriesInAnyOrderAndRepeatedKeysKeepTheLast)
{
    // Built by hand because Qt writes a map in one fixed order and a QVariantMap cannot hold the
    // same key twice. With A as 1 and then 3, the later entry replaces the earlier and one entry
    // remains.
    const auto ascending = read(wire::map_variant({{"A", wire::int_variant(1)}, {"B", wire::int_variant(2)}}));
    const auto descending = read(wire::map_variant({{"B", wire::int_variant(2)}, {"A", wire::int_variant(1)}}));
    ASSERT_TRUE(ascending && descending);
    EXPECT_EQ(*ascending, *descending);

    const auto repeated = read(wire::map_variant({{"A", wire::int_variant(1)}, {"A", wire::int_variant(3)}}));
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->toMap().value("A"), QVariant(3));
    EXPECT_EQ(repeated->toMap().size(), 1);
}
