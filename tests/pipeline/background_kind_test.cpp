// The background kinds as the files of earlier runs hold them: the integer
// in the setting "background_type" and in the side file, and the part the
// output's name carries.
#include <climits>
#include <iterator>

#include <gtest/gtest.h>

#include "src/kinds/background_kind.h"
#include "src/pipeline/output_composition.h"

namespace
{
using vel::background_kind;

TEST(BackgroundKind, EachKindKeepsTheIntegerAndNamePartEarlierFilesHold)
{
    struct row
    {
        background_kind kind;
        int stored;
        const char* name_part;  // with the image "sky.jpg" loaded
    };
    const row rows[] = {
        {background_kind::transparent, 0, "_transparent_background"},
        {background_kind::white, 1, "_white_background"},
        {background_kind::black, 2, "_black_background"},
        {background_kind::image, 3, "_sky"},
    };
    ASSERT_EQ(std::size(rows), std::size(vel::background_kinds));
    vel::output_controls controls;
    controls.append_background_name = true;
    controls.background_path = QStringLiteral("/backgrounds/sky.jpg");
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name_part);
        EXPECT_EQ(vel::stored_background_kind(r.kind), r.stored);
        EXPECT_EQ(vel::background_kind_from_stored(r.stored), r.kind);
        EXPECT_EQ(vel::background_name_part(controls, r.kind), QLatin1String(r.name_part));
    }
}

// A side file's flag is a byte and a hand-edited setting any number: what no
// kind stores reads as the image, as it always has (the panel then falls back
// to transparent while no background is loaded).
TEST(BackgroundKind, IntegersNoKindStoresReadAsTheImage)
{
    for (const int stored : {-1, 4, 7, 255, INT_MIN, INT_MAX})
        EXPECT_EQ(vel::background_kind_from_stored(stored), background_kind::image) << stored;
}
}  // namespace
