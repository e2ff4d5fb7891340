// The helper program for file calls as a process: what its start loads.
#include <unistd.h>

#include <vector>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "toolkit/core/aside_child.h"
#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/path_aside.h"
#include "tests/support/mapped_libraries.h"

namespace
{
// Several children start beside the window's own start (the settings' reads,
// the looks, the photo's early read): each links only the C and C++
// runtimes, not Qt and the ICU and compression libraries Qt Core brings,
// whichever service it serves, and it serves: a call answered by each.
TEST(AsideProgram, ItsChildrenLoadNoQt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
    QFile written(photo);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    ASSERT_EQ(written.write("bytes of a photo"), 16);
    written.close();

    for (const char* service : {zev::aside_files_service, zev::aside_read_service})
    {
        SCOPED_TRACE(service);
        zev::end_kept_aside_children(service);
        int channel = -1;
        const pid_t child = zev::start_aside_child({QByteArray(service)}, &channel);
        ASSERT_GT(child, 0);
        zev::keep_aside_child(service, zev::aside_child_handle{child, channel});
        // Served by the one kept child, this one: it has loaded all it loads.
        if (service == zev::aside_files_service)
        {
            EXPECT_TRUE(zev::look_aside(QFile::encodeName(photo)).exists);
        }
        else
        {
            zev::file_read_aside reading(photo);
            ASSERT_TRUE(reading.open(QIODevice::ReadOnly)) << reading.errorString().toStdString();
            EXPECT_EQ(reading.readAll(), QByteArray("bytes of a photo"));
        }
        const QStringList mapped = libraries_mapped(child);
        ASSERT_FALSE(mapped.isEmpty()) << "child " << child << " is gone";
        EXPECT_TRUE(mapped.filter(QStringLiteral("libc.so")).size() == 1) << mapped.join(' ').toStdString();
        for (const QString& unwanted : {QStringLiteral("libQt"), QStringLiteral("libicu"), QStringLiteral("libglib"),
                                        QStringLiteral("libpcre"), QStringLiteral("libz")})
            EXPECT_TRUE(mapped.filter(unwanted).isEmpty()) << mapped.join(' ').toStdString();
    }
}
}  // namespace
