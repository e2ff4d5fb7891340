// What the real program prints on its terminal during a normal load: every
// message and the timers' lines, unless Qt's logging rules quiet them.
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "program_setup_fixture.h"

namespace
{
struct terminal_lines
{
    int total = 0;
    int debug = 0;    // "Debug: " lines
    int info = 0;     // "Info: " lines
    int timings = 0;  // the profiling timers' "<-" lines
};

terminal_lines count_lines(const QString& output)
{
    terminal_lines lines;
    static const QRegularExpression timing(QStringLiteral("^\\s*[-0-9.e]+ \\t<- "));
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    {
        ++lines.total;
        if (line.startsWith(QLatin1String("Debug: ")))
            ++lines.debug;
        if (line.startsWith(QLatin1String("Info: ")))
            ++lines.info;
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
    if (!logging_rules.isEmpty())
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

// Without rules the terminal gets every line the log gets; the rules the
// README gives quiet the debug and information messages, the timers' lines
// with the debug messages.
TEST(TerminalOutput, ANormalLoadPrintsEveryMessageUnlessQtsRulesQuietThem)
{
    struct row
    {
        const char* rules;
        bool debug;
        bool info;
    };
    const row rows[] = {
        {"", true, true},
        {"*.debug=false", false, true},
        {"*.debug=false;*.info=false", false, false},
    };
    for (const row& case_row : rows)
    {
        SCOPED_TRACE(case_row.rules);
        const QString output = terminal_of_a_photo_load(QString::fromLatin1(case_row.rules));
        const terminal_lines lines = count_lines(output);
        EXPECT_EQ(lines.debug > 0, case_row.debug) << output.toStdString();
        EXPECT_EQ(lines.info > 0, case_row.info) << output.toStdString();
        EXPECT_EQ(lines.timings > 0, case_row.debug) << output.toStdString();
    }
}
