#include "tests/support/exiftool_commands.h"

#include <QProcess>

namespace test_support
{
namespace
{
// Written after every command to both streams, so that each stream can be
// cut into the commands' parts.
constexpr char end_of_command[] = "{veltrim-command-done}";

// One line of ExifTool's argument file. ExifTool trims a line and takes one
// beginning with '#' for a comment: such an argument goes as a C string.
QByteArray argument_line(const QString& argument)
{
    const QByteArray bytes = argument.toUtf8();
    const bool plain = !bytes.isEmpty() && !bytes.startsWith('#') && bytes.trimmed() == bytes && !bytes.contains('\n') &&
                       !bytes.contains('\r');
    if (plain)
        return bytes + '\n';
    QByteArray escaped;
    for (const char c : bytes)
    {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else if (c == '\t')
            escaped += "\\t";
        else
            escaped += c;
    }
    return "#[CSTR]" + escaped + '\n';
}

// The stream's parts, one per command, each without its end line.
std::vector<QByteArray> parts(const QByteArray& stream)
{
    std::vector<QByteArray> cut;
    const QByteArray end = QByteArray(end_of_command) + '\n';
    int from = 0;
    for (int at = stream.indexOf(end, from); at >= 0; at = stream.indexOf(end, from))
    {
        cut.push_back(stream.mid(from, at - from));
        from = at + end.size();
    }
    return cut;
}
}  // namespace

std::vector<exiftool_answer> run_exiftool_commands(const std::vector<QStringList>& commands)
{
    QByteArray script;
    for (const QStringList& command : commands)
    {
        for (const QString& argument : command)
            script += argument_line(argument);
        script += QByteArray("-echo3\n") + end_of_command + "\n-echo4\n" + end_of_command + "\n-execute\n";
    }
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-@"), QStringLiteral("-")});
    if (!exiftool.waitForStarted(60000))
        return {};
    exiftool.write(script);
    exiftool.closeWriteChannel();
    if (!exiftool.waitForFinished(120000))
    {
        exiftool.kill();
        exiftool.waitForFinished();
        return {};
    }
    const std::vector<QByteArray> outs = parts(exiftool.readAllStandardOutput());
    const std::vector<QByteArray> errors = parts(exiftool.readAllStandardError());
    if (outs.size() != commands.size() || errors.size() != commands.size())
        return {};
    std::vector<exiftool_answer> answers;
    for (std::size_t i = 0; i < commands.size(); ++i)
        answers.push_back({outs[i], errors[i]});
    return answers;
}
}  // namespace test_support
