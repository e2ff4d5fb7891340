// A user's scripted run through a folder of twenty photos with every value
// the side panels let a user set changed once on the way, and what the run
// leaves behind compared with a reference checked in beside the tests
// (tests/data/golden_run.txt): each output's decoded pixels, each side file's
// brush record (its fields, its preview's and its planes' pixels) and every
// settings value the store holds at the end. The reference is what the
// program does, stores and answers today; a rework of how the window keeps
// its values must leave it as it is. The script's steps may be spelled anew
// (a widget reached another way), the reference may not change.
//
// The run goes once on each build of the twin-built passes the processor
// runs, the baseline and AVX2 where the processor has it, both against the
// one reference: the builds give the same bytes (the baseline's run writes
// the reference, so that a machine without AVX2 writes the same file).
//
// To write the reference anew (only when the program is meant to do something
// else): VELTRIM_GOLDEN_WRITE=1 build/test/tests/window/window_tests
// --gtest_filter='*GoldenRun*', then read the difference before committing it.
#include <map>
#include <vector>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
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

namespace golden_run
{
constexpr int photo_count = 20;
constexpr int photo_width = 96;
constexpr int photo_height = 64;

QString photo_name(int index)
{
    return QStringLiteral("p%1.png").arg(index, 2, 10, QLatin1Char('0'));
}

// A red object with a stripe on a light ground, each photo a little
// different in place and colour.
QImage photo(int index)
{
    QImage image(photo_width, photo_height, QImage::Format_RGB32);
    image.fill(QColor(220 - index, 226, 232 - 2 * index));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(170, 30 + 3 * index, 25));
    painter.drawRect(QRect(20 + index % 5, 14 + index % 3, 52, 34));
    painter.setBrush(QColor(40, 60, 90 + 5 * index));
    painter.drawRect(QRect(30 + index % 5, 26, 30, 6));
    return image;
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
        vel::read_side_file_planes(path, QSize(photo_width, photo_height), vel::planes_size::the_photos, refusal);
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

void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// A mouse event to the main view's viewport, at an offset from its centre.
void mouse(MainWindow& w, QEvent::Type type, QPoint offset, Qt::MouseButtons held)
{
    QWidget* viewport = w.viewing.view_main->viewport();
    const QPoint at = viewport->rect().center() + offset;
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

// A drag across the middle of the photo with the tool of button, then Esc.
void drag_across(MainWindow& w, QAbstractButton* tool)
{
    tool->click();
    mouse(w, QEvent::MouseButtonPress, QPoint(-40, -6), Qt::LeftButton);
    for (int x = -36; x <= 40; x += 4)
        mouse(w, QEvent::MouseMove, QPoint(x, -6 + x / 8), Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, QPoint(40, -1), Qt::NoButton);
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
}

// A triangle clicked with the white polygon tool, finished with Enter.
void polygon_clicked(MainWindow& w)
{
    panel_widget<QAbstractButton>(w, "button_polygon_white").click();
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

// One change a user makes, at the photo of its step, before that photo is saved.
struct change
{
    int step;
    const char* what;
    std::function<void(MainWindow&, const run_files&)> make;
};

// Every value of the side panels a user sets, each changed once: the photo
// panel, the mask panel, the background panel, the manipulations panel, the
// save panel, the navigation panel and the panels' folds.
std::vector<change> script()
{
    return {
        // ---- photo panel ----
        {1, "Ignore orientation",
         [](MainWindow& w, const run_files&) { click(&panel_widget<QAbstractButton>(w, "cb_ignore_orientation")); }},
        {2, "lookup table opened",
         [](MainWindow& w, const run_files& f) {
             zev::dialog_recorder dialogs({{{f.lut}}});
             w.photo.open_lut();
         }},
        {3, "lookup table intensity",
         [](MainWindow& w, const run_files&) { type_into(&panel_widget<QLineEdit>(w, "dial_lut_text"), "35"); }},
        {13, "lookup table switched off",
         [](MainWindow& w, const run_files&) { panel_widget<QAbstractButton>(w, "b_lut_enabled").click(); }},
        {15, "Auto Save",
         [](MainWindow& w, const run_files&) { click(&panel_widget<QAbstractButton>(w, "cb_auto_save")); }},
        {18, "Detect Newcomer",
         [](MainWindow& w, const run_files&) { click(&panel_widget<QAbstractButton>(w, "cb_detect_newcomer")); }},
        // ---- mask panel ----
        {1, "black and white points",
         [](MainWindow& w, const run_files&) {
             mask_optimizer(w).set_black_point(0.2f);
             mask_optimizer(w).set_white_point(0.8f);
         }},
        {2, "midrange", [](MainWindow& w, const run_files&) { mask_optimizer(w).set_midrange(0.4f); }},
        {3, "manual points",
         [](MainWindow& w, const run_files&) {
             mask_optimizer(w).set_black_point_manual(0.125f);
             mask_optimizer(w).set_white_point_manual(0.875f);
         }},
        {4, "mask blur typed",
         [](MainWindow& w, const run_files&) { type_into(&panel_widget<QLineEdit>(w, "le_mask_blur"), "3"); }},
        {4, "mask enlarge fader",
         [](MainWindow& w, const run_files&) {
             panel_widget<zev::fader>(w, "fader_mask_enlarge").set_value(400, true);
         }},
        {5, "stain remover fader",
         [](MainWindow& w, const run_files&) {
             panel_widget<zev::fader>(w, "fader_stain_remover").set_value(300, true);
         }},
        {5, "hole remover typed",
         [](MainWindow& w, const run_files&) { type_into(&panel_widget<QLineEdit>(w, "le_hole_remover"), "5"); }},
        {6, "blur inward",
         [](MainWindow& w, const run_files&) { click(&panel_widget<QAbstractButton>(w, "mask_blur_alt")); }},
        {6, "markings highlight",
         [](MainWindow& w, const run_files&) { panel_widget<QAbstractButton>(w, "b_highlight_markings").click(); }},
        {7, "stains highlight",
         [](MainWindow& w, const run_files&) { panel_widget<QAbstractButton>(w, "b_show_stain_remover").click(); }},
        {7, "brush smoothness",
         [](MainWindow& w, const run_files&) {
             panel_widget<zev::fader>(w, "fader_brush_smoothness").set_value(500, true);
         }},
        {8, "shrink mask",
         [](MainWindow& w, const run_files&) { click(&panel_widget<QAbstractButton>(w, "checkbox_shrink_mask")); }},
        {6, "black brush stroke",
         [](MainWindow& w, const run_files&) {
             drag_across(w, &panel_widget<QAbstractButton>(w, "button_brush_black"));
         }},
        {9, "white polygon", [](MainWindow& w, const run_files&) { polygon_clicked(w); }},
        {12, "eraser stroke",
         [](MainWindow& w, const run_files&) { drag_across(w, &panel_widget<QAbstractButton>(w, "button_eraser")); }},
        {8, "aspect ratio",
         [](MainWindow& w, const run_files&) {
             click(&panel_widget<QAbstractButton>(w, "checkbox_aspect_ratio"));
             type_into(&panel_widget<QLineEdit>(w, "le_aspect_ratio_numerator"), "16");
             type_into(&panel_widget<QLineEdit>(w, "le_aspect_ratio_denominator"), "9");
         }},
        // ---- background panel ----
        {2, "white background",
         [](MainWindow& w, const run_files&) { panel_widget<zev::button_dark>(w, "b_background_white").click(); }},
        {3, "black background",
         [](MainWindow& w, const run_files&) { panel_widget<zev::button_dark>(w, "b_background_black").click(); }},
        {4, "shadow strength fader",
         [](MainWindow& w, const run_files&) {
             panel_widget<zev::fader_normal>(w, "fader_shadow_strength").set_value(60, true);
         }},
        {9, "background image opened",
         [](MainWindow& w, const run_files& f) {
             zev::dialog_recorder dialogs({{{f.background}}});
             w.browsing.open_background();
         }},
        {10, "background blur",
         [](MainWindow& w, const run_files&) {
             panel_widget<zev::fader_normal>(w, "fader_background_blur").set_value(4, true);
         }},
        {10, "tinting",
         [](MainWindow& w, const run_files&) {
             panel_widget<zev::fader_normal>(w, "fader_tinting").set_value(30, true);
         }},
        {11, "shadow strength typed",
         [](MainWindow& w, const run_files&) { type_into(&panel_widget<QLineEdit>(w, "le_shadow_strength"), "45"); }},
        {11, "photo shifted and scaled",
         [](MainWindow& w, const run_files&) {
             panel_widget<QAbstractButton>(w, "b_shift_right").click();
             panel_widget<QAbstractButton>(w, "b_shift_down").click();
             type_into(&panel_widget<QLineEdit>(w, "dial_photo_scale_text"), "80");
         }},
        {16, "transparent background",
         [](MainWindow& w, const run_files&) {
             panel_widget<zev::button_dark>(w, "b_background_transparent").click();
         }},
        // ---- manipulations panel ----
        {5, "rotation", [](MainWindow& w, const run_files&) { w.manipulations.set_rotation(2.5f); }},
        {6, "interpolated pixels",
         [](MainWindow& w, const run_files&) { click(&panel_widget<zev::checkbox>(w, "cb_rotation_bilinear")); }},
        {7, "auto correct",
         [](MainWindow& w, const run_files&) { click(&panel_widget<zev::checkbox>(w, "cb_rotation_correction")); }},
        // The shadow's values have no control: they are the editing state's alone.
        {12, "artificial shadow",
         [](MainWindow& w, const run_files&) {
             w.editing.set_edit(&vel::photo_edits::artificial_shadow, !w.editing.edits().artificial_shadow);
         }},
        {12, "shadow blur",
         [](MainWindow& w, const run_files&) { w.editing.set_edit(&vel::photo_edits::shadow_blur, 90); }},
        {13, "shadow offset",
         [](MainWindow& w, const run_files&) { w.editing.set_edit(&vel::photo_edits::shadow_vertical_offset, 30); }},
        // ---- save panel ----
        {9, "margin",
         [](MainWindow& w, const run_files&) {
             type_into(&panel_widget<QLineEdit>(w, "le_output_keep_motive_border"), "6");
         }},
        {10, "margin in percent",
         [](MainWindow& w, const run_files&) { click(&panel_widget<zev::radio>(w, "rb_output_keep_motive_percent")); }},
        {11, "subject only",
         [](MainWindow& w, const run_files&) { click(&panel_widget<zev::radio>(w, "rb_output_only_center")); }},
        {12, "shrink rectangle as subject size",
         [](MainWindow& w, const run_files&) {
             click(&panel_widget<zev::checkbox>(w, "cb_output_shrink_rect_as_subject_size"));
         }},
        {13, "specific size",
         [](MainWindow& w, const run_files&) {
             click(&panel_widget<zev::radio>(w, "rb_output_size"));
             type_into(&panel_widget<QLineEdit>(w, "le_output_size_x"), "80");
             type_into(&panel_widget<QLineEdit>(w, "le_output_size_y"), "60");
         }},
        {14, "padding",
         [](MainWindow& w, const run_files&) {
             type_into(&panel_widget<QLineEdit>(w, "le_output_size_border"), "10");
         }},
        {15, "padding in percent",
         [](MainWindow& w, const run_files&) { click(&panel_widget<zev::radio>(w, "rb_output_size_percent")); }},
        {16, "scaling",
         [](MainWindow& w, const run_files&) {
             panel_widget<zev::combobox>(w, "cb_output_scaling").setCurrentIndex(1);
         }},
        {17, "margin in pixels",
         [](MainWindow& w, const run_files&) { click(&panel_widget<zev::radio>(w, "rb_output_keep_motive_px")); }},
        {17, "padding in pixels",
         [](MainWindow& w, const run_files&) { click(&panel_widget<zev::radio>(w, "rb_output_size_px")); }},
        {18, "subject with margin",
         [](MainWindow& w, const run_files&) { click(&panel_widget<zev::radio>(w, "rb_output_keep_motive")); }},
        {19, "original size",
         [](MainWindow& w, const run_files&) { click(&panel_widget<zev::radio>(w, "rb_output_keep_size")); }},
        // ---- navigation panel and folds ----
        {14, "border padding",
         [](MainWindow& w, const run_files&) { panel_widget<zev::button_dark>(w, "b_border_padding").click(); }},
        {14, "zoom",
         [](MainWindow& w, const run_files&) { panel_widget<zev::combobox>(w, "combo_zoom").setCurrentIndex(2); }},
        {15, "viewport brightness",
         [](MainWindow& w, const run_files&) {
             panel_widget<zev_dial>(w, "background_color_slider").set_value(120, true);
         }},
        // ---- theme panel ----
        {10, "theme created",
         [](MainWindow& w, const run_files&) { panel_widget<zev::button_dark>(w, "b_add_theme").click(); }},
        {14, "theme applied",
         [](MainWindow& w, const run_files&) {
             const std::vector<widget_theme*> tiles = theme_tiles(w);
             if (!tiles.empty())
                 panel_widget<QAbstractButton>(*tiles.front(), "b_apply").click();
         }},
        {19, "folds",
         [](MainWindow& w, const run_files&) {
             zev::widget_fold* const photo_fold = &panel_widget<zev::widget_fold>(w, "fold_photo");
             for (zev::widget_fold* fold : {&panel_widget<zev::widget_fold>(w, "fold_navigator"), photo_fold,
                                            &panel_widget<zev::widget_fold>(w, "fold_mask"),
                                            &panel_widget<zev::widget_fold>(w, "fold_background"),
                                            &panel_widget<zev::widget_fold>(w, "fold_save"),
                                            &panel_widget<zev::widget_fold>(w, "fold_shadow"),
                                            &panel_widget<zev::widget_fold>(w, "fold_theme")})
                 fold->set_closed(true);
         }},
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
        if (window.operations.running())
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
        ASSERT_TRUE(photo(index).save(photos.filePath(photo_name(index))));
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
    ASSERT_TRUE(ml_test::wait_for([&] { return window->ml.service() && window->ml.service()->isAvailable(); }));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->editing.set_output_folder(root.filePath(QStringLiteral("out")) + QLatin1Char('/'));
    window->update_output_file_name();
    // Every photo gets its mask from the service as it loads.
    click(&panel_widget<QAbstractButton>(*window, "cb_auto_ai_mask"));

    const auto settled_at = [&](int index) {
        return ml_test::wait_for([&] {
            return window->editing.loaded_photo_path() == photos.filePath(photo_name(index)) &&
                   !window->operations.running() && window->pipeline.ai_mask_present && !window->pipeline.ai_mask_busy;
        });
    };
    window->browsing.load_photo(photos.filePath(photo_name(0)), true, true, true, false);
    ASSERT_TRUE(settled_at(0));

    const std::vector<change> changes = script();
    for (int step = 0; step < photo_count; ++step)
    {
        SCOPED_TRACE(step);
        for (const change& c : changes)
            if (c.step == step)
            {
                SCOPED_TRACE(c.what);
                c.make(*window, files);
                ASSERT_TRUE(settled(*window));
            }
        // With "Auto Save" ticked the step saves the photo it leaves.
        if (!window->editing.edits().auto_save || step == photo_count - 1)
        {
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(ml_test::wait_for([&] { return !window->operations.running(); }));
        }
        if (step == photo_count - 1)
            break;
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Right, Qt::ControlModifier);
        ASSERT_TRUE(settled_at(step + 1)) << window->editing.loaded_photo_path().toStdString();
    }
    // Closing writes the last photo's side file and the settings.
    window.reset();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();

    const auto settings = store();
    const items found = collect(root.path(), *settings);
    if (qEnvironmentVariableIntValue("VELTRIM_GOLDEN_WRITE") == 1)
    {
        if (baseline)
            ASSERT_TRUE(write_reference(found)) << reference_path().toStdString();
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
