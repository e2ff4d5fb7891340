// The window builds its members in the order they are declared: a member
// handed another one when it is made must be handed one already built. The
// check reads the window's class as written, so that a new hand-over of a
// member not built yet fails here rather than at a use that comes later.
#include <algorithm>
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
    // What the member is made from: the text between its braces or after
    // its '=', or the one its constructor's initialiser list gives it; for
    // a function defined in the class, its body.
    QString made_from;
    bool function = false;
};

// The text with template arguments taken out, so that the parentheses of
// `std::function<void()>` are not a function's parameters.
QString without_template_arguments(const QString& text)
{
    QString kept;
    int depth = 0;
    for (const QChar c : text)
    {
        if (c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char('>') && depth > 0)
            --depth;
        else if (depth == 0)
            kept += c;
    }
    return depth == 0 ? kept : text;
}

// The class body's text without comments.
QString without_comments(const QString& text)
{
    QString kept = text;
    kept.remove(QRegularExpression(QStringLiteral("//[^\n]*")));
    kept.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    return kept;
}

// The data members of the class named `name`, in declaration order, and
// the functions it defines inline, with their bodies.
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
        if (whole.startsWith(QLatin1String("using ")) || whole.startsWith(QLatin1String("enum ")) ||
            whole.startsWith(QLatin1String("friend ")) || whole.startsWith(QLatin1String("typedef ")))
            return;
        const QString head = without_template_arguments(whole);
        const int first_mark = head.indexOf(QRegularExpression(QStringLiteral("[=({]")));
        // A function: a name followed by its parameters before any '=' or '{'.
        if (first_mark >= 0 && head.at(first_mark) == QLatin1Char('('))
        {
            static const QRegularExpression named_function(QStringLiteral("(\\w+)\\s*\\($"));
            const QRegularExpressionMatch function = named_function.match(head.left(first_mark + 1));
            const int body = whole.indexOf(QLatin1Char('{'));
            if (function.hasMatch() && body >= 0 && whole.endsWith(QLatin1Char('}')))
                members.push_back({function.captured(1), whole.mid(body + 1, whole.size() - body - 2), true});
            return;
        }
        static const QRegularExpression declared(
            QStringLiteral("^(?:static\\s+)?[\\w:,*&\\s]+?[\\s*&](\\w+)\\s*(?:\\{(.*)\\}|=\\s*(.*))?$"));
        const QRegularExpressionMatch match = declared.match(head);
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

// The members that the constructor's initialiser list (in `source`, the
// definition of `name`::`name`) gives what they are made from.
void take_initialiser_list(std::vector<declared_member>& members, const QString& source, const QString& name)
{
    const QString text = without_comments(source);
    const int start = text.indexOf(QRegularExpression(QStringLiteral("\\b%1::%1\\s*\\(").arg(name)));
    if (start < 0)
        return;
    // Past the parameters to the ':' that opens the list.
    int position = text.indexOf(QLatin1Char('('), start);
    int depth = 0;
    for (; position < text.size(); ++position)
    {
        const QChar c = text.at(position);
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            break;
    }
    static const QRegularExpression entry(QStringLiteral("\\G\\s*[:,]\\s*([\\w:]+)\\s*([({])"));
    for (QRegularExpressionMatch found = entry.match(text, position + 1); found.hasMatch();
         found = entry.match(text, position + 1))
    {
        // The entry's brackets, matched.
        const int opening = found.capturedStart(2);
        depth = 0;
        for (position = opening; position < text.size(); ++position)
        {
            const QChar c = text.at(position);
            if (c == QLatin1Char('(') || c == QLatin1Char('{'))
                ++depth;
            else if ((c == QLatin1Char(')') || c == QLatin1Char('}')) && --depth == 0)
                break;
        }
        const QString given = text.mid(opening + 1, position - opening - 1).simplified();
        for (declared_member& member : members)
            if (!member.function && member.name == found.captured(1))
                member.made_from = given;
    }
}

// "member <- other" for each member made from another declared after it,
// also through a function of the class that it calls, and "member <- *this"
// for each made from the whole object, whose later members are not built
// yet (a lambda capturing this is no hand-over).
std::set<std::string> handed_before_built(const std::vector<declared_member>& members)
{
    std::set<std::string> found;
    static const QRegularExpression whole_object(QStringLiteral("\\*\\s*this\\b"));
    const auto own_name = [](const QString& name, const QString& after = QString()) {
        // By its own name, not a member of something else with that name
        // (hosts.navigation, x.screens).
        return QRegularExpression(
            QStringLiteral("(?<![\\w.>])%1\\b%2").arg(QRegularExpression::escape(name), after));
    };
    for (size_t made = 0; made < members.size(); ++made)
    {
        if (members[made].function)
            continue;
        if (members[made].made_from.contains(whole_object))
            found.insert((members[made].name + QStringLiteral(" <- *this")).toStdString());
        // What it is made from, with the bodies of the class's functions it calls.
        QString reached = members[made].made_from;
        for (const declared_member& function : members)
            if (function.function && members[made].made_from.contains(own_name(function.name, QStringLiteral("\\s*\\("))))
                reached += QLatin1Char(' ') + function.made_from;
        for (size_t later = made + 1; later < members.size(); ++later)
            if (!members[later].function && reached.contains(own_name(members[later].name)))
                found.insert((members[made].name + QStringLiteral(" <- ") + members[later].name).toStdString());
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
        {"made through '=' from a call", "class W { a first = make(second); b second; };", {"first <- second"}},
        {"template arguments with parentheses", "class W { std::function<void()> first{second.go}; b second; };",
         {"first <- second"}},
        {"through a function of the class",
         "class W { b& get() { return second; } a first{get()}; b second; c third{get()}; };",
         {"first <- second"}},
        {"a function declared only, and one taking a template argument",
         "class W { void go(std::function<void()> done); a first{second}; std::vector<int> sizes() const; b second; };",
         {"first <- second"}},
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

    // The constructor's initialiser list gives a member what it is made
    // from, over the one written beside it.
    const QString header = QStringLiteral("class W { a first{x}; b second; c third; d fourth{third}; };");
    const struct
    {
        const char* what;
        const char* source;
        std::set<std::string> found;
    } lists[] = {
        {"handed a later one", "W::W(int p) : base(p), first(second), third{fourth} { go(); }",
         {"first <- second", "third <- fourth"}},
        {"handed earlier ones, its body apart", "W::W() : second{first}, fourth(x) { first = third; }", {}},
        {"a list made over several lines", "W::W(QWidget* p)\n    : base(p),\n      second(\n          third) {}",
         {"second <- third"}},
    };
    for (const auto& list : lists)
    {
        SCOPED_TRACE(list.what);
        std::vector<declared_member> members = members_of(header, QStringLiteral("W"));
        take_initialiser_list(members, QString::fromUtf8(list.source), QStringLiteral("W"));
        EXPECT_EQ(handed_before_built(members), list.found);
    }
}

TEST(WindowConstruction, EachMemberIsHandedOnlyMembersBuiltBeforeIt)
{
    const QString header = read_text(VELTRIM_MAIN_WINDOW_HEADER);
    ASSERT_FALSE(header.isEmpty());
    const QString source = read_text(VELTRIM_MAIN_WINDOW_SOURCE);
    ASSERT_FALSE(source.isEmpty());
    std::vector<declared_member> members = members_of(header, QStringLiteral("MainWindow"));
    take_initialiser_list(members, source, QStringLiteral("MainWindow"));
    std::set<std::string> names;
    for (const declared_member& member : members)
        names.insert(member.name.toStdString());
    // The check sees the window's members at all.
    for (const char* member :
         {"pipeline_host", "services_host", "editing", "pipeline", "operations", "viewing", "side_files", "remote"})
        EXPECT_EQ(names.count(member), 1u) << member;
    // And the constructor's list: the settings keeper is made there.
    const auto settings = std::find_if(members.begin(), members.end(), [](const declared_member& member) {
        return member.name == QLatin1String("settings");
    });
    ASSERT_NE(settings, members.end());
    EXPECT_TRUE(settings->made_from.contains(QLatin1String("window_base()"))) << settings->made_from.toStdString();

    // None is handed one made later, nor the whole window: where two need
    // each other at calls, the constructor's body links the earlier to the
    // later.
    EXPECT_EQ(handed_before_built(members), std::set<std::string>{});
}
}  // namespace
