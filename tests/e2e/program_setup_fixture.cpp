/*
 * Carries out the opening steps that end-to-end tests share, on top of program_world and the tool
 * helpers. A test first has its service started, then starts the program and connects the client
 * here, since the program's configuration takes the service's ports. Photos, output folders and
 * side-file records are made inside the world's own root, and failures come back as a failed
 * assertion, false or an empty path rather than ending the test.
 */
#include "program_setup_fixture.h"

#include <optional>

#include <QFileInfo>
#include <QRect>

#include "e2e_fixture.h"
#include "toolkit/core/text.h"

namespace e2e
{
::testing::AssertionResult starts_and_connects(program_world& world, const QString& display, const QString& button_map)
{
    if (!world.start_program(display, button_map))
        return ::testing::AssertionFailure() << "the program did not start";
    if (!world.connect_client())
        return ::testing::AssertionFailure() << "no channel to the program";
    return ::testing::AssertionSuccess();
}

bool click_mapped_button(const QString& display, const QString& button_map, const QString& name)
{
    // Filled by the condition below, which reads the map file anew at each poll; it stays empty
    // when the minute runs out.
    std::optional<QRect> rectangle;
    // The map is written once the window is shown.
    wait_until([&] { return (rectangle = mapped_button(button_map, name)).has_value(); }, 60000);
    if (!rectangle)
        return false;
    const QPoint centre = rectangle->center();
    return xdotool(display, {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
                             QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

QString write_world_photo(program_world& world, QSize size)
{
    const QString photo = world.make_folder(QStringLiteral("photos")) + QStringLiteral("/car.jpg");
    return write_test_photo(photo, size) ? photo : QString();
}

photo_road make_photo_road(program_world& world)
{
    // The folder "photos" is asked for twice, here and in write_world_photo; make_folder returns
    // the same path both times.
    photo_road road;
    road.photo = write_world_photo(world);
    road.photos = world.make_folder(QStringLiteral("photos"));
    road.exports = world.make_folder(QStringLiteral("exports"));
    road.side_file = road.photos + QStringLiteral("/car.brush");
    if (!road.photo.isEmpty())
    {
        // Without a photo both images stay null, so a caller checks road.photo first.
        road.reference = reference_mask(road.photo);
        road.cut_out = reference_cut_out(road.photo);
    }
    return road;
}

// The three lists get their full length, so a test can set a single entry by index and leave the
// others 0.
vel::brush_record zero_record()
{
    vel::brush_record record;
    record.flags.assign(vel::record_flag::count, 0);
    record.numbers.assign(vel::record_number::count, 0);
    record.values.assign(vel::record_value::count, 0.0f);
    return record;
}

bool write_side_file_record(const QString& side_file, const vel::brush_record& record)
{
    // The serialized packet is binary, so it is written as hex text to fit a text tag.
    const QString hex = QString::fromStdString(zev::to_hex(vel::to_packet(record).serialize(false)));
    // Without -overwrite_original exiftool would leave a backup copy beside the side file, in the
    // photo's folder.
    return run_tool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                 QStringLiteral("-Description=") + hex, side_file})
        .has_value();
}
}  // namespace e2e
