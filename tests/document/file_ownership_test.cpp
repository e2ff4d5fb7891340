// The one rule of whose a file is, over real files, links and marks written
// with ExifTool itself.
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include "document_fixture.h"
#include "src/document/output_guard.h"
#include "src/document/picture_fingerprint.h"
#include "tests/support/exiftool_commands.h"
#include "tests/support/fat_card.h"
#include "tests/support/stalled_mount.h"
#include "toolkit/core/path_aside.h"

namespace
{
using vel::file_ownership;

// Test fixture that puts real files in the test's folder and tags them in two steps. photo() and
// tagged_png() write pictures at once, but tagged_png() only queues its tags, and side_file() is a
// tagged_png() with a brush record. Nothing carries a mark until write_tags() has run the queue,
// so a test has to call it before asking for a claim on a tagged file.
class FileOwnership : public DocumentTest
{
protected:
    // A JPEG photo of its own colour, so that each has its own bytes.
    void photo(const QString& name, QRgb colour)
    {
        // Saving a QImage makes no folders, so the parent is made first and names such as
        // "shoot/IMG_0001.JPG" work in a fresh folder.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(colour);
        // The format is given, so the bytes are JPEG whatever the name ends in, as with
        // IMG_0007.png. A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(image.save(path(name), "JPG"));
    }
    // A PNG to be given the tags ("Tag=value") by ExifTool at the next
    // write_tags(): one ExifTool writes the tags of all.
    void tagged_png(const QString& name, const QStringList& assignments)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        // The format has to be named: side_file() passes names ending in .brush, from which Qt
        // could not choose one.
        ASSERT_TRUE(image.save(path(name), "PNG"));
        // With no tags nothing is queued and the picture stays as Qt wrote it, which is how
        // out/unmarked.png comes about.
        if (assignments.isEmpty())
            return;
        // Without this option ExifTool keeps a copy of each file beside it, with "_original" added
        // to the name, and the folders under test would hold files no test made.
        QStringList arguments{"-overwrite_original"};
        for (const QString& assignment : assignments)
            arguments << "-" + assignment;
        // One queue entry is one whole ExifTool command: the option, then one "-Tag=value" for
        // each assignment, then the file.
        tagging.push_back(arguments << path(name));
    }
    void write_tags()
    {
        const std::vector<test_support::exiftool_answer> answers = test_support::run_exiftool_commands(tagging);
        // The loop below pairs answers with commands by index, so the counts must agree before
        // either is read.
        ASSERT_EQ(answers.size(), tagging.size());
        for (std::size_t i = 0; i < answers.size(); ++i)
            EXPECT_TRUE(answers[i].errors.isEmpty()) << tagging[i].join(' ').toStdString() << ": "
                                                     << answers[i].errors.toStdString();
        // Emptied so that a later write_tags() in the same test does not run these commands again.
        tagging.clear();
    }
    // A side file holding a brush record (with fingerprint when given).
    void side_file(const QString& name, const QString& fingerprint)
    {
        // The same record goes into each side file, so side files differ only in their name and
        // fingerprint.
        QStringList tags{"Description=014200656E64"};
        // An empty fingerprint leaves the tag out altogether instead of writing an empty one;
        // IMG_0007.brush and old_copy.brush are made that way.
        if (!fingerprint.isEmpty())
            tags << vel::fingerprint_tag() + "=" + fingerprint;
        tagged_png(name, tags);
    }
    std::vector<QStringList> tagging;  // the commands write_tags() runs
    QString real(const QString& name) const { return vel::canonical_photo_path(path(name)); }
    QString fingerprint(const QString& name) const { return vel::picture_fingerprint(path(name)); }
};

TEST_F(FileOwnership, EachFileIsClaimedByTheOneRule)
{
    photo("shoot/IMG_0001.JPG", 0xff2040a0);
    photo("shoot/IMG_0002.JPG", 0xffa04020);
    photo("shoot/IMG_0003.JPG", 0xff20a040);
    photo("shoot/IMG_0004.JPG", 0xff808080);
    // This name and the next differ only in the case of the suffix. The test's folder must tell
    // case apart, or the second photo would overwrite the first.
    photo("shoot/IMG_0005.JPG", 0xff102030);
    photo("shoot/IMG_0005.jpg", 0xff302010);
    photo("shoot/IMG_0006.JPG", 0xff403020);
    const QString fp1 = fingerprint("shoot/IMG_0001.JPG");
    const QString fp2 = fingerprint("shoot/IMG_0002.JPG");
    // An empty or repeated fingerprint would make the rows below agree or differ for the wrong
    // reason, so both are ruled out first.
    ASSERT_FALSE(fp1.isEmpty());
    ASSERT_NE(fp1, fp2);

    // A culling folder of links to the shoot.
    QDir().mkpath(path("selects"));
    // The link is called IMG_0009 but leads to IMG_0002, so the rows can tell whether the owner is
    // named by the link or by its target: they expect the link, selects/IMG_0009.JPG.
    ASSERT_TRUE(QFile::link(path("shoot/IMG_0002.JPG"), path("selects/IMG_0009.JPG")));
    ASSERT_TRUE(QFile::link(path("shoot/IMG_0001.JPG"), path("selects/IMG_0001.JPG")));
    side_file("selects/IMG_0009.brush", fp2);
    ASSERT_TRUE(QFile::link(path("shoot/IMG_0001.JPG"), path("p.JPG")));
    QDir().mkpath(path("out/folder.png"));
    // A symbolic link can be made to a target that does not exist. The name is then taken although
    // a check that follows the link finds nothing, and the table expects unmarked here, not
    // absent.
    ASSERT_TRUE(QFile::link(path("nowhere.png"), path("out/dangling.png")));

    const QString mark = vel::output_mark_tag();
    const QString print = vel::fingerprint_tag();
    // The marks combine a path (the photo's own, another's, or one in shootA, a folder never made,
    // as if it had been renamed) with a fingerprint that matches, differs or is left out. For
    // example, moved.png has a shootA path with fp1 and is expected to be own, while
    // other_moved.png has the same path with fp2 and is another's output.
    tagged_png("out/own.png", {mark + "=" + real("shoot/IMG_0001.JPG"), print + "=" + fp1});
    tagged_png("out/moved.png", {mark + "=" + path("shootA/IMG_0001.JPG"), print + "=" + fp1});
    tagged_png("out/earlier.png", {mark + "=" + real("shoot/IMG_0001.JPG"), print + "=vfp1-1-0123456789abcdef"});
    tagged_png("out/other.png", {mark + "=" + real("shoot/IMG_0002.JPG"), print + "=" + fp2});
    tagged_png("out/other_moved.png", {mark + "=" + path("shootA/IMG_0001.JPG"), print + "=" + fp2});
    // The fingerprint is the right one but the mark has no folder, and the row expects unmarked: a
    // matching fingerprint alone does not make a file the photo's own.
    tagged_png("out/bare.png", {mark + "=IMG_0001.JPG", print + "=" + fp1});
    tagged_png("out/old.png", {mark + "=" + real("shoot/IMG_0001.JPG")});
    tagged_png("out/old_moved.png", {mark + "=" + path("shootA/IMG_0001.JPG")});
    tagged_png("out/unmarked.png", {});
    side_file("shoot/IMG_0001.brush", fp1);
    side_file("shoot/IMG_0002.brush", fp2);
    {
        // Plain text with no tags, written directly. The inner scope closes the file, so its text
        // is on the disk before a claim reads it.
        QFile preset(path("shoot/IMG_0003.brush"));
        ASSERT_TRUE(preset.open(QIODevice::WriteOnly));
        preset.write("size=12\nhardness=0.8\nspacing=25\nflow=1\n");
    }
    side_file("shoot/IMG_0004.brush", "vfp1-1-0123456789abcdef");
    // Made from the .JPG picture, so one file serves two rows: own when asked for IMG_0005.JPG,
    // shared when asked for IMG_0005.jpg.
    side_file("shoot/IMG_0005.brush", fingerprint("shoot/IMG_0005.JPG"));
    side_file("shoot/copy.brush", fp1);
    side_file("shoot/old_copy.brush", {});
    photo("shoot/IMG_0007.JPG", 0xff504030);
    photo("shoot/IMG_0007.png", 0xff305040);
    side_file("shoot/IMG_0007.brush", {});
    // Runs the whole queue before the table is checked. The macro is needed because an ASSERT
    // inside write_tags() returns from that function only, and the rows would then run on untagged
    // files.
    ASSERT_NO_FATAL_FAILURE(write_tags());

    struct row
    {
        // More than a label for failures: an ending of "not there yet" makes the loop remove the
        // file before it asks.
        const char* what;
        QString file;
        QString photo;
        file_ownership kind;
        bool may_remove;
        QString owner;
    };
    const QString p1 = path("shoot/IMG_0001.JPG");
    // Order matters for the two rows on selects/IMG_0009.brush: the first needs the file there,
    // the second has it deleted. Both expect the same claim, since the name belongs to the linked
    // photo whether or not the side file exists.
    const row rows[] = {
        {"absent", path("out/new.png"), p1, file_ownership::absent, false, {}},
        {"another photo's side file, not written yet", path("shoot/IMG_0006.brush"), p1,
         file_ownership::other_side_file, false, path("shoot/IMG_0006.JPG")},
        {"another photo's side file", path("shoot/IMG_0002.brush"), p1, file_ownership::other_side_file, false,
         path("shoot/IMG_0002.JPG")},
        {"another photo's side file through a link", path("selects/IMG_0009.brush"), p1,
         file_ownership::other_side_file, false, path("selects/IMG_0009.JPG")},
        {"another photo's side file through a link, not there yet", path("selects/IMG_0009.brush"), p1,
         file_ownership::other_side_file, false, path("selects/IMG_0009.JPG")},
        {"the side-file name of a link to the photo", path("selects/IMG_0001.brush"), p1, file_ownership::absent,
         false, {}},
        {"the photo", p1, p1, file_ownership::the_photo, false, {}},
        {"a link to the photo", path("p.JPG"), p1, file_ownership::the_photo, false, {}},
        {"a link leading nowhere", path("out/dangling.png"), p1, file_ownership::unmarked, false, {}},
        {"a folder", path("out/folder.png"), p1, file_ownership::unmarked, false, {}},
        {"own output", path("out/own.png"), p1, file_ownership::own, true, {}},
        {"own output after the folder moved", path("out/moved.png"), p1, file_ownership::own, false, {}},
        {"output of another picture at the same path", path("out/earlier.png"), p1,
         file_ownership::earlier_picture_output, false, real("shoot/IMG_0001.JPG")},
        {"another photo's output", path("out/other.png"), p1, file_ownership::other_output, false,
         real("shoot/IMG_0002.JPG")},
        {"another picture's output of the same name in a moved folder", path("out/other_moved.png"), p1,
         file_ownership::other_output, false, path("shootA/IMG_0001.JPG")},
        {"a bare-name mark", path("out/bare.png"), p1, file_ownership::unmarked, false, {}},
        {"a mark without fingerprint on the exact path", path("out/old.png"), p1, file_ownership::own, false, {}},
        {"a mark without fingerprint on a moved path", path("out/old_moved.png"), p1, file_ownership::other_output,
         false, path("shootA/IMG_0001.JPG")},
        {"an unmarked file", path("out/unmarked.png"), p1, file_ownership::unmarked, false, {}},
        {"the photo's own side file", path("shoot/IMG_0001.brush"), p1, file_ownership::own, true, {}},
        {"a foreign .brush at the side-file path", path("shoot/IMG_0003.brush"), path("shoot/IMG_0003.JPG"),
         file_ownership::unmarked, false, {}},
        {"a side file of an earlier picture of this name", path("shoot/IMG_0004.brush"),
         path("shoot/IMG_0004.JPG"), file_ownership::earlier_picture_side_file, false, {}},
        {"the side file of two photos of one stem, holding this one's edits", path("shoot/IMG_0005.brush"),
         path("shoot/IMG_0005.JPG"), file_ownership::own, true, {}},
        {"the side file of two photos of one stem, holding the other's edits", path("shoot/IMG_0005.brush"),
         path("shoot/IMG_0005.jpg"), file_ownership::shared_side_file, false, path("shoot/IMG_0005.JPG")},
        {"an earlier version's side file of two photos of one stem", path("shoot/IMG_0007.brush"),
         path("shoot/IMG_0007.JPG"), file_ownership::shared_side_file, false, path("shoot/IMG_0007.png")},
        {"a brush file of no photo", path("shoot/copy.brush"), p1, file_ownership::own, false, {}},
        {"a brush file of no photo holding another picture's edits", path("shoot/copy.brush"),
         path("shoot/IMG_0002.JPG"), file_ownership::other_picture_brush_file, false, {}},
        {"an earlier version's brush file of no photo", path("shoot/old_copy.brush"), path("shoot/IMG_0002.JPG"),
         file_ownership::own, false, {}},
    };
    for (const row& r : rows)
    {
        if (QString(r.what).endsWith("not there yet"))
            QFile::remove(r.file);
        // The fingerprint is taken from the row's own photo, so copy.brush, which holds fp1, is
        // own for IMG_0001.JPG but another picture's for IMG_0002.JPG.
        const vel::file_claim claim = vel::claim_of(r.file, r.photo, vel::picture_fingerprint(r.photo));
        EXPECT_EQ(int(claim.kind), int(r.kind)) << r.what;
        EXPECT_EQ(claim.may_remove(), r.may_remove) << r.what;
        EXPECT_EQ(claim.owner, r.owner) << r.what;
        // Replacing follows from the kind alone, while removing is stricter: out/moved.png is own
        // and may be replaced, yet may_remove() is false for it.
        EXPECT_EQ(claim.may_replace(), r.kind == file_ownership::absent || r.kind == file_ownership::own) << r.what;
    }
}

TEST_F(FileOwnership, AFingerprintFollowsThePictureNotThePath)
{
    // Same file name, different colours: were the name all that counted, the two fingerprints
    // would be equal.
    photo("a/IMG_0001.JPG", 0xff2040a0);
    photo("b/IMG_0001.JPG", 0xffa04020);
    const QString first = fingerprint("a/IMG_0001.JPG");
    EXPECT_NE(first, fingerprint("b/IMG_0001.JPG"));
    ASSERT_TRUE(QFile::copy(path("a/IMG_0001.JPG"), path("copy.JPG")));
    EXPECT_EQ(fingerprint("copy.JPG"), first);
    ASSERT_TRUE(QDir().rename(path("a"), path("renamed")));
    EXPECT_EQ(fingerprint("renamed/IMG_0001.JPG"), first);
    EXPECT_TRUE(fingerprint("missing.JPG").isEmpty());
    // The anchors make the pattern cover the whole string: "vfp1-", a decimal number, a dash and
    // 16 lowercase hex digits. The made-up fingerprints in the table above have this shape too.
    EXPECT_TRUE(QString(first).contains(QRegExp("^vfp1-\\d+-[0-9a-f]{16}$"))) << first.toStdString();
}
// On a card that finds names regardless of case, "shoe.jpg" and "SHOE.png"
// have one side file: they share a stem as "IMG_1.jpg" and "IMG_1.png" do
// anywhere; on a folder that tells case apart they do not.
TEST_F(FileOwnership, StemsSpeltInAnotherCaseAreSharedWhereTheFolderFindsThemSo)
{
    photo("plain/shoe.jpg", qRgb(200, 30, 30));
    photo("plain/SHOE.png", qRgb(30, 200, 30));
    EXPECT_EQ(vel::photos_sharing_stem(path("plain/shoe.jpg")), QStringList{});

    // The names below "card/" land on the card only while it is mounted at that folder, hence the
    // skip when it is not. The check on the plain folder has already run by then.
    test_support::fat_card card(path("card.img"), path("card"));
    if (!card.mounted())
        GTEST_SKIP() << card.why();
    photo("card/shoe.jpg", qRgb(200, 30, 30));
    photo("card/SHOE.png", qRgb(30, 200, 30));
    photo("card/IMG_1.jpg", qRgb(30, 30, 200));
    EXPECT_EQ(vel::photos_sharing_stem(path("card/shoe.jpg")), QStringList{path("card/SHOE.png")});
    EXPECT_EQ(vel::photos_sharing_stem(path("card/SHOE.png")), QStringList{path("card/shoe.jpg")});
    // The only photo of its stem on the card, so the two spellings of "shoe" must not turn up
    // here.
    EXPECT_EQ(vel::photos_sharing_stem(path("card/IMG_1.jpg")), QStringList{});
    // A photo opened by its name spelt in another case shares no stem with itself.
    EXPECT_EQ(vel::photos_sharing_stem(path("card/Shoe.jpg")), QStringList{path("card/SHOE.png")});

    // The side file shoe.jpg's edits went to is SHOE.png's by name only:
    // its fingerprint says it is shoe.jpg's, and a save of SHOE.png asks.
    side_file("card/shoe.brush", fingerprint("card/shoe.jpg"));
    ASSERT_NO_FATAL_FAILURE(write_tags());
    // Asks by the spelling SHOE.brush although the file was written as shoe.brush; the card finds
    // the same file under both.
    const vel::file_claim claim =
        vel::claim_of(path("card/SHOE.brush"), path("card/SHOE.png"), fingerprint("card/SHOE.png"));
    EXPECT_EQ(claim.kind, file_ownership::shared_side_file);
    EXPECT_EQ(claim.owner, path("card/shoe.jpg"));
    EXPECT_FALSE(claim.may_replace());
    EXPECT_FALSE(claim.may_remove());
    const vel::file_claim own =
        vel::claim_of(path("card/shoe.brush"), path("card/shoe.jpg"), fingerprint("card/shoe.jpg"));
    EXPECT_EQ(own.kind, file_ownership::own);
    EXPECT_TRUE(own.may_remove());
}
// The look for stems spelt in another case runs on a job beside the window:
// on a share where a making of a file is stuck (the folder held), the looks
// at the name with its case turned over and the folder's listing wait in the
// children kept for them, never in the asking thread, which goes on once
// they give up.
TEST(FileOwnershipOnAStalledShare, TheLookForStemsSpeltInAnotherCaseHoldsNoThreadOfTheProgram)
{
    // The picture is encoded in memory because the stalled share is handed its file's bytes, not a
    // path to copy from.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    test_support::stalled_mount share("shoe.png", 0, 60, test_support::stalling_call::create, png.toStdString());
    if (!share.unavailable().empty())
        GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
    // The photo itself was looked at before the folder was held (its entry
    // is known); a name spelt otherwise is not.
    ASSERT_TRUE(QFileInfo(share.path()).isFile());
    // The patience is a setting of the whole process, so the old value is kept and put back at the
    // end for the tests that follow.
    const int patience = zev::path_calls_patience();
    zev::set_path_calls_patience(test_support::stall_deadline_seconds * 1000);
    // The create needs a thread of its own because open() does not return while the share holds
    // it. Whether the file gets made does not matter, only that the call is pending.
    std::thread maker([&share] {
        const int made = ::open(QFile::encodeName(share.folder_path() + "/made.png").constData(),
                                O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (made >= 0)
            ::close(made);
    });
    // The look may start only once the create has reached the share; any earlier, the folder would
    // not be held yet and the test would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&share] { return share.stalled_reads() >= 1; }, 60000));

    // Looks that get no answer add no names, so the result is an empty list and not an error.
    EXPECT_EQ(vel::photos_sharing_stem(share.path()), QStringList{});
    EXPECT_FALSE(share.released_by_safety_net()) << "the look waited for the share";
    // Released before the join: the maker thread is still inside open(), and joining it first
    // would wait on the stalled share.
    share.release();
    maker.join();
    zev::set_path_calls_patience(patience);
}
}  // namespace
