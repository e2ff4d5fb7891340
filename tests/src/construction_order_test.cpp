// The window builds its members in the order they are declared: a member
// handed another one when it is made must be handed one already built. The
// check reads the window's class as written, so that a new hand-over of a
// member not built yet fails here rather than at a use that comes later.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace
{
struct declared_member
{
    QString name;
    // What the member is made from: the text between its braces.
    QString made_from;
};

// The class body's text without comments.
QString without_comments(const QString& text)
{
    QString kept = text;
    kept.remove(QRegularExpression(QStringLiteral("//[^\n]*")));
    kept.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    return kept;
}

// The data members of the class named `name`, in declaration order; a
// function (declared or defined inline) is none.
std::vector<declared_member> members_of(const QString& source, const QString& name)
{
    const QString text = without_comments(source);
    const int opening = text.indexOf(QRegularExpression(QStringLiteral("class\\s+%1\\b[^;{]*\\{").arg(name)));
    if (opening < 0)
        return {};
    int position = text.indexOf(QLatin1Char('{'), opening) + 1;
    std::vector<declared_member> members;
    // One statement of the class body at a time: it ends at a ';' outside
    // braces and parentheses, or at the closing brace of an inline body.
    QString statement;
    int depth = 0;
    const auto take = [&] {
        const QString whole = statement.simplified();
        statement.clear();
        const int brace = whole.indexOf(QLatin1Char('{'));
        const int parenthesis = whole.indexOf(QLatin1Char('('));
        const bool function = parenthesis >= 0 && (brace < 0 || parenthesis < brace);
        if (function || whole.startsWith(QLatin1String("using ")) || whole.startsWith(QLatin1String("enum ")) ||
            whole.startsWith(QLatin1String("friend ")) || whole.startsWith(QLatin1String("typedef ")))
            return;
        static const QRegularExpression declared(
            QStringLiteral("^(?:static\\s+)?[\\w:<>,*&\\s]+?[\\s*&](\\w+)\\s*(?:\\{(.*)\\}|=\\s*(.*))?$"));
        const QRegularExpressionMatch match = declared.match(whole);
        if (match.hasMatch() && !whole.startsWith(QLatin1String("static ")))
            members.push_back({match.captured(1), match.captured(2) + match.captured(3)});
    };
    for (; position < text.size(); ++position)
    {
        const QChar c = text.at(position);
        if (depth == 0 && c == QLatin1Char('}'))
            break;
        statement += c;
        if (c == QLatin1Char('{') || c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char('}') || c == QLatin1Char(')'))
        {
            --depth;
            // An inline function's body closes its statement.
            const QString so_far = statement.simplified();
            const int parenthesis = so_far.indexOf(QLatin1Char('('));
            const int brace = so_far.indexOf(QLatin1Char('{'));
            if (depth == 0 && c == QLatin1Char('}') && parenthesis >= 0 && parenthesis < brace)
                take();
        }
        else if (depth == 0 && c == QLatin1Char(';'))
        {
            statement.chop(1);
            take();
        }
        else if (depth == 0 && c == QLatin1Char(':') && statement.simplified().endsWith(QLatin1String("public:")))
            statement.clear();
        else if (depth == 0 && c == QLatin1Char(':') &&
                 (statement.simplified().endsWith(QLatin1String("private:")) ||
                  statement.simplified().endsWith(QLatin1String("protected:")) ||
                  statement.simplified().endsWith(QLatin1String("slots:"))))
            statement.clear();
    }
    return members;
}

// "member <- other" for each member made from another declared after it,
// and "member <- *this" for each made from the whole object, whose later
// members are not built yet (a lambda capturing this is no hand-over).
std::set<std::string> handed_before_built(const std::vector<declared_member>& members)
{
    std::set<std::string> found;
    static const QRegularExpression whole_object(QStringLiteral("\\*\\s*this\\b"));
    for (size_t made = 0; made < members.size(); ++made)
    {
        if (members[made].made_from.contains(whole_object))
            found.insert((members[made].name + QStringLiteral(" <- *this")).toStdString());
        for (size_t later = made + 1; later < members.size(); ++later)
        {
            // The other member by its own name, not a member of something
            // else with that name (hosts.navigation, x.screens).
            const QRegularExpression named(
                QStringLiteral("(?<![\\w.>])%1\\b").arg(QRegularExpression::escape(members[later].name)));
            if (members[made].made_from.contains(named))
                found.insert((members[made].name + QStringLiteral(" <- ") + members[later].name).toStdString());
        }
    }
    return found;
}

QString read_text(const char* path)
{
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(WindowConstruction, TheCheckFindsAMemberHandedOneNotBuiltYet)
{
    struct planted
    {
        const char* what;
        const char* source;
        std::set<std::string> found;
    };
    const planted cases[] = {
        {"handed a later one", "class W { public: a first{second}; b second{third, hosts.first}; c third; };",
         {"first <- second", "second <- third"}},
        {"handed earlier ones only", "class W { a first; b second{first}; c third{first, second}; };", {}},
        {"a function, a lambda and another's member of that name",
         "class W { int later() const { return third.x; } a first{[this] { return third; }}; "
         "b second{hosts.third}; c third; };",
         {"first <- third"}},
        {"the whole object, against its base and a lambda",
         "class W { B& base() { return *this; } a first{*this}; b second{base(), [this] { go(); }}; "
         "c third{x, * this}; };",
         {"first <- *this", "third <- *this"}},
        {"comments and access", "class W {\n// second{third}\npublic:\n a second{first}; protected: b first; };",
         {"second <- first"}},
    };
    for (const planted& p : cases)
    {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(handed_before_built(members_of(QString::fromUtf8(p.source), QStringLiteral("W"))), p.found);
    }
}

TEST(WindowConstruction, EachMemberIsHandedOnlyMembersBuiltBeforeIt)
{
    const QString header = read_text(VELTRIM_MAIN_WINDOW_HEADER);
    ASSERT_FALSE(header.isEmpty());
    const std::vector<declared_member> members = members_of(header, QStringLiteral("MainWindow"));
    std::set<std::string> names;
    for (const declared_member& member : members)
        names.insert(member.name.toStdString());
    // The check sees the window's members at all.
    for (const char* member :
         {"pipeline_host", "services_host", "editing", "pipeline", "operations", "viewing", "brushes", "remote"})
        EXPECT_EQ(names.count(member), 1u) << member;

    // None is handed one made later, nor the whole window: where two need
    // each other at calls, the constructor's body links the earlier to the
    // later.
    EXPECT_EQ(handed_before_built(members), std::set<std::string>{});
}
}  // namespace
