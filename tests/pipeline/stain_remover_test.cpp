/*
 * Checks which pixels vel::mark_stains turns to 255 or 0 and which it leaves at 127. The small
 * cases draw a mask as text, run it through stains_of and compare the printed stain plane, where #
 * is a filled hole, . is removed dust and - is untouched. Two cases call mark_stains directly
 * because they need planes of their own: one has a brush of another size, the other compares noisy
 * masks with the flood fill of stain_reference. The step from optional field values to limits is
 * tested apart from the marking.
 */
#include "src/pipeline/stain_remover.h"

#include <optional>

#include <gtest/gtest.h>

#include "tests/pipeline/plane_fixture.h"
#include "tests/pipeline/stain_reference.h"

namespace
{
using namespace plane_test;
using vel::stain_limits;

// The stain plane of mask (brush untouched unless given) as text.
std::vector<std::string> stains_of(const plane& mask, stain_limits limits, const plane* brush = nullptr)
{
    // A brush of 127 adds 2 * (127 - 127) = 0, so the mask alone decides when no brush is given.
    const plane untouched = filled(mask.width(), mask.height(), 127);
    plane stains;
    // The reset has to come before the marking, which writes only to groups within a limit and
    // marks nothing when the plane sizes differ.
    vel::reset_stain_plane(stains, mask.size());
    vel::mark_stains(access(mask), access(brush ? *brush : untouched), limits, access(stains));
    return to_text(stains);
}

using rows = std::vector<std::string>;

TEST(StainRemover, AHoleOfNinePixels)
{
    const plane mask = from_text({
        "#######",
        "#######",
        "##...##",
        "##...##",
        "##...##",
        "#######",
    });
    // The limit is inclusive: the nine pixels are left alone at 8 and filled at 9.
    EXPECT_EQ(stains_of(mask, {8, 0}), rows(6, "-------"));
    EXPECT_EQ(stains_of(mask, {9, 0}), (rows{
                                           "-------",
                                           "-------",
                                           "--###--",
                                           "--###--",
                                           "--###--",
                                           "-------",
                                       }));
}

TEST(StainRemover, PixelsTouchingAtACornerAreTwoGroups)
{
    // The zeros at (1, 1) and (2, 2) share only a corner. If diagonals joined, they would be one
    // group of 2, over the limit of 1, and nothing would be marked.
    const plane mask = from_text({
        "#####",
        "#.###",
        "##.##",
        "#####",
    });
    EXPECT_EQ(stains_of(mask, {1, 0}), (rows{"-----", "-#---", "--#--", "-----"}));
}

TEST(StainRemover, ASpeckOfFiveSemiTransparentPixels)
{
    const plane mask = from_text({
        "........",
        "..12....",
        "...345..",
        "........",
    });
    EXPECT_EQ(stains_of(mask, {0, 4}), rows(4, "--------"));
    EXPECT_EQ(stains_of(mask, {0, 5}), (rows{"--------", "--..----", "---...--", "--------"}));
}

TEST(StainRemover, TheSubjectIsAGroupToo)
{
    // 12 subject pixels: a dust limit of 12 removes the subject, 11 keeps it;
    // the background of 28 pixels is a hole of a limit of 28.
    const plane mask = from_text({
        "........",
        ".####...",
        ".####...",
        ".####...",
        "........",
    });
    EXPECT_EQ(stains_of(mask, {0, 11}), rows(5, "--------"));
    EXPECT_EQ(stains_of(mask, {0, 12}), (rows{"--------", "-....---", "-....---", "-....---", "--------"}));
    // The background reaches the edge of the plane and is still filled: a hole is decided by its
    // size, not by being enclosed.
    EXPECT_EQ(stains_of(mask, {28, 0}), (rows{"########", "#----###", "#----###", "#----###", "########"}));
}

TEST(StainRemover, GroupsAtTheEdges)
{
    const plane mask = from_text({
        ".####",
        "#####",
        "####.",
    });
    EXPECT_EQ(stains_of(mask, {1, 0}), (rows{"#----", "-----", "----#"}));
}

TEST(StainRemover, TheTransparentBrushOverAnOpaquePixelLeavesItNeither)
{
    // Brush 0 over 255 gives the value 1: a hole of one pixel, and a member
    // of the surrounding not fully transparent group.
    const plane mask = from_text({"###", "###", "###"});
    plane brush = filled(3, 3, 127);
    set(brush, 1, 1, 0);
    EXPECT_EQ(stains_of(mask, {1, 0}, &brush), (rows{"---", "-#-", "---"}));
    // The centre joins the eight opaque pixels in a group of nine, just within the limit. If the
    // value 1 did not count, the eight would still be removed but the centre would stay untouched.
    EXPECT_EQ(stains_of(mask, {0, 9}, &brush), (rows{"...", "...", "..."}));
}

TEST(StainRemover, SmallGroupsOfBothKindsEndTransparent)
{
    // The middle pixel is semi-transparent: a hole with its right neighbour,
    // dust with its left one.
    const plane mask = from_text({"#5."});
    // The result is that of marking holes first and dust second: the middle pixel becomes 255 with
    // its right neighbour, then 0 with its left one. The reverse order would give ".##".
    EXPECT_EQ(stains_of(mask, {2, 2}), (rows{"..#"}));
}

TEST(StainRemover, LimitsFromTheFields)
{
    // A field that holds no whole number (empty, "4.5") holds none.
    const std::optional<int> none;
    struct row
    {
        std::optional<int> holes;
        std::optional<int> dust;
        bool on;
        int hole_limit, dust_limit;
    };
    // The two fields are not treated alike: a missing hole count is taken as 0 and leaves dust
    // removal on, while a missing dust count turns everything off, even with 5 for holes.
    const row rows_[] = {
        {0, 0, false, 0, 0}, {5, none, false, 0, 0}, {none, 3, true, 0, 3},
        {7, 0, true, 7, 0},  {none, 12, true, 0, 12}, {-2, -1, false, 0, 0},
    };
    for (const row& r : rows_)
    {
        const auto limits = vel::stain_limits_from(r.holes, r.dust);
        ASSERT_EQ(limits.has_value(), r.on) << r.holes.value_or(-99) << "/" << r.dust.value_or(-99);
        if (limits)
        {
            EXPECT_EQ(limits->holes, r.hole_limit);
            EXPECT_EQ(limits->dust, r.dust_limit);
        }
    }
}

TEST(StainRemover, PlanesOfDifferentSizesMarkNothing)
{
    // With equal sizes both limits of 5 would apply, to the hole of one pixel and to the five
    // opaque pixels around it, so an unchanged stain plane shows that the call did nothing.
    const plane mask = from_text({"#.#", "###"});
    const plane brush = filled(3, 3, 127);
    plane stains = filled(3, 2, 127);
    vel::mark_stains(access(mask), access(brush), {5, 5}, access(stains));
    EXPECT_EQ(to_text(stains), rows(2, "---"));
}

TEST(StainRemover, AgreesWithAPixelFloodFillOnNoisyMasks)
{
    // The limits run the hole pass alone, the dust pass alone and then both, where the later dust
    // marks can overwrite hole marks. A width of 1 leaves no horizontal neighbours.
    for (const int width : {1, 17, 64, 65, 131})
        for (const stain_limits limits : {stain_limits{3, 0}, stain_limits{0, 7}, stain_limits{40, 25}})
        {
            const int height = 43;
            plane mask = random_plane(width, height, unsigned(width * 31 + limits.holes));
            plane brush = random_plane(width, height, unsigned(width * 17 + limits.dust));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    // Mostly untouched brush, mask values mostly at the ends.
                    if (at(brush, x, y) % 5 != 0)
                        set(brush, x, y, 127);
                    // Values from 100 to 140 are kept as they are. Under an untouched brush such a
                    // pixel belongs to a hole group and to a dust group at once.
                    const unsigned char m = at(mask, x, y);
                    set(mask, x, y, m < 100 ? 0 : m > 140 ? 255 : m);
                }
            plane expected = filled(width, height, 127);
            // The reference reads width * height consecutive bytes from the start of row 0, so
            // this holds only while the rows of a plane follow each other without padding.
            stain_reference::mark(&mask.impl.row(0)[0][0], &brush.impl.row(0)[0][0], width, height, limits.holes,
                                  limits.dust, &expected.impl.row(0)[0][0]);
            plane stains = filled(width, height, 127);
            vel::mark_stains(access(mask), access(brush), limits, access(stains));
            EXPECT_EQ(difference(expected, stains), "")
                << "width " << width << ", limits " << limits.holes << "/" << limits.dust;
        }
}
}  // namespace
