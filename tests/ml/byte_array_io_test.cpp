/*
 * Drives a byte array through FreeImage's read, write, seek and tell callbacks, which init fills
 * in and which get the stream as their handle. Reads and writes move one shared position and
 * return whole items, not bytes.
 */
#include <cstdio>
#include <cstring>

#include <QByteArray>

#include <gtest/gtest.h>

#include "ml/byte_array_io.h"

namespace
{
TEST(ByteArrayIo, ReadsWholeItemsAndCopiesWhatIsLeftOfAShortOne)
{
    QByteArray bytes("abcdefgh");
    byte_array_io stream(&bytes);
    FreeImageIO io;
    byte_array_io::init(io, false);
    EXPECT_EQ(io.write_proc, nullptr);

    char buffer[8] = {};
    EXPECT_EQ(io.read_proc(buffer, 3, 2, &stream), 2u);
    EXPECT_EQ(QByteArray(buffer, 6), QByteArray("abcdef"));
    EXPECT_EQ(io.tell_proc(&stream), 6);

    // The dots show which bytes the next read leaves alone.
    std::memset(buffer, '.', sizeof buffer);
    EXPECT_EQ(io.read_proc(buffer, 3, 2, &stream), 0u);  // two bytes left: no whole item
    // The two bytes left are copied and the position moves past them, though the count returned is
    // 0.
    EXPECT_EQ(QByteArray(buffer, 3), QByteArray("gh."));
    EXPECT_EQ(io.tell_proc(&stream), 8);
    EXPECT_EQ(io.read_proc(buffer, 1, 1, &stream), 0u);
}

TEST(ByteArrayIo, SeeksPastTheEndButNotBeforeTheStart)
{
    QByteArray bytes("abcdefgh");
    byte_array_io stream(&bytes);
    FreeImageIO io;
    byte_array_io::init(io, false);

    EXPECT_EQ(io.seek_proc(&stream, 20, SEEK_SET), 0);
    EXPECT_EQ(io.tell_proc(&stream), 20);
    char byte = '.';
    EXPECT_EQ(io.read_proc(&byte, 1, 1, &stream), 0u);  // nothing to read there
    EXPECT_EQ(byte, '.');

    EXPECT_EQ(io.seek_proc(&stream, -3, SEEK_END), 0);
    EXPECT_EQ(io.tell_proc(&stream), 5);
    // From position 5, six back would be -1, so the seek is refused; nine back from the end at 8
    // fails likewise.
    EXPECT_EQ(io.seek_proc(&stream, -6, SEEK_CUR), -1);
    EXPECT_EQ(io.seek_proc(&stream, -9, SEEK_END), -1);
    EXPECT_EQ(io.seek_proc(&stream, -1, SEEK_SET), -1);
    EXPECT_EQ(io.tell_proc(&stream), 5);  // a refused seek keeps the position
    EXPECT_EQ(io.seek_proc(&stream, 2, SEEK_CUR), 0);
    EXPECT_EQ(io.read_proc(&byte, 1, 1, &stream), 1u);
    EXPECT_EQ(byte, 'h');
}

TEST(ByteArrayIo, WritesGrowTheArrayOnlyAsFarAsTheyReach)
{
    QByteArray bytes;
    byte_array_io stream(&bytes);
    FreeImageIO io;
    byte_array_io::init(io, true);

    char xy[] = "xy";
    EXPECT_EQ(io.seek_proc(&stream, 4, SEEK_SET), 0);
    EXPECT_EQ(io.write_proc(xy, 1, 2, &stream), 2u);
    EXPECT_EQ(bytes, QByteArray("\0\0\0\0xy", 6));  // the gap reads as zeros
    EXPECT_EQ(io.tell_proc(&stream), 6);

    char q[] = "Q";
    EXPECT_EQ(io.seek_proc(&stream, 1, SEEK_SET), 0);
    // A write inside the array replaces bytes and keeps its size at 6.
    EXPECT_EQ(io.write_proc(q, 1, 1, &stream), 1u);
    EXPECT_EQ(bytes, QByteArray("\0Q\0\0xy", 6));
    EXPECT_EQ(io.seek_proc(&stream, 5, SEEK_SET), 0);
    char pair[] = "ab";
    // One item of two bytes at position 5 overwrites the "y" and adds a byte, so the size goes
    // from 6 to 7.
    EXPECT_EQ(io.write_proc(pair, 2, 1, &stream), 1u);
    EXPECT_EQ(bytes, QByteArray("\0Q\0\0xab", 7));
}
}  // namespace
