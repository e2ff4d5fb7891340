// A user's scripted run through a folder of twenty photos (small PNGs, a
// taller one with a leaning bar for the automatic rotation, and a JPEG
// stored on its side with an orientation tag) with every value the side panels let a user set
// changed once on the way, and what the run leaves behind compared with a
// reference checked in beside the tests (tests/data/golden_run.txt): each
// output's decoded pixels, each side file's brush record (its fields, its
// preview's and its planes' pixels) and every settings value the store holds
// at the end. The reference is what the
// program does, stores and answers today; a rework of how the window keeps
// its values must leave it as it is. The script's steps may be spelled anew
// (a widget reached another way), the reference may not change.
//
// Each change is made as a user makes it (a click, typed text and Return, a
// drag of a fader, a knot or a dial, arrow keys in a combo box) and must
// alter what the run compares: a save of the step's photo and the settings
// are taken before and after it, and the kind of item it names (pixels, the
// brush record, a setting) must differ; a change that applies to the photos
// read from then on is checked on the next photo as well. A control the
// program stops applying then fails here, not only in the reference.
//
// The run goes once on each build of the twin-built passes the processor
// runs, the baseline and AVX2 where the processor has it, both against the
// one reference: the builds give the same bytes (the baseline's run writes
// the reference, so that a machine without AVX2 writes the same file).
//
// To write the reference anew (only when the program is meant to do something
// else): VELTRIM_GOLDEN_WRITE=1 build/test/tests/window/window_tests
// --gtest_filter='*GoldenRun*', then read the difference before committing it.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <QBuffer>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "ml/ml_service_interface.h"
#include "src/document/brush_record.h"
#include "src/document/side_file.h"
#include "src/document/side_file_planes.h"
#include "src/pipeline/editing_state.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/widget_theme.h"
#include "tests/document/wait_clock.h"
#include "tests/ml/ml_test_support.h"
#include "tests/support/fader_drag.h"
#include "tests/support/lut_files.h"
#include "tests/support/mask_panel_widgets.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/standin_service.h"
#include "tests/support/theme_panel_widgets.h"
#include "tests/window/window_fixture.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/core/simd_features.h"
#include "toolkit/widgets/black_white_point_optimizer.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/buttons.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/combobox.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/message_box_responder.h"
#include "toolkit/widgets/radio.h"
#include "toolkit/widgets/widget_fold.h"
#include "tests/support/window_rooms.h"

namespace golden_run
{
constexpr int photo_count = 20;
constexpr int photo_width = 96;
constexpr int photo_height = 64;
// The photo stored on its side with an orientation tag that turns it
// upright: "Ignore orientation" shows it as stored.
constexpr int turned_photo = 15;
QString photo_name(int index)
{
    const char* const type = index == turned_photo ? "jpg" : "png";
    return QStringLiteral("p%1.%2").arg(index, 2, 10, QLatin1Char('0')).arg(QLatin1String(type));
}

// A red object with a stripe on a light ground, each photo a little
// different in place and colour, with two holes in the object that show the
// ground and two specks of the object's colour on the ground, a small and a
// large one of each: the service's mask keeps them (each is large enough for
// it), and the stain remover's two limits take them away one size after the
// other.
QImage landscape_photo(int index)
{
    QImage image(photo_width, photo_height, QImage::Format_RGB32);
    const QColor ground(220 - index, 226, 232 - 2 * index);
    const QColor object(170, 30 + 3 * index, 25);
    image.fill(ground);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(object);
    painter.drawRect(QRect(20 + index % 5, 14 + index % 3, 52, 34));
    painter.setBrush(QColor(40, 60, 90 + 5 * index));
    painter.drawRect(QRect(30 + index % 5, 26, 30, 6));
    painter.setBrush(ground);
    painter.drawRect(QRect(24 + index % 5, 37 + index % 3, 5, 5));
    painter.drawRect(QRect(56 + index % 5, 36 + index % 3, 9, 9));
    painter.setBrush(object);
    painter.drawRect(QRect(84, 3 + index % 4, 7, 7));
    painter.drawRect(QRect(3 + index % 3, 50, 12, 12));
    return image;
}

// The photo "auto correct" is ticked at (the first, where nothing else is
// changed): the landscape photo over a taller ground, with a bar of the
// object's colour below it that leans by a tenth of a pixel a row, long
// enough for the correction (which compares rows a hundred apart) to find
// its lean.
constexpr int leaning_photo = 0;
constexpr int leaning_photo_height = 480;
QImage leaning_photo_of(int index)
{
    const QImage top = landscape_photo(index);
    QImage image(photo_width, leaning_photo_height, QImage::Format_RGB32);
    image.fill(top.pixel(0, photo_height - 1));
    QPainter painter(&image);
    painter.drawImage(0, 0, top);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(170, 30 + 3 * index, 25));
    for (int y = 90; y < leaning_photo_height - 10; ++y)
        painter.drawRect(30 + (y - 90) / 10, y, 24, 1);
    return image;
}

QImage photo(int index)
{
    if (index == turned_photo)
        return landscape_photo(index).transformed(QTransform().rotate(-90));
    if (index == leaning_photo)
        return leaning_photo_of(index);
    return landscape_photo(index);
}

// The JPEG bytes with an Exif block after the start marker that holds one
// tag, the orientation (1 upright; 6 stored turned a quarter anticlockwise,
// shown turned clockwise).
QByteArray with_orientation(QByteArray jpeg, unsigned char orientation)
{
    QByteArray exif("Exif\0\0", 6);
    // A little-endian TIFF header, one directory of one entry (tag 0x0112,
    // type SHORT, one value) and no next directory.
    const unsigned char tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                  orientation, 0, 0, 0, 0, 0, 0, 0};
    exif.append(reinterpret_cast<const char*>(tiff), sizeof tiff);
    const int length = exif.size() + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(exif);
    return jpeg.insert(2, segment);
}

// The photo written as the run's folder holds it.
bool write_photo(int index, const QString& path)
{
    if (index != turned_photo)
        return photo(index).save(path);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !photo(index).save(&buffer, "JPEG", 95))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(with_orientation(jpeg, 6)) > 0;
}

QString short_digest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(20));
}

// Pixels as 16 bits a channel, so that an 8-bit and a 16-bit file of the same
// colours are told apart only by their values.
QString pixels_digest(const QImage& decoded)
{
    if (decoded.isNull())
        return QStringLiteral("undecodable");
    const QImage image = decoded.convertToFormat(QImage::Format_RGBA64);
    QByteArray bytes;
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 8);
    return QStringLiteral("%1x%2 %3").arg(image.width()).arg(image.height()).arg(short_digest(bytes));
}

QString plane_digest(const vel::plane& plane)
{
    if (plane.empty())
        return QStringLiteral("none");
    QByteArray bytes;
    for (int y = 0; y < plane.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(plane.scan_line(y)), plane.width());
    return QStringLiteral("%1x%2 %3").arg(plane.width()).arg(plane.height()).arg(short_digest(bytes));
}

template <typename T>
QString joined(const std::vector<T>& values)
{
    QStringList parts;
    for (const T& value : values)
        parts << QString::number(value, 'g', 7);
    return parts.join(QLatin1Char(','));
}

// The items of the run: name -> value, one line each in the reference.
using items = std::map<QString, QString>;

void add_side_file(items& found, const QString& path, const QString& root)
{
    const QString name = QStringLiteral("side ") + QFileInfo(path).fileName();
    QString refusal;
    const auto planes =
        vel::read_side_file_planes(path, QSize(), vel::planes_size::the_photos, refusal);
    if (!planes)
    {
        found[name + QStringLiteral(" planes")] = QStringLiteral("unreadable: ") + refusal;
        return;
    }
    found[name + QStringLiteral(" plane brush")] = plane_digest(planes->brush);
    found[name + QStringLiteral(" plane ai_mask")] = plane_digest(planes->ai_mask);
    found[name + QStringLiteral(" plane ai_shadow")] = plane_digest(planes->ai_shadow);
    const auto packet = planes->description ? vel::parse_brush_record(*planes->description) : std::nullopt;
    const auto record = packet ? vel::brush_record_from_packet(*packet) : std::nullopt;
    if (!record)
    {
        found[name + QStringLiteral(" record")] = QStringLiteral("none");
        return;
    }
    const auto local = [&root](QString path) { return path.replace(root, QStringLiteral("<run>")); };
    found[name + QStringLiteral(" record flags")] = joined(record->flags);
    found[name + QStringLiteral(" record numbers")] = joined(record->numbers);
    found[name + QStringLiteral(" record values")] = joined(record->values);
    found[name + QStringLiteral(" record background_path")] = local(record->background_path);
    found[name + QStringLiteral(" record lut_path")] = local(record->lut_path);
    found[name + QStringLiteral(" record preview")] =
        record->preview_png.isEmpty() ? QStringLiteral("none") : pixels_digest(QImage::fromData(record->preview_png));
    found[name + QStringLiteral(" record polygons")] =
        record->has_polygons ? QString::fromStdString(vel::polygons_to_json(record->polygons)).simplified()
                             : QStringLiteral("none");
}

QString setting_text(const QVariant& value, const QString& root)
{
    QString text;
    switch (value.userType())
    {
    case QMetaType::QByteArray: text = QStringLiteral("bytes ") + short_digest(value.toByteArray()); break;
    case QMetaType::QPointF:
        text = QStringLiteral("%1,%2").arg(value.toPointF().x()).arg(value.toPointF().y());
        break;
    case QMetaType::QStringList: text = value.toStringList().join(QLatin1Char('|')); break;
    default: text = value.toString();
    }
    return text.replace(root, QStringLiteral("<run>")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

// What the run left behind in root (photos in "photos", outputs in "out")
// and the store holds.
items collect(const QString& root, QSettings& store)
{
    items found;
    const QDir out(root + QStringLiteral("/out"));
    for (const QFileInfo& file : out.entryInfoList(QDir::Files, QDir::Name))
        found[QStringLiteral("output ") + file.fileName()] = pixels_digest(QImage(file.filePath()));
    const QDir photos(root + QStringLiteral("/photos"));
    for (const QFileInfo& file : photos.entryInfoList({QStringLiteral("*.brush")}, QDir::Files, QDir::Name))
        add_side_file(found, file.filePath(), root);
    for (const QString& key : store.allKeys())
        found[QStringLiteral("setting ") + key] = setting_text(store.value(key), root);
    return found;
}

QString reference_path()
{
    return QStringLiteral(VELTRIM_GOLDEN_REFERENCE);
}

items read_reference()
{
    items lines;
    QFile file(reference_path());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream stream(&file);
    while (!stream.atEnd())
    {
        const QString line = stream.readLine();
        const int equals = line.indexOf(QStringLiteral(" = "));
        if (line.startsWith(QLatin1Char('#')) || equals < 0)
            continue;
        lines[line.left(equals)] = line.mid(equals + 3);
    }
    return lines;
}

bool write_reference(const items& found)
{
    QFile file(reference_path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return false;
    QTextStream stream(&file);
    stream << "# What the scripted run of tests/window/golden_run_test.cpp leaves behind: outputs' pixels,\n"
              "# side files' brush records and planes, the settings store. Written by the test with\n"
              "# VELTRIM_GOLDEN_WRITE=1; one item a line, \"name = value\".\n";
    for (const auto& [name, value] : found)
        stream << name << " = " << value << '\n';
    return true;
}

// Every item that differs, is missing or is new, named.
::testing::AssertionResult same_items(const items& expected, const items& found)
{
    QStringList differences;
    for (const auto& [name, value] : expected)
    {
        const auto it = found.find(name);
        if (it == found.end())
            differences << QStringLiteral("missing: %1 (was %2)").arg(name, value);
        else if (it->second != value)
            differences << QStringLiteral("differs: %1: %2, was %3").arg(name, it->second, value);
    }
    for (const auto& [name, value] : found)
        if (expected.find(name) == expected.end())
            differences << QStringLiteral("new: %1 = %2").arg(name, value);
    if (differences.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences.join(QLatin1Char('\n')).toStdString();
}

void type_into(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// A click near the left end of the button, where a check box has its box
// (its middle may lie past its text, where a click does nothing).
void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      QPoint(std::min(8, button->width() / 2), button->height() / 2));
}

// The one button under the window whose tool tip is tip (a button that has
// no member of its own).
QAbstractButton* button_with_tip(const QWidget& root, const QString& tip)
{
    QAbstractButton* found = nullptr;
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->toolTip() == tip)
        {
            if (found != nullptr)
                throw std::runtime_error("two buttons with the tip " + tip.toStdString());
            found = button;
        }
    if (found == nullptr)
        throw std::runtime_error("no button with the tip " + tip.toStdString());
    return found;
}

void send_mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The dial turned by a press on its rim at angle degrees (0 at the right,
// counted anticlockwise), a drag to angle_to and a release there.
void turn_dial(QWidget& dial, double from_degrees, double to_degrees)
{
    const QPointF centre = QRectF(dial.rect()).center();
    const double radius = std::min(dial.width(), dial.height()) / 2.0 - 2;
    const auto on_rim = [&](double degrees) {
        const double radians = degrees * M_PI / 180.0;
        return QPointF(centre.x() + radius * std::cos(radians), centre.y() - radius * std::sin(radians)).toPoint();
    };
    send_mouse(&dial, QEvent::MouseButtonPress, on_rim(from_degrees), Qt::LeftButton, Qt::LeftButton);
    for (int move = 1; move <= 4; ++move)
        send_mouse(&dial, QEvent::MouseMove, on_rim(from_degrees + (to_degrees - from_degrees) * move / 4),
                   Qt::NoButton, Qt::LeftButton);
    send_mouse(&dial, QEvent::MouseButtonRelease, on_rim(to_degrees), Qt::LeftButton, Qt::NoButton);
}

// A drag of an item of a graphics view (the optimizer's knot or handle) by
// its middle to where the item stands at scene x, with the mouse on the
// view's viewport.
void drag_item(QGraphicsView& view, QGraphicsItem& item, double to_scene_x)
{
    QWidget* const viewport = view.viewport();
    const QPointF grip = item.mapToScene(item.boundingRect().center());
    const QPoint from = view.mapFromScene(grip);
    const QPoint to = view.mapFromScene(QPointF(grip.x() + to_scene_x - item.x(), grip.y()));
    send_mouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int move = 1; move <= 4; ++move)
        send_mouse(viewport, QEvent::MouseMove, from + (to - from) * move / 4, Qt::NoButton, Qt::LeftButton);
    send_mouse(viewport, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QTest::qWait(5);
}

// The optimizer's knots dragged to the black and the white point.
void drag_knots(MainWindow& w, float black, float white)
{
    zev::black_white_point_optimizer& optimizer = mask_optimizer(w);
    drag_item(optimizer, *optimizer.left_hand_knot(), zev::black_white_point_optimizer::knot_x(black));
    drag_item(optimizer, *optimizer.right_hand_knot(), zev::black_white_point_optimizer::knot_x(white));
}

// An entry of a combo box chosen with the arrow keys, as a user steps to it.
void choose(QComboBox& box, int index)
{
    box.setFocus();
    while (box.currentIndex() < index)
        QTest::keyClick(&box, Qt::Key_Down);
    while (box.currentIndex() > index)
        QTest::keyClick(&box, Qt::Key_Up);
    box.clearFocus();
}

// A mouse event to the main view's viewport, at an offset from its centre.
void mouse(MainWindow& w, QEvent::Type type, QPoint offset, Qt::MouseButtons held)
{
    QWidget* viewport = vel::rooms(w).viewing.view_main->viewport();
    const QPoint at = viewport->rect().center() + offset;
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

// The pipeline's deferred passes not yet run (counted by the run's own
// run_later, which defers them as the program does).
int deferred_passes = 0;

// Nothing still to come that moves the main view or what a press on it
// paints: the window's start settled (its subject's box and the view fitted
// again after it), no long operation, no mask asked of the service, no
// rotation or optimizer change held back for its moment, no deferred pass of
// the pipeline (the subject's box after a quick one) waiting, and the scene
// the size of the photo as it is turned now. Each of these, done after the
// view was looked at, refits, rescrolls or redraws it.
bool nothing_pending(MainWindow& w)
{
    const auto* const item = vel::rooms(w).viewing.scene_image_main;
    const QSize photo = vel::rooms(w).pipeline.image_input_rotated.size();
    return vel::rooms(w).start_settled && !vel::rooms(w).operations.running() && !vel::rooms(w).pipeline.ai_mask_busy && !vel::rooms(w).editing.change_held() &&
           !vel::rooms(w).manipulations.rotation_apply_timer.isActive() && deferred_passes == 0 && item != nullptr &&
           item->boundingRect().size().toSize() == photo &&
           vel::rooms(w).viewing.view_main->sceneRect() == item->boundingRect();
}

// The main view at rest: its transform, its viewport's size and its scroll
// bars the same at two looks a moment apart (a save shows the composite and
// goes back, a load fits the photo, each a moment later).
bool view_at_rest(MainWindow& w)
{
    const auto look = [&w] {
        const QGraphicsView* const view = vel::rooms(w).viewing.view_main;
        return std::make_tuple(view->transform(), view->viewport()->size(), view->horizontalScrollBar()->value(),
                               view->verticalScrollBar()->value(), view->mapFromScene(QPointF(0, 0)),
                               view->sceneRect());
    };
    auto last = look();
    int same = 0;
    for (int tries = 0; tries < 100 && same < 3; ++tries)
    {
        QTest::qWait(50);
        const auto now = look();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return same >= 3;
}

// The main view ready for a press: nothing pending (above), the view at
// rest, and still nothing pending after the looks, so that a drag or a click
// on it lands where it lands on an idle machine.
bool ready_for_press(MainWindow& w)
{
    for (int rounds = 0; rounds < 20; ++rounds)
    {
        if (!ml_test::wait_for([&] { return nothing_pending(w); }))
        {
            const auto* const item = vel::rooms(w).viewing.scene_image_main;
            ADD_FAILURE() << "still pending: operation " << vel::rooms(w).operations.running() << ", mask "
                          << vel::rooms(w).pipeline.ai_mask_busy << ", held change " << vel::rooms(w).editing.change_held()
                          << ", rotation " << vel::rooms(w).manipulations.rotation_apply_timer.isActive() << ", deferred passes "
                          << deferred_passes << ", item " << (item != nullptr ? item->boundingRect().width() : -1)
                          << " x " << (item != nullptr ? item->boundingRect().height() : -1) << ", scene "
                          << vel::rooms(w).viewing.view_main->sceneRect().width() << " x "
                          << vel::rooms(w).viewing.view_main->sceneRect().height();
            return false;
        }
        if (view_at_rest(w) && nothing_pending(w))
            return true;
    }
    return false;
}

// A drag across the middle of the photo with the tool of button, then Esc.
void drag_across(MainWindow& w, QAbstractButton* tool)
{
    click(tool);
    EXPECT_TRUE(ready_for_press(w));
    mouse(w, QEvent::MouseButtonPress, QPoint(-40, -6), Qt::LeftButton);
    for (int x = -36; x <= 40; x += 4)
        mouse(w, QEvent::MouseMove, QPoint(x, -6 + x / 8), Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, QPoint(40, -1), Qt::NoButton);
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
}

// A triangle clicked with the white polygon tool, finished with Enter.
void polygon_clicked(MainWindow& w)
{
    click(&widgets_of(vel::rooms(w).mask).button_polygon_white());
    EXPECT_TRUE(ready_for_press(w));
    for (const QPoint corner : {QPoint(-50, 20), QPoint(-10, 30), QPoint(-45, 40)})
    {
        mouse(w, QEvent::MouseButtonPress, corner, Qt::LeftButton);
        mouse(w, QEvent::MouseButtonRelease, corner, Qt::NoButton);
    }
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
}

// The files the script opens through the file dialogs.
struct run_files
{
    QString lut;
    QString background;
};

// What a change must alter, at the least, of what the run leaves behind: a
// change whose control the program dropped alters nothing of it, and the
// run's items would not see it go.
enum class alters
{
    pixels,   // an output's pixels or size, or a side file's planes or preview
    record,   // the side file's brush record
    setting,  // a settings value
    nothing,  // what the view shows only: nothing the run compares (named, so that the list is known)
};

// One change a user makes, at the photo of its step, before that photo is saved.
struct change
{
    int step;
    const char* what;
    std::function<void(MainWindow&, const run_files&)> make;
    alters must = alters::pixels;
    // A change that applies to the photos read from then on shows on the
    // next one: what it must have made of that photo once it is loaded.
    std::function<bool(const MainWindow&)> seen_at_next_photo = {};
};

bool in_group(const QString& name, alters group)
{
    const bool side = name.startsWith(QLatin1String("side "));
    switch (group)
    {
    case alters::pixels:
        return name.startsWith(QLatin1String("output ")) ||
               (side && (name.contains(QLatin1String(" plane ")) || name.endsWith(QLatin1String(" preview"))));
    case alters::record: return side;
    case alters::setting: return name.startsWith(QLatin1String("setting "));
    case alters::nothing: return false;
    }
    return false;
}

// The names of the items of group that differ between before and after, or
// that only one of them has.
// A side file is written only when it has something new: before the first
// write of a step's photo there is none to compare with, and its items are
// then left out.
QStringList altered(const items& before, const items& after, alters group)
{
    const auto has_side = [](const items& found) {
        return std::any_of(found.begin(), found.end(),
                           [](const auto& item) { return item.first.startsWith(QLatin1String("side ")); });
    };
    const bool sides_compared = has_side(before) && has_side(after);
    const auto compared = [&](const QString& name) {
        return in_group(name, group) && (sides_compared || !name.startsWith(QLatin1String("side ")));
    };
    QStringList names;
    for (const auto& [name, value] : after)
    {
        const auto it = before.find(name);
        if (compared(name) && (it == before.end() || it->second != value))
            names << name;
    }
    for (const auto& [name, value] : before)
        if (compared(name) && after.find(name) == after.end())
            names << name;
    return names;
}

// Every value of the side panels a user sets, each changed once: the photo
// panel, the mask panel, the background panel, the manipulations panel, the
// save panel, the navigation panel and the panels' folds.
std::vector<change> script()
{
    return {
        // ---- photo panel ----
        // The switch applies to the photos read from then on: the next one,
        // stored on its side with a tag that would turn it upright, is
        // shown as stored.
        {turned_photo - 1, "Ignore orientation",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).photo).cb_ignore_orientation()); },
         alters::setting,
         [](const MainWindow& w) {
             return vel::rooms(w).pipeline.image_input.width() < vel::rooms(w).pipeline.image_input.height();
         }},
        {2, "lookup table opened",
         [](MainWindow& w, const run_files& f) {
             zev::dialog_recorder dialogs({{{f.lut}}});
             click(button_with_tip(w, "Load a lookup table with will be applied to the foreground image"));
         }, alters::setting},
        {3, "lookup table intensity",
         [](MainWindow& w, const run_files&) { type_into(&widgets_of(vel::rooms(w).photo).dial_lut_text(), "35"); }},
        {13, "lookup table switched off",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).photo).b_lut_enabled()); }, alters::setting},
        {15, "Auto Save",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).photo).cb_auto_save()); }, alters::setting},
        {18, "Detect Newcomer",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).photo).cb_detect_newcomer()); }, alters::setting},
        // ---- mask panel ----
        {1, "black and white points", [](MainWindow& w, const run_files&) { drag_knots(w, 0.2f, 0.8f); }},
        {2, "midrange",
         [](MainWindow& w, const run_files&) {
             zev::black_white_point_optimizer& optimizer = mask_optimizer(w);
             drag_item(optimizer, *optimizer.midrange_handle, optimizer.midrange_handle->x() - 30);
         }},
        {3, "points dragged again",
         [](MainWindow& w, const run_files&) { drag_knots(w, 0.125f, 0.875f); }, alters::setting},
        {4, "mask blur typed",
         [](MainWindow& w, const run_files&) { type_into(&widgets_of(vel::rooms(w).mask).le_mask_blur(), "3"); }},
        {4, "mask enlarge fader",
         [](MainWindow& w, const run_files&) {
             test_support::drag_fader(widgets_of(vel::rooms(w).mask).fader_mask_enlarge(), 433);
         }},
        {5, "stain remover fader",
         [](MainWindow& w, const run_files&) {
             test_support::drag_fader(widgets_of(vel::rooms(w).mask).fader_stain_remover(), 2121);
         }},
        {5, "hole remover typed",
         [](MainWindow& w, const run_files&) { type_into(&widgets_of(vel::rooms(w).mask).le_hole_remover(), "60"); }},
        {7, "stain remover typed",
         [](MainWindow& w, const run_files&) { type_into(&widgets_of(vel::rooms(w).mask).le_stain_remover(), "400"); }},
        {8, "hole remover fader",
         [](MainWindow& w, const run_files&) {
             test_support::drag_fader(widgets_of(vel::rooms(w).mask).fader_hole_remover(), 2446);
         }},
        {6, "blur inward",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).mask).mask_blur_alt()); }},
        {6, "markings highlight",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).mask).b_highlight_markings()); }, alters::nothing},
        {7, "stains highlight",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).mask).b_show_stain_remover()); }, alters::setting},
        {7, "brush smoothness",
         [](MainWindow& w, const run_files&) {
             test_support::drag_fader(widgets_of(vel::rooms(w).mask).fader_brush_smoothness(), 477);
         }, alters::setting},
        {8, "shrink mask",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).mask).checkbox_shrink_mask()); }, alters::record},
        {6, "black brush stroke",
         [](MainWindow& w, const run_files&) {
             drag_across(w, &widgets_of(vel::rooms(w).mask).button_brush_black());
         }},
        {8, "white polygon", [](MainWindow& w, const run_files&) { polygon_clicked(w); }, alters::record},
        {6, "eraser stroke across the black one",
         [](MainWindow& w, const run_files&) { drag_across(w, &widgets_of(vel::rooms(w).mask).button_eraser()); }},
        {8, "aspect ratio",
         [](MainWindow& w, const run_files&) {
             click(&widgets_of(vel::rooms(w).mask).checkbox_aspect_ratio());
             type_into(&widgets_of(vel::rooms(w).mask).le_aspect_ratio_numerator(), "16");
             type_into(&widgets_of(vel::rooms(w).mask).le_aspect_ratio_denominator(), "9");
         }},
        // ---- background panel ----
        {2, "white background",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).background).b_background_white()); }},
        {3, "black background",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).background).b_background_black()); }},
        {4, "shadow strength fader",
         [](MainWindow& w, const run_files&) {
             test_support::drag_fader(widgets_of(vel::rooms(w).background).fader_shadow_strength(), 57);
         }},
        {9, "background image opened",
         [](MainWindow& w, const run_files& f) {
             zev::dialog_recorder dialogs({{{f.background}}});
             click(button_with_tip(w, "Load background image"));
         }},
        {10, "background blur",
         [](MainWindow& w, const run_files&) {
             test_support::drag_fader(widgets_of(vel::rooms(w).background).fader_background_blur(), 5);
         }},
        {10, "tinting",
         [](MainWindow& w, const run_files&) {
             test_support::drag_fader(widgets_of(vel::rooms(w).background).fader_tinting(), 33);
         }},
        {11, "shadow strength typed",
         [](MainWindow& w, const run_files&) { type_into(&widgets_of(vel::rooms(w).background).le_shadow_strength(), "45"); }},
        {11, "photo shifted and scaled",
         [](MainWindow& w, const run_files&) {
             click(&widgets_of(vel::rooms(w).photo).b_shift_right());
             click(&widgets_of(vel::rooms(w).photo).b_shift_down());
             type_into(&widgets_of(vel::rooms(w).photo).dial_photo_scale_text(), "80");
         }},
        {16, "transparent background",
         [](MainWindow& w, const run_files&) {
             click(&widgets_of(vel::rooms(w).background).b_background_transparent());
         }},
        // ---- manipulations panel ----
        {5, "rotation typed",
         [](MainWindow& w, const run_files&) { type_into(&widgets_of(vel::rooms(w).manipulations).dial_rotation_text(), "2.5"); }},
        {6, "interpolated pixels",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).manipulations).cb_rotation_bilinear()); }},
        // The leaning photo is turned by its lean; the next one, whose lean
        // cannot be told, is not turned by that of the photo before.
        {leaning_photo, "auto correct",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).manipulations).cb_rotation_correction()); },
         alters::pixels, [](const MainWindow& w) { return vel::rooms(w).pipeline.auto_rotation == 0; }},
        // The shadow's values have no control: they are the editing state's alone.
        {12, "artificial shadow",
         [](MainWindow& w, const run_files&) {
             vel::rooms(w).editing.set_edit(&vel::photo_edits::artificial_shadow, !vel::rooms(w).editing.edits().artificial_shadow);
         }, alters::setting},
        {12, "shadow blur",
         [](MainWindow& w, const run_files&) { vel::rooms(w).editing.set_edit(&vel::photo_edits::shadow_blur, 90); }, alters::record},
        {13, "shadow offset",
         [](MainWindow& w, const run_files&) { vel::rooms(w).editing.set_edit(&vel::photo_edits::shadow_vertical_offset, 30); }, alters::record},
        // ---- save panel ----
        {9, "margin",
         [](MainWindow& w, const run_files&) {
             type_into(&widgets_of(vel::rooms(w).saving).le_output_keep_motive_border(), "6");
         }, alters::setting},
        {10, "margin in percent",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).saving).rb_output_keep_motive_percent()); }, alters::setting},
        {11, "subject only",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).saving).rb_output_only_center()); }, alters::setting},
        {12, "shrink rectangle as subject size",
         [](MainWindow& w, const run_files&) {
             click(&widgets_of(vel::rooms(w).saving).cb_output_shrink_rect_as_subject_size());
         }, alters::setting},
        {13, "specific size",
         [](MainWindow& w, const run_files&) {
             click(&widgets_of(vel::rooms(w).saving).rb_output_size());
             type_into(&widgets_of(vel::rooms(w).saving).le_output_size_x(), "80");
             type_into(&widgets_of(vel::rooms(w).saving).le_output_size_y(), "60");
         }, alters::setting},
        {14, "padding",
         [](MainWindow& w, const run_files&) {
             type_into(&widgets_of(vel::rooms(w).saving).le_output_size_border(), "10");
         }, alters::setting},
        {15, "padding in percent",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).saving).rb_output_size_percent()); }, alters::setting},
        {16, "scaling",
         [](MainWindow& w, const run_files&) {
             choose(widgets_of(vel::rooms(w).saving).cb_output_scaling(), 0);
         }},
        {17, "margin in pixels",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).saving).rb_output_keep_motive_px()); }, alters::setting},
        {17, "padding in pixels",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).saving).rb_output_size_px()); }, alters::setting},
        {18, "subject with margin",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).saving).rb_output_keep_motive()); }, alters::setting},
        {19, "original size",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).saving).rb_output_keep_size()); }, alters::setting},
        // ---- navigation panel and folds ----
        {14, "border padding",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).navigation).b_border_padding()); }, alters::setting},
        {14, "zoom",
         [](MainWindow& w, const run_files&) { choose(widgets_of(vel::rooms(w).navigation).combo_zoom(), 2); }, alters::setting},
        {15, "viewport brightness",
         [](MainWindow& w, const run_files&) {
             turn_dial(widgets_of(vel::rooms(w).navigation).background_color_slider(), 250, 30);
         }, alters::setting},
        // ---- theme panel ----
        {10, "theme created",
         [](MainWindow& w, const run_files&) { click(&widgets_of(vel::rooms(w).themes).b_add_theme()); }, alters::setting},
        {14, "theme applied",
         [](MainWindow& w, const run_files&) {
             const std::vector<widget_theme*> tiles = theme_tiles(w);
             if (!tiles.empty())
                 click(&widgets_of(*tiles.front()).b_apply());
         }},
        {19, "folds",
         [](MainWindow& w, const run_files&) {
             zev::widget_fold* const photo_fold = &widgets_of(vel::rooms(w).photo).fold_photo();
             for (zev::widget_fold* fold : {&widgets_of(vel::rooms(w).navigation).fold_navigator(), photo_fold,
                                            &widgets_of(vel::rooms(w).mask).fold_mask(),
                                            &widgets_of(vel::rooms(w).background).fold_background(),
                                            &widgets_of(vel::rooms(w).saving).fold_save(),
                                            &widgets_of(vel::rooms(w).manipulations).fold_shadow(),
                                            &widgets_of(vel::rooms(w).themes).fold_theme()})
                 click(fold->header);
         }, alters::setting},
    };
}

// No long operation the last change started still runs, and no panel still
// folds: a fold moves for a given time, and until it ends the panels' height,
// and with it the view's size and the centre stored with the settings, is
// not yet the one it comes to. The rotation and the optimizer's points,
// applied a moment after their last change, are not waited for: a save or a
// step right after them applies them first.
bool settled(const MainWindow& window)
{
    return ml_test::wait_for([&window] {
        if (vel::rooms(window).operations.running())
            return false;
        for (const zev::widget_fold* fold : window.findChildren<zev::widget_fold*>())
            if (fold->animations.state() != QAbstractAnimation::Stopped)
                return false;
        return true;
    });
}

class GoldenRun : public WindowTest, public ::testing::WithParamInterface<bool>
{
protected:
    void TearDown() override
    {
        zev::named_parameter<bool>::erase("simd_force_baseline");
        vel::set_document_wait_clock({});
        WindowTest::TearDown();
    }
};

TEST_P(GoldenRun, OutputsSideFilesAndSettingsOfAScriptedRunMatchTheReference)
{
    const bool baseline = GetParam();
    zev::named_parameter<bool>::set("simd_force_baseline", baseline);
    if (!baseline && !zev::simd_use_avx2())
        GTEST_SKIP() << "the processor has no AVX2: the baseline's run covers it";
    clear_pending_quit();
    vel::set_document_wait_clock(ticking_wait_clock());
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir photos(root.filePath(QStringLiteral("photos")));
    ASSERT_TRUE(QDir().mkpath(photos.path()));
    for (int index = 0; index < photo_count; ++index)
        ASSERT_TRUE(write_photo(index, photos.filePath(photo_name(index))));
    run_files files{root.filePath(QStringLiteral("invert.cube")), root.filePath(QStringLiteral("hall.png"))};
    {
        QFile lut(files.lut);
        ASSERT_TRUE(lut.open(QIODevice::WriteOnly));
        lut.write(test_support::inverting_cube());
    }
    {
        QImage hall(120, 90, QImage::Format_RGB32);
        for (int y = 0; y < hall.height(); ++y)
            for (int x = 0; x < hall.width(); ++x)
                hall.setPixel(x, y, qRgb(2 * x, 60 + y, 140));
        ASSERT_TRUE(hall.save(files.background));
    }

    test_support::standin_process standin({QStringLiteral("CarSegNet"), QStringLiteral("CarShadowGenNet")});
    ASSERT_TRUE(standin.started());
    zev::message_box_recorder boxes;
    auto window = make_window_on_ports(standin.port(QStringLiteral("CarSegNet")),
                                       standin.port(QStringLiteral("CarShadowGenNet")));
    ASSERT_TRUE(window);
    deferred_passes = 0;
    vel::rooms(*window).pipeline.run_later = [context = window.get()](int milliseconds, std::function<void()> task) {
        ++deferred_passes;
        QTimer::singleShot(milliseconds, context, [task = std::move(task)] {
            --deferred_passes;
            task();
        });
    };
    ASSERT_TRUE(ml_test::wait_for([&] { return vel::rooms(*window).ml.service() && vel::rooms(*window).ml.service()->isAvailable(); }));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    vel::rooms(*window).editing.set_output_folder(root.filePath(QStringLiteral("out")) + QLatin1Char('/'));
    window->update_output_file_name();
    // Every photo gets its mask from the service as it loads.
    click(&widgets_of(vel::rooms(*window).mask).cb_auto_ai_mask());

    const auto settled_at = [&](int index) {
        return ml_test::wait_for([&] {
            return vel::rooms(*window).editing.loaded_photo_path() == photos.filePath(photo_name(index)) &&
                   !vel::rooms(*window).operations.running() && vel::rooms(*window).pipeline.ai_mask_present && !vel::rooms(*window).pipeline.ai_mask_busy;
        });
    };
    vel::rooms(*window).browser.load_photo(photos.filePath(photo_name(0)),
                                vel::photo_load::update_images | vel::photo_load::with_brush);
    ASSERT_TRUE(settled_at(0));

    // What a save of the step's photo writes at this moment, into a folder
    // of its own (the run's outputs stay as the steps' saves leave them), and
    // the settings the window stores: taken before and after each change, so
    // that a change that alters nothing the run compares is told.
    int probes = 0;
    const auto probe = [&](int step) {
        const QString folder = root.filePath(QStringLiteral("probe%1").arg(++probes));
        EXPECT_TRUE(QDir().mkpath(folder));
        vel::rooms(*window).editing.set_output_folder(folder + QLatin1Char('/'));
        window->update_output_file_name();
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(ml_test::wait_for([&] { return !vel::rooms(*window).operations.running(); }));
        vel::rooms(*window).editing.set_output_folder(root.filePath(QStringLiteral("out")) + QLatin1Char('/'));
        window->update_output_file_name();
        EXPECT_TRUE(view_at_rest(*window));
        vel::rooms(*window).settings.save_settings();
        items found;
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
            found[QStringLiteral("output ") + file.fileName()] = pixels_digest(QImage(file.filePath()));
        EXPECT_TRUE(QDir(folder).removeRecursively());
        const QString side = photos.filePath(QFileInfo(photo_name(step)).completeBaseName() + QStringLiteral(".brush"));
        if (QFileInfo::exists(side))
            add_side_file(found, side, root.path());
        const auto settings = store();
        for (const QString& key : settings->allKeys())
            found[QStringLiteral("setting ") + key] = setting_text(settings->value(key), root.path());
        return found;
    };

    const std::vector<change> changes = script();
    std::vector<const change*> seen_next;
    for (int step = 0; step < photo_count; ++step)
    {
        SCOPED_TRACE(step);
        for (const change* c : seen_next)
            EXPECT_TRUE(c->seen_at_next_photo(*window)) << c->what << ": not seen at the photo after it";
        seen_next.clear();
        std::optional<items> before;
        for (const change& c : changes)
            if (c.step == step)
            {
                SCOPED_TRACE(c.what);
                if (!before)
                    before = probe(step);
                c.make(*window, files);
                ASSERT_TRUE(settled(*window));
                items after = probe(step);
                if (c.must != alters::nothing)
                {
                    EXPECT_FALSE(altered(*before, after, c.must).isEmpty())
                        << "the change altered nothing of what it must alter; of the side file and the settings: "
                        << qPrintable(altered(*before, after, alters::record)
                                          .join(QLatin1Char(' '))
                                          .append(QLatin1Char(' '))
                                          .append(altered(*before, after, alters::setting).join(QLatin1Char(' '))));
                }
                before = std::move(after);
                if (c.seen_at_next_photo)
                    seen_next.push_back(&c);
            }
        // With "Auto Save" ticked the step saves the photo it leaves.
        if (!vel::rooms(*window).editing.edits().auto_save || step == photo_count - 1)
        {
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(ml_test::wait_for([&] { return !vel::rooms(*window).operations.running(); }));
        }
        if (step == photo_count - 1)
            break;
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Right, Qt::ControlModifier);
        ASSERT_TRUE(settled_at(step + 1)) << vel::rooms(*window).editing.loaded_photo_path().toStdString();
    }
    // Closing writes the last photo's side file and the settings.
    window.reset();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();

    const auto settings = store();
    const items found = collect(root.path(), *settings);
    if (qEnvironmentVariableIntValue("VELTRIM_GOLDEN_WRITE") == 1)
    {
        if (baseline)
        {
            ASSERT_TRUE(write_reference(found)) << reference_path().toStdString();
        }
        return;
    }
    const items expected = read_reference();
    ASSERT_FALSE(expected.empty()) << "no reference at " << reference_path().toStdString();
    EXPECT_TRUE(same_items(expected, found));
}

INSTANTIATE_TEST_SUITE_P(TwinBuilds, GoldenRun, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Baseline" : "AsTheProcessorAllows";
                         });
}  // namespace golden_run
