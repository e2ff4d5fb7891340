/*
 * Checks how lut_rgba_variable reads and writes colour tables as ".cube", ".3dl" and ".zevlut"
 * files. Small generators at the top build file text, a temporary folder holds it, and the tests
 * compare the loaded nodes, or the exception text, with values worked out by hand. The formats
 * differ in order: red runs fastest in ".cube" text, blue in ".3dl" text and in the table's own
 * node list, so a swapped channel shows up. The broken-file tests fill a table first, let the load
 * throw, and then check that the old contents are still there. Loads that must stay within a
 * memory or time limit run in a forked child, which sends its exception text back through a pipe.
 * The tests share no table or folder.
 */
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "tests/files/files_fixture.h"
#include "tests/support/stalled_mount.h"
#include "toolkit/core/exception.h"
#include "toolkit/core/json.h"
#include "toolkit/files/lut_rgba_variable.h"

namespace
{
using files_test::message_recorder;
using files_test::temporary_folder;
using zev::lut_node;
using zev::lut_rgba_variable;

// Value lines of the identity of the given edge, red fastest (".cube" order).
QByteArray cube_identity_lines(int edge, const char* separator = " ")
{
    QByteArray lines;
    for (int b = 0; b < edge; ++b)
        for (int g = 0; g < edge; ++g)
            for (int r = 0; r < edge; ++r)
                lines += QByteArray::number(r / double(edge - 1)) + separator + QByteArray::number(g / double(edge - 1)) +
                         separator + QByteArray::number(b / double(edge - 1)) + "\n";
    return lines;
}

// Value lines of a ".3dl" file of the given edge, blue fastest, value = scale * index.
QByteArray lines_3dl(int edge, int count, int top)
{
    // count is separate from edge so that a file can be made too short, such as 26 lines for edge
    // 3, which needs 27.
    QByteArray lines;
    for (int i = 0; i < count; ++i)
    {
        const int b = i % edge, g = i / edge % edge, r = i / (edge * edge) % edge;
        // Integer division rounds down: with top 1012 and edge 17, index 1 gives 1012 / 16 = 63
        // and index 16 gives exactly 1012. The last index therefore carries top itself, which the
        // tests compare against.
        lines += QByteArray::number(r * top / (edge - 1)) + " " + QByteArray::number(g * top / (edge - 1)) + " " +
                 QByteArray::number(b * top / (edge - 1)) + "\n";
    }
    return lines;
}

// Builds the line of grid positions that stands before the values in a ".3dl" file. The reader
// takes the edge from the number of items and the indicated maximum from the last one: edge 2 with
// top 1023 gives "0 1023".
QByteArray lattice_line(int edge, int top)
{
    QByteArray line;
    for (int k = 0; k < edge; ++k)
        line += QByteArray::number(k * top / (edge - 1)) + (k + 1 < edge ? " " : "\n");
    return line;
}

// Looks a node up by its coordinates through node_index, so a test need not know which channel
// runs fastest in memory. It reads nodes, which stays empty for a loaded table of edge 256.
lut_node node(const lut_rgba_variable& table, int r, int g, int b)
{
    return table.nodes[lut_rgba_variable::node_index(table.edge_length, r, g, b)];
}

// ---- ".cube" ----

TEST(CubeFile, ReadsGoodFiles)
{
    temporary_folder folder;
    // Each case varies the layout but describes an identity table, so the same corner checks fit
    // them all. In the last case "1 0 0" occurs once, so a blank line and a comment land between
    // the second and third value lines.
    struct
    {
        const char* name;
        QByteArray text;
        int edge;
        std::string title;
    } cases[] = {
        {"identity of edge 2", "TITLE \"My LUT\"\nLUT_3D_SIZE 2\n" + cube_identity_lines(2), 2, "My LUT"},
        {"lower-case keyword, CRLF lines", "lut_3d_size 2\r\n" + cube_identity_lines(2).replace("\n", "\r\n"), 2, ""},
        {"tabs and leading blanks", "LUT_3D_SIZE\t2\n  " + cube_identity_lines(2, "\t"), 2, ""},
        {"size in brackets", "LUT_3D_SIZE [3]\n" + cube_identity_lines(3), 3, ""},
        {"comments between values", "LUT_3D_SIZE 2\n# c\n" + cube_identity_lines(2).replace("1 0 0\n", "1 0 0\n\n# x\n"),
         2, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lut_rgba_variable table;
        // A leftover title must not survive a successful load: the cases without a TITLE line
        // expect an empty title, not "old".
        table.title = "old";
        table.load_cube(folder.write("t.cube", c.text));
        ASSERT_EQ(table.edge_length, c.edge);
        EXPECT_EQ(table.title, c.title);
        const int last = c.edge - 1;
        // The pure red and pure blue corners would trade places if the reader mixed up the file's
        // order. The file has no alpha column, so the 1 here is supplied by the reader.
        const lut_node red = node(table, last, 0, 0);
        EXPECT_FLOAT_EQ(red.red, 1.0f);
        EXPECT_FLOAT_EQ(red.blue, 0.0f);
        EXPECT_FLOAT_EQ(red.alpha, 1.0f);
        const lut_node blue = node(table, 0, 0, last);
        EXPECT_FLOAT_EQ(blue.blue, 1.0f);
        EXPECT_FLOAT_EQ(blue.red, 0.0f);
    }
}

TEST(CubeFile, ScalesByTheDomainAndClampsToIt)
{
    temporary_folder folder;
    lut_rgba_variable table;
    // A domain up to 1023 is treated as 10-bit data and divided by 1024, not 1023. So 1023 becomes
    // 1023/1024, just below 1, and 512 becomes exactly 0.5.
    QByteArray text = "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1023 1023 1023\nLUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i)
        text += "1023 512 0\n";
    table.load_cube(folder.write("domain.cube", text));
    EXPECT_FLOAT_EQ(table.nodes[0].red, 1023.0f / 1024.0f);
    EXPECT_FLOAT_EQ(table.nodes[0].green, 0.5f);

    // Loads into the same table without DOMAIN lines, so the earlier domain must not carry over.
    // With the default range 1.2 is cut to 1 and -0.1 to 0, and "0,5" shows that a decimal comma
    // is read like a point.
    QByteArray clamped = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i)
        clamped += "1.2 -0.1 0,5\n";
    table.load_cube(folder.write("clamped.cube", clamped));
    EXPECT_FLOAT_EQ(table.nodes[7].red, 1.0f);
    EXPECT_FLOAT_EQ(table.nodes[7].green, 0.0f);
    EXPECT_FLOAT_EQ(table.nodes[7].blue, 0.5f);
}

TEST(CubeFile, BrokenFilesThrowAndLeaveTheTable)
{
    temporary_folder folder;
    const QByteArray eight = cube_identity_lines(2);
    // The message is searched for as a part of the exception text, so a case may give just the
    // words that tell its error from the others. "size beyond int" fails as a number, while 257
    // and -4 parse and then fail the range check. In "domain wider than a double" both bounds are
    // finite, but their distance of 2e308 is not.
    struct
    {
        const char* name;
        QByteArray text;
        const char* message;
    } cases[] = {
        {"no size", eight, "One dimensional LUTs are not supported."},
        {"1D after 3D", "LUT_3D_SIZE 2\nLUT_1D_SIZE 2\n" + eight, "One dimensional LUTs are not supported."},
        {"too few values", "LUT_3D_SIZE 2\n" + cube_identity_lines(2).left(30), "Less values than dimension^3"},
        {"size 1", "LUT_3D_SIZE 1\n0 0 0\n", "outside 2 ... 256"},
        {"size 257", "LUT_3D_SIZE 257\n" + eight, "outside 2 ... 256"},
        {"size 256, eight lines", "LUT_3D_SIZE 256\n" + eight, "Less values than dimension^3"},
        {"negative size", "LUT_3D_SIZE -4\n" + eight, "outside 2 ... 256"},
        {"size of a minus sign", "LUT_3D_SIZE -\n" + eight, "Bad size"},
        {"size beyond int", "LUT_3D_SIZE 99999999999\n" + eight, "Bad size"},
        {"empty domain", "DOMAIN_MIN 1 1 1\nLUT_3D_SIZE 2\n" + eight, "domain"},
        // Numbers no node can hold, however they are written.
        {"infinite domain", "DOMAIN_MIN -1e999 0 0\nLUT_3D_SIZE 2\n" + eight, "The domain must be finite."},
        {"infinite domain maximum", "DOMAIN_MAX 1 1e999 1\nLUT_3D_SIZE 2\n" + eight, "The domain must be finite."},
        {"domain beyond float", "DOMAIN_MAX 1 1 1e39\nLUT_3D_SIZE 2\n" + eight, "The domain must be finite."},
        {"domain wider than a double", "DOMAIN_MIN -1e308 0 0\nDOMAIN_MAX 1e308 1 1\nLUT_3D_SIZE 2\n" + eight,
         "The domain must be finite."},
        {"infinite value", "LUT_3D_SIZE 2\n1e999 0 0\n" + eight.mid(6), "Values must be finite numbers."},
        {"400 digits", "LUT_3D_SIZE 2\n0 1" + QByteArray(400, '0') + " 0\n" + eight.mid(6),
         "Values must be finite numbers."},
        {"value beyond float", "LUT_3D_SIZE 2\n0 0 1e39\n" + eight.mid(6), "Values must be finite numbers."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lut_rgba_variable table;
        // Gives the table a known content of edge 17, that is 17 * 17 * 17 = 4913 nodes with white
        // last, so that the checks after the catch can tell an untouched table from a cleared or
        // half-filled one.
        table.reset(1.0f);
        table.title = "kept";
        try
        {
            table.load_cube(folder.write("bad.cube", c.text));
            ADD_FAILURE() << "no exception";
        }
        catch (const zev::exception& e)
        {
            // rfind with position 0 can match only at the very start, so a result of 0 means that
            // the text begins with this prefix.
            EXPECT_EQ(std::string(e.what()).rfind("ERROR while loading CUBE LUT: ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(table.edge_length, 17);
        EXPECT_EQ(table.nodes.size(), 4913u);
        EXPECT_EQ(table.title, "kept");
        EXPECT_FLOAT_EQ(table.nodes[4912].red, 1.0f);
    }
}

TEST(CubeFile, ZeroWithAHugeExponentIsZero)
{
    temporary_folder folder;
    const QByteArray eight = cube_identity_lines(2);
    lut_rgba_variable table;
    // The exponent alone must not decide that a number is infinite: 0e999 is still zero, whereas
    // 1e999 in the same place is refused. The replaced first line is node 0 0 0, and the last node
    // shows that the rest was read on as usual.
    table.load_cube(folder.write("zero.cube", "LUT_3D_SIZE 2\n0e999 0.0e400 0\n" + eight.mid(6)));
    ASSERT_EQ(table.edge_length, 2);
    const lut_node first = node(table, 0, 0, 0);
    EXPECT_EQ(first.red, 0.0f);
    EXPECT_EQ(first.green, 0.0f);
    EXPECT_FLOAT_EQ(node(table, 1, 1, 1).blue, 1.0f);
}

TEST(CubeFile, TitleLineWithoutTextAndShortDomainLinesAreIgnored)
{
    temporary_folder folder;
    lut_rgba_variable table;
    // "DOMAIN_MAX 2" has one number where three are needed. Had it been taken as the green
    // maximum, the value 1 in the far corner would have come out below 1.
    table.load_cube(folder.write("short.cube", "TITLE\nDOMAIN_MAX 2\nLUT_3D_SIZE 2\n" + cube_identity_lines(2)));
    EXPECT_EQ(table.edge_length, 2);
    EXPECT_FLOAT_EQ(node(table, 1, 1, 1).green, 1.0f);
}

TEST(CubeFile, MissingFileChangesNothing)
{
    // A file that cannot be opened is no error for the three readers: they return without
    // throwing, unlike for a file with bad contents. The edge of 17 is what a newly made table
    // has, as nothing was reset here.
    lut_rgba_variable table;
    table.title = "kept";
    table.load_cube("/nonexistent/folder/x.cube");
    table.load_3dl("/nonexistent/folder/x.3dl");
    table.load_zevlut("/nonexistent/folder/x.zevlut");
    EXPECT_EQ(table.title, "kept");
    EXPECT_EQ(table.edge_length, 17);
}

TEST(CubeFile, WriterGoldenLines)
{
    temporary_folder folder;
    lut_rgba_variable table;
    // No title is set on the table, so the "Warm Look" in the written file comes from the file
    // name without its extension.
    table.reset(1.0f);
    const QString path = folder.file("Warm Look.cube");
    ASSERT_TRUE(table.save_as_cube(path, 17, "Veltrim", "Ann"));
    const QList<QByteArray> lines = files_test::read_file(path).split('\n');
    // Three header lines, 17^3 = 4913 value lines, and one empty piece that split leaves after the
    // last line end.
    ASSERT_EQ(lines.size(), 3 + 4913 + 1);
    EXPECT_EQ(lines[0], "#Generated by: Kestrune - Veltrim - Author: Ann");
    EXPECT_EQ(lines[1], "TITLE \"Warm Look\"");
    EXPECT_EQ(lines[2], "LUT_3D_SIZE 17");
    EXPECT_EQ(lines[3], "0.0000 0.0000 0.0000");
    // The writer samples at whole 8-bit coordinates: point 1 of 16 is 255 / 16 = 15.9, rounded to
    // 16, and 16 / 255 prints as 0.0627, where an even step would print 0.0625. Red runs fastest,
    // so the same step in green first appears 17 lines after the first value line.
    EXPECT_EQ(lines[4], "0.0627 0.0000 0.0000");
    EXPECT_EQ(lines[3 + 17], "0.0000 0.0627 0.0000");
    EXPECT_EQ(lines[3 + 4912], "1.0000 1.0000 1.0000");
    EXPECT_EQ(lines.last(), "");

    ASSERT_TRUE(table.save_as_cube(path, 32, "", ""));
    const QList<QByteArray> lines32 = files_test::read_file(path).split('\n');
    ASSERT_EQ(lines32.size(), 3 + 32768 + 1);
    // With empty program and author names the separators between them are left out as well.
    EXPECT_EQ(lines32[0], "#Generated by: Kestrune");
    EXPECT_EQ(lines32[2], "LUT_3D_SIZE 32");
    EXPECT_EQ(lines32[4], "0.0314 0.0000 0.0000");  // coordinate 8 of 255
    EXPECT_EQ(lines32[6], "0.0980 0.0000 0.0000");  // coordinate 25
    EXPECT_EQ(lines32[3 + 32767], "1.0000 1.0000 1.0000");

    // What it wrote reads back close to the table it came from (its 32 points
    // stand at whole 8-bit coordinates, not evenly spaced ones).
    lut_rgba_variable reread;
    reread.load_cube(path);
    EXPECT_EQ(reread.edge_length, 32);
    EXPECT_EQ(reread.title, "Warm Look");
    // Rounding moves a point by at most half a coordinate, 0.5 / 255 or about 0.002, so a
    // tolerance of 0.003 covers it along with the four printed decimals.
    EXPECT_NEAR(reread.sample(99, 200, 8).green, 200 / 255.0f, 3e-3f);
}

TEST(CubeFile, WriterRefusesOtherSizesBeforeTouchingTheFile)
{
    temporary_folder folder;
    const lut_rgba_variable table;
    const QString path = folder.file("x.cube");
    // An edge the writer does not support is a caller's mistake and throws, whereas a folder that
    // does not exist is reported by returning false. The check for the file's absence shows that
    // the throw comes before anything is created.
    EXPECT_THROW(table.save_as_cube(path, 24, "", ""), std::logic_error);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(table.save_as_cube(folder.file("missing/x.cube"), 17, "", ""));
}

// ---- ".3dl" ----

TEST(File3dl, ReadsTenBitDataAsIs)
{
    temporary_folder folder;
    lut_rgba_variable table;
    QByteArray text = "# comment\n3DMESH\nMesh 4 10\n" + lattice_line(17, 1023) + "\n" + lines_3dl(17, 4913, 1012);
    // Must exist before the load, or a message given during the load would go unrecorded. The
    // largest value, 1012, lies in the 10-bit range the lattice line indicates with 1023, so no
    // mismatch is reported and values are divided by 1024.
    message_recorder messages;
    table.load_3dl(folder.write("t.3dl", text + "1 2 3\n"));  // one line too many: ignored
    EXPECT_FALSE(messages.contains("Actual maximum"));
    ASSERT_EQ(table.edge_length, 17);
    EXPECT_FLOAT_EQ(table.nodes.back().red, 1012.0f / 1024.0f);
    EXPECT_FLOAT_EQ(node(table, 0, 0, 16).blue, 1012.0f / 1024.0f);
    EXPECT_FLOAT_EQ(node(table, 0, 0, 16).red, 0.0f);
}

// The shortest value lines ("0 0 0"), the last one without a line end, are a
// complete file.
TEST(File3dl, ShortestValueLinesWithoutFinalLineEnd)
{
    temporary_folder folder;
    QByteArray values;
    // The bits of i become red, green and blue with blue fastest. The eight lines take 8 * 6 - 1 =
    // 47 bytes, so a size check asking for 6 bytes per node would wrongly refuse the file.
    for (int i = 0; i < 8; ++i)
        values += QByteArray(i & 4 ? "1" : "0") + (i & 2 ? " 1 " : " 0 ") + (i & 1 ? "1" : "0") + (i < 7 ? "\n" : "");
    struct
    {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"lattice 0 1", "0 1\n" + values},
        {"lattice 0 1023", "0 1023\n" + values},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lut_rgba_variable table;
        table.load_3dl(folder.write("t.3dl", c.text));
        ASSERT_EQ(table.edge_length, 2);
        ASSERT_EQ(table.nodes.size(), 8u);
        // Checks just that the corner is above zero, since the two lattice lines indicate
        // different maxima for the same data.
        EXPECT_GT(node(table, 1, 1, 1).red, 0.0f);
        EXPECT_EQ(node(table, 1, 0, 0).blue, 0.0f);
    }
}

TEST(File3dl, DerivesTheMaximumFromTheData)
{
    temporary_folder folder;
    lut_rgba_variable table;
    message_recorder messages;
    // The values win over the lattice line: the largest, 4000, lies above the indicated 1023, so
    // the range is widened to the next power of two less one, 4095, and 4000 is stored as 4000 /
    // 4096.
    table.load_3dl(folder.write("t.3dl", lattice_line(2, 1023) + lines_3dl(2, 8, 4000)));
    EXPECT_TRUE(messages.contains("Actual maximum data value is 4095 which differs from value indicated in file 1023"));
    EXPECT_FLOAT_EQ(table.nodes.back().green, 4000.0f / 4096.0f);
}

TEST(File3dl, BrokenFilesThrowAndLeaveTheTable)
{
    temporary_folder folder;
    QByteArray long_lattice;
    for (int k = 0; k < 257; ++k)
        long_lattice += QByteArray::number(k) + " ";
    // Here the message is compared as the whole text after the prefix. In "value near the float
    // limit" 3e38 itself fits a float, but the next power of two, 2^128, does not, so it is the
    // derived range that is refused. The cases with a bad value add seven more lines to it, so the
    // count of eight is right and cannot be the cause of the error.
    struct
    {
        const char* name;
        QByteArray text;
        const char* message;
    } cases[] = {
        {"one lattice item", "0\n" + lines_3dl(2, 8, 1023), "Edge length is less than 2."},
        {"257 lattice items", long_lattice.trimmed() + "\n", "Edge length is greater than 256."},
        {"short", lattice_line(3, 1023) + lines_3dl(3, 26, 1023), "Less values than needed."},
        {"edge 256, eight lines", lattice_line(256, 1023) + lines_3dl(2, 8, 1023), "Less values than needed."},
        {"no lattice line, too few", "# nothing\n", "Less values than needed."},
        {"infinite lattice end", "0 1e999\n" + lines_3dl(2, 8, 1023), "The data range must be finite."},
        {"lattice end beyond float", "0 1e39\n" + lines_3dl(2, 8, 1023), "The data range must be finite."},
        {"infinite value", lattice_line(2, 1023) + "1e999 0 0\n" + lines_3dl(2, 7, 1023),
         "Values must be finite numbers."},
        {"400 digits", lattice_line(2, 1023) + "0 0 1" + QByteArray(400, '0') + "\n" + lines_3dl(2, 7, 1023),
         "Values must be finite numbers."},
        {"value near the float limit", lattice_line(2, 1023) + "3e38 0 0\n" + lines_3dl(2, 7, 1023),
         "The data range must be finite."},
        {"lattice line beyond the line limit", "0 " + QByteArray(70000, '5') + "\n" + lines_3dl(2, 8, 1023),
         "The input lattice line is longer than 65536 bytes."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lut_rgba_variable table;
        table.reset(1.0f);
        try
        {
            table.load_3dl(folder.write("bad.3dl", c.text));
            ADD_FAILURE() << "no exception";
        }
        catch (const zev::exception& e)
        {
            EXPECT_EQ(std::string(e.what()), std::string("ERROR while loading 3DL LUT: ") + c.message);
        }
        EXPECT_EQ(table.edge_length, 17);
        EXPECT_EQ(table.nodes.size(), 4913u);
    }
}

// ---- both text formats ----

// Runs load in a child process whose address space may grow by budget bytes
// only; the exception text it ends with ("" when it loaded), or "crashed".
std::string load_with_address_budget(const std::function<void()>& load, rlim_t budget)
{
    // The load reports by throwing: a gtest check that fails inside it would be recorded in the
    // child and never fail the test in the parent. "no pipe" and "crashed" equal no expected
    // message, so both make the caller's comparison fail.
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipe_ends[0]);
        // The first number in statm is the process's total virtual size in pages. RLIMIT_AS limits
        // that total, so the size inherited from the parent is added to the budget; otherwise a
        // large test program could be over the limit before the load began.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r"))
        {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlimit limit{rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + budget, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        std::string message;
        try
        {
            // An allocation beyond the limit ends as std::bad_alloc, whose text then differs from
            // the expected one.
            load();
        }
        catch (const std::exception& e)
        {
            message = e.what();
        }
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
        // which would otherwise run or print twice.
        if (write(pipe_ends[1], message.data(), message.size()) < 0)
            _exit(2);
        _exit(0);
    }
    // The parent must close its own copy of the write end, or read would never report the end of
    // the data after the child is gone.
    close(pipe_ends[1]);
    std::string message;
    char buffer[512];
    ssize_t got = 0;
    // Reads until the end before waiting, so that a child with more text than the pipe holds
    // cannot block on write while the parent blocks in waitpid.
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, std::size_t(got));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal, such as an abort or an alarm, did not exit normally and counts as
    // crashed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "crashed";
}

// A file of head, then count times item, then tail, written a block at a time.
QString write_repeated(temporary_folder& folder, const char* name, const QByteArray& head, const QByteArray& item,
                       int count, const QByteArray& tail)
{
    // Creates the file with its head; the rest is appended. The local QFile closes when the
    // function returns, so the caller gets a path whose contents are fully written.
    const QString path = folder.write(name, head);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::Append));
    const int per_block = 64 * 1024;
    const QByteArray block = item.repeated(per_block);
    // The last block may be shorter: 100000 items are written as 65536 and then 34464. A count of
    // zero writes none.
    for (int written = 0; written < count; written += per_block)
        file.write(written + per_block <= count ? block : item.repeated(count - written));
    file.write(tail);
    return path;
}

TEST(TableFiles, LongLinesAreReadPastWithoutHoldingThem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's own mappings do not fit an address-space budget";
#endif
    temporary_folder folder;
    // Four million items on one line: split whole, they took some 200 MB.
    constexpr int items = 4 * 1024 * 1024;
    // The files are written here in the parent, so building them does not use up the child's
    // budget. The lines are 8 MB long, or 16 MB for "0.5 ", within a budget of 64 MB, so reading
    // them is possible only without large copies or a split into items. An empty message means
    // that the load must succeed.
    struct
    {
        const char* name;
        QString path;
        const char* message;
    } cases[] = {
        {"3dl lattice line", write_repeated(folder, "lattice.3dl", "", "0 ", items, "\n"),
         "ERROR while loading 3DL LUT: Edge length is greater than 256."},
        {"3dl value line", write_repeated(folder, "values.3dl", lattice_line(2, 1023), "7 ", items, "\n"),
         "ERROR while loading 3DL LUT: Less values than needed."},
        {"cube value line", write_repeated(folder, "values.cube", "LUT_3D_SIZE 2\n", "0.5 ", items, "\n"),
         "ERROR while loading CUBE LUT: Less values than dimension^3 are not supported."},
        {"cube title", write_repeated(folder, "title.cube", "TITLE \"", "x", 2 * items, "\"\nLUT_3D_SIZE 2\n" +
                                                                                       cube_identity_lines(2)),
         ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = c.path;
        const bool cube = path.endsWith(QLatin1String(".cube"));
        const std::string message = load_with_address_budget(
            [&] {
                lut_rgba_variable table;
                if (cube)
                    table.load_cube(path);
                else
                    table.load_3dl(path);
                // Reached only if the load did not throw. A title of 8 million characters may not
                // end up in the table whole, and the throw is what carries a wrong result out of
                // the child.
                if (table.edge_length != 2 || table.title.size() > 64 * 1024)
                    throw std::runtime_error("wrong table");
            },
            rlim_t(64) * 1024 * 1024);
        EXPECT_EQ(message, c.message);
    }
}

// A drive that gives up while a table is read fails every read: the readers
// end with the reader's error, never reading on for the file's size. Read in
// a child process that an alarm ends, should a reader read on.
TEST(TableFiles, ReadsThatFailEndTheReadWithAnError)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's own mappings do not fit an address-space budget";
#endif
    for (const char* name : {"failing.cube", "failing.3dl"})
    {
        SCOPED_TRACE(name);
        test_support::stalled_mount disk(name, 4096, 20, test_support::stalling_call::read);
        if (!disk.unavailable().empty())
            GTEST_SKIP() << "No failing drive can be made: " << disk.unavailable();
        // Every read fails at once from now on.
        disk.release();
        const QString path = disk.path();
        const bool cube = path.endsWith(QLatin1String(".cube"));
        const std::string message = load_with_address_budget(
            [&] {
                // Set inside the child, so it can end only the child. SIGALRM kills it by default,
                // and the test then sees "crashed" instead of the expected message.
                alarm(10);
                lut_rgba_variable table;
                if (cube)
                    table.load_cube(path);
                else
                    table.load_3dl(path);
            },
            rlim_t(1024) * 1024 * 1024);
        EXPECT_EQ(message, std::string(cube ? "ERROR while loading CUBE LUT" : "ERROR while loading 3DL LUT") +
                               ": The file could not be read to its end.");
    }
}

// ---- ".zevlut" ----

TEST(ZevlutFile, WritesRedFirstAndReadsBackUnchanged)
{
    temporary_folder folder;
    lut_rgba_variable table;
    table.reset(1.0f);
    table.title = "Warm";
    const QString path = folder.file("t.zevlut");
    ASSERT_TRUE(table.save_as_zevlut(path, "t", "Veltrim", ""));

    const zev::json::value root = zev::json::value::parse(files_test::read_file(path).toStdString());
    ASSERT_EQ(root.type, zev::json::value_type::object);
    const char* order[] = {"name", "uuid", "title", "program_name", "author_name", "edge_length", "values"};
    // The members are compared in the order they were written, not just by name, so a change in
    // the writer's order fails here.
    ASSERT_EQ(root.members.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(root.members[i].first, order[i]);
    EXPECT_EQ(root["edge_length"].int_value, 17);
    // A UUID's usual text has 36 characters; 38 leaves room for enclosing braces.
    EXPECT_EQ(root["uuid"].string_value.size(), 38u);
    const auto& values = root["values"].elements;
    ASSERT_EQ(values.size(), 4913u);
    // 1/16 has an exact binary form and six decimals write it in full, so comparing for equality
    // is sound.
    EXPECT_EQ(values[1].elements[2].real_value, 0.0625);  // node 1 is blue 1/16: third, as read
    EXPECT_EQ(values[1].elements[0].real_value, 0.0);
    EXPECT_NE(files_test::read_file(path).indexOf("0.062500"), -1);

    lut_rgba_variable reread;
    reread.load_zevlut(path);
    EXPECT_EQ(reread.edge_length, 17);
    EXPECT_EQ(reread.title, "Warm");
    EXPECT_FLOAT_EQ(reread.nodes[1].blue, 0.0625f);
    EXPECT_FLOAT_EQ(reread.nodes[1].red, 0.0f);
    EXPECT_FLOAT_EQ(reread.nodes[4912].alpha, 1.0f);
}

TEST(ZevlutFile, ReadsNodesInFileOrderWithIntegersAsNumbers)
{
    temporary_folder folder;
    // The first array has just six items, and one of them is a text, so the eight nodes of edge 2
    // are reached only because the second "values" array adds to the first instead of replacing
    // it.
    QByteArray text = "{\"edge_length\": 2, \"values\": [[0.0,0.0,0.0,1.0], [0.1,0.2,0.3,0.4], [1,0,0,1], [0.5,0.5,0.5],"
                      " \"x\", [0.0,0.0,0.0,1.0]]";
    text += ", \"values\": [[0.0,0.0,0.0,1.0], [0.0,0.0,0.0,1.0], [0.0,0.0,0.0,1.0], [0.0,0.0,0.0,1.0]]}";
    lut_rgba_variable table;
    table.title = "kept";
    table.load_zevlut(folder.write("t.zevlut", text));
    ASSERT_EQ(table.edge_length, 2);
    ASSERT_EQ(table.nodes.size(), 8u);
    // The file has no title and the old one stays, unlike in the ".cube" reader, which clears it.
    EXPECT_EQ(table.title, "kept");
    EXPECT_FLOAT_EQ(table.nodes[1].red, 0.1f);
    EXPECT_FLOAT_EQ(table.nodes[1].blue, 0.3f);
    EXPECT_FLOAT_EQ(table.nodes[1].alpha, 0.4f);
    EXPECT_FLOAT_EQ(table.nodes[2].red, 1.0f);  // written without decimal points
}

TEST(ZevlutFile, BrokenFilesThrowAndLeaveTheTable)
{
    temporary_folder folder;
    // Returns an encoded image as base64 text, ready to be put into the JSON. A table of edge 256
    // has 256^3 = 4096 * 4096 entries, which is why the reader insists on that image size.
    auto png_of = [](int width, int height, QImage::Format format, const char* kind) {
        QImage image(width, height, format);
        image.fill(0);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, kind);
        return bytes.toBase64();
    };
    // The non-finite cases hold one or two nodes where edge 2 needs eight, yet expect "finite
    // numbers", so the values must be checked before they are counted. A 1 with 39 zeros is 1e39,
    // and -4 with 38 zeros is -4e38, both past the float limit of about 3.4e38; 400 zeros are
    // beyond a double too. An edge of 17.0 is refused because the edge must be written as an
    // integer.
    struct
    {
        const char* name;
        QByteArray text;
        const char* message;
    } cases[] = {
        {"not an object", "[1, 2]", "no JSON object"},
        {"edge 1", "{\"edge_length\": 1}", "outside 2 ... 256"},
        {"edge 0", "{\"edge_length\": -0}", "outside 2 ... 256"},
        {"edge -5", "{\"edge_length\": -5}", "outside 2 ... 256"},
        {"edge 300", "{\"edge_length\": 300}", "outside 2 ... 256"},
        {"edge as text", "{\"edge_length\": \"17\"}", "outside 2 ... 256"},
        {"edge as real", "{\"edge_length\": 17.0}", "outside 2 ... 256"},
        {"too few nodes", "{\"edge_length\": 2, \"values\": [[0.0,0.0,0.0,1.0]]}", "Less values than needed."},
        // The reader takes numbers without exponents inside arrays.
        {"value beyond float", "{\"edge_length\": 2, \"values\": [[0,0,0,1],[1" + QByteArray(39, '0') + ".0,0,0,1]]}",
         "finite numbers"},
        {"negative value beyond float", "{\"edge_length\": 2, \"values\": [[0,0,-4" + QByteArray(38, '0') + ".5,1]]}",
         "finite numbers"},
        {"infinite value", "{\"edge_length\": 2, \"values\": [[0,0,1" + QByteArray(400, '0') + ".0,1]]}",
         "finite numbers"},
        {"400 digits", "{\"edge_length\": 2, \"values\": [[0,1" + QByteArray(400, '0') + ",0,1]]}", "finite numbers"},
        {"edge 256 without image", "{\"edge_length\": 256}", "without \"values_full\""},
        {"image one row short", "{\"edge_length\": 256, \"values_full\": \"" +
                                    png_of(4096, 4095, QImage::Format_ARGB32, "PNG") + "\"}",
         "4096 x 4096"},
        {"opaque image", "{\"edge_length\": 256, \"values_full\": \"" + png_of(4096, 4096, QImage::Format_RGB32, "PNG") +
                             "\"}",
         "with alpha"},
        {"BMP image", "{\"edge_length\": 256, \"values_full\": \"" + png_of(16, 16, QImage::Format_ARGB32, "BMP") + "\"}",
         "4096 x 4096"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lut_rgba_variable table;
        table.reset(1.0f);
        try
        {
            table.load_zevlut(folder.write("bad.zevlut", c.text));
            ADD_FAILURE() << "no exception";
        }
        catch (const zev::exception& e)
        {
            EXPECT_EQ(std::string(e.what()).rfind("ERROR while loading ZEVLUT LUT: ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(table.edge_length, 17);
        EXPECT_FLOAT_EQ(table.nodes[4912].green, 1.0f);
    }
}

TEST(ZevlutFile, AFileLargerThanAnyTableIsRefusedUnread)
{
    temporary_folder folder;
    const QString path = folder.file("huge.zevlut");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit: 128 * 2^20 + 1 = 134217729. The message names both sizes, so the
    // test pins down where the boundary lies.
    ASSERT_TRUE(file.resize((qint64(128) << 20) + 1));  // sparse: no disk is used
    file.close();
    lut_rgba_variable table;
    table.reset(1.0f);
    try
    {
        table.load_zevlut(path);
        ADD_FAILURE() << "no exception";
    }
    catch (const zev::exception& e)
    {
        EXPECT_NE(std::string(e.what()).find("holds 134217729 bytes; a table file holds at most 134217728."),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(table.edge_length, 17);
}

TEST(ZevlutFile, PackedTableRoundTripsBitForBit)
{
    temporary_folder folder;
    lut_rgba_variable table;
    // The edge must be set before reset, which fills the packed values_full for edge 256, the
    // array the loop below writes into.
    table.edge_length = 256;
    table.reset(1.0f);
    // Changes every 4099th entry. The product wraps at 32 bits, so k = 4099 gives 0x52417D13 and
    // the top byte takes many values. Entries with low alpha and bright colours would lose bits if
    // the image went through premultiplied alpha, and memcmp would show it.
    for (uint32_t k = 0; k < lut_rgba_variable::packed_entry_count; k += 4099)
        table.values_full.data[k] = k * 2654435761u;  // alpha varies too
    const QString path = folder.file("full.zevlut");
    ASSERT_TRUE(table.save_as_zevlut(path, "full", "Veltrim", ""));
    // The closing quote is part of the search text, so the "values_full" key does not match.
    EXPECT_EQ(files_test::read_file(path).indexOf("\"values\""), -1);

    lut_rgba_variable reread;
    reread.load_zevlut(path);
    ASSERT_EQ(reread.edge_length, 256);
    // A table of edge 256 lives in values_full alone; code that reads nodes must check the edge
    // first.
    EXPECT_TRUE(reread.nodes.empty());
    ASSERT_EQ(reread.values_full.count, lut_rgba_variable::packed_entry_count);
    EXPECT_EQ(std::memcmp(reread.values_full.data, table.values_full.data, 4 * lut_rgba_variable::packed_entry_count), 0);
}

TEST(ZevlutFile, ReportsAFolderItCannotWriteTo)
{
    temporary_folder folder;
    // Like the ".cube" writer, this one answers an unwritable path with false, not with an
    // exception.
    const lut_rgba_variable table;
    EXPECT_FALSE(table.save_as_zevlut(folder.file("missing/t.zevlut"), "t", "", ""));
}
}  // namespace
