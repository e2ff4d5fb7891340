// Making the output folder ready: what stands at its path decides, and the
// reason given names what is there.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "src/document/output_folder.h"

namespace
{
QByteArray bytes_of(const QString& file)
{
    QFile read(file);
    return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
}

// A file of the user's at the folder's path is no folder: no save goes there,
// nothing is made over it, and the reason says it is a file (not that a card
// was removed, nor only that the folder could not be made).
TEST(OutputFolder, AFileAtTheFoldersPathIsNamedAsAFileAndStaysAsItIs)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString photos = root.filePath("photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    const QString photo = photos + "/a.jpg";
    struct row
    {
        const char* what;
        QString file;           // the user's file, where the folder would be
        QString chosen_folder;  // as the save panel holds it
        bool may_make_chosen;
    };
    const row rows[] = {
        {"a chosen folder seen before", root.filePath("out"), root.filePath("out") + "/", false},
        {"a chosen folder not seen yet", root.filePath("fresh"), root.filePath("fresh") + "/", true},
        {"the photo folder's output folder", photos + "/output", photos + "/", false},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        const QByteArray content = QByteArray("the user's notes: ") + r.what;
        {
            QFile file(r.file);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(content), content.size());
        }
        QString why;
        EXPECT_TRUE(vel::output_folder_maker::ready(r.chosen_folder, photo, r.may_make_chosen, true, why).isEmpty());
        EXPECT_EQ(why, QString("the output folder \"%1/\" is a file, not a folder").arg(r.file));
        EXPECT_EQ(bytes_of(r.file), content) << "the file stays as it was";
    }
}
}  // namespace
