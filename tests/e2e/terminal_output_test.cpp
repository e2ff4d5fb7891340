// What the real program prints on its terminal during a normal load: its
// warnings and errors only, unless the logging rules ask for everything.
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "program_setup_fixture.h"

namespace
{
struct terminal_lines
{
    int total = 0;
    int debug = 0;     // "Debug: " and "Info: " lines
    int timings = 0;   // the profiling timers' "<-" lines
};

terminal_lines count_lines(const QString& output)
{
    terminal_lines lines;
    static const QRegularExpression timing(QStringLiteral("^\\s*[-0-9.e]+ \\t<- "));
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    {
        ++lines.total;
        if (line.startsWith(QLatin1String("Debug: ")) || line.startsWith(QLatin1String("Info: ")))
            ++lines.debug;
        if (timing.match(line).hasMatch())
            ++lines.timings;
    }
    return lines;
}

// Starts the program with the given logging rules, loads a photo over the
// channel, quits, and returns what the terminal got.
QString terminal_of_a_photo_load(const QString& logging_rules)
{
    e2e::program_world world;
    world.extra_environment.insert(QStringLiteral("QT_LOGGING_RULES"), logging_rules);
    world.write_settings(e2e::output_at_photo_size());
    EXPECT_TRUE(e2e::starts_and_connects(world)) << world.output_tail();
    const QString photo = e2e::write_world_photo(world);
    EXPECT_FALSE(photo.isEmpty());
    EXPECT_TRUE(world.call(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), photo}})) << world.output_tail();
    EXPECT_TRUE(world.call(QStringLiteral("SaveBrush"), {})) << world.output_tail();
    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
    return world.program_output();
}
}  // namespace

TEST(TerminalOutput, ANormalLoadPrintsNoDebugOrTimingLinesUnlessAskedFor)
{
    struct row
    {
        const char* rules;
        bool everything;
    };
    const row rows[] = {
        {"", false},
        {"veltrim.terminal=true", true},
    };
    for (const row& case_row : rows)
    {
        SCOPED_TRACE(case_row.rules);
        const QString output = terminal_of_a_photo_load(QString::fromLatin1(case_row.rules));
        const terminal_lines lines = count_lines(output);
        if (case_row.everything)
        {
            EXPECT_GT(lines.debug, 0) << output.toStdString();
            EXPECT_GT(lines.timings, 0) << output.toStdString();
        }
        else
        {
            EXPECT_EQ(lines.debug, 0) << output.toStdString();
            EXPECT_EQ(lines.timings, 0) << output.toStdString();
            // Warnings (no service is running here) and nothing else.
            EXPECT_LT(lines.total, 40) << output.toStdString();
        }
    }
}
