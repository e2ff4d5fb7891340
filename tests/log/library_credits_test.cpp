/*
 * Tests the dialog that credits third-party libraries and the panel that shows a licence text. The
 * entries are recognised by their bold name labels, and the licence panel is put into a host
 * widget so that its text box can be found and read. Qt's entry is there from the start, and
 * others follow in the order they are added.
 */
#include "toolkit/log/library_credits.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace
{
// The names of the entries in the order shown: the bold labels.
QStringList entry_names(const QWidget& dialog)
{
    QStringList names;
    // The style text must match exactly, so writing it with a space after the colon in the dialog
    // would make the entries vanish here.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->styleSheet().contains("font-weight:bold"))
            names.append(label->text());
    return names;
}

TEST(LibraryCredits, QtAloneThenTheAddedEntriesInOrder)
{
    zev::dialog_3rd_part_lib_info dialog(nullptr);
    EXPECT_EQ(entry_names(dialog), QStringList{"Qt " QT_VERSION_STR});
    EXPECT_TRUE(QString(QT_VERSION_STR).startsWith("5.15"));

    dialog.add_library(zev::exiftool_library_entry());
    dialog.add_library(zev::freeimage_library_entry());
    dialog.add_library(zev::little_cms_library_entry());
    EXPECT_EQ(entry_names(dialog), (QStringList{"Qt " QT_VERSION_STR, "Exiftool", "FreeImage", "Little CMS"}));
    // These entries bring no licence text box into the dialog itself.
    EXPECT_TRUE(dialog.findChildren<QTextEdit*>().isEmpty());
}

TEST(LibraryCredits, IntroductionNamesTheDisplayName)
{
    // Set before the dialog is built, whose introduction starts with this name.
    QGuiApplication::setApplicationDisplayName("Kestrune - Veltrim");
    zev::dialog_3rd_part_lib_info dialog(nullptr);
    const auto labels = dialog.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels[0]->text(), "Kestrune - Veltrim uses the following open source and/or 3rd party libraries:");
    EXPECT_EQ(dialog.windowTitle(), "About 3rd party libraries");
}

QString license_box_text(const zev::library_entry& entry)
{
    QWidget host;
    QVBoxLayout* layout = zev::library_license_panel(entry);
    // A layout hands its widgets to the host only when it is set on it. Without this the search
    // below would find no text box.
    host.setLayout(layout);
    const auto boxes = host.findChildren<QTextEdit*>();
    if (boxes.size() != 1 || !boxes[0]->isReadOnly())
        return "<no read-only box>";
    return boxes[0]->toPlainText();
}

TEST(LibraryCredits, LicenceTextUpToAZeroByteOrTheFailureText)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("license.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const char bytes[] = "Permission is granted\xC3\xA9\0garbage after the end";
    // Taking one off sizeof leaves out the closing zero but keeps the one inside the text, where
    // strlen would have stopped.
    file.write(bytes, sizeof(bytes) - 1);
    file.close();

    EXPECT_EQ(license_box_text({"Lib", "credit", path}), QString::fromUtf8("Permission is granted\xC3\xA9"));
    // The failure text takes the place of the licence in the same read-only box and names the
    // path.
    EXPECT_EQ(license_box_text({"Lib", "credit", ":/licenses/none.txt"}),
              "Could not open license text resource at :/licenses/none.txt");
}
}  // namespace
