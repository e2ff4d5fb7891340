// The main view at 24 megapixels: painting the scene at Fit, 100 % and
// 1000 %, beside a plain QGraphicsView showing the same image in a
// QGraphicsPixmapItem, for an opaque photo and for a cut-out (an opaque
// subject in clear surroundings over the checkerboard, seen at its edge), the
// first paints after a whole-image change, and one brush-stroke
// move (the segment drawn, the fast region update and the repaint).
#include <algorithm>
#include <cmath>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include "src/views/display_pixels.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "src/window/window_environment.h"
#include "toolkit/widgets/button_dark.h"

namespace
{
constexpr int photo_width = 6000;
constexpr int photo_height = 4000;
const QSize view_size(1600, 1000);

vel::view_image gradient_photo()
{
    vel::view_image image(photo_width, photo_height);
    for (int y = 0; y < photo_height; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(image.scan_line(y));
        for (int x = 0; x < photo_width; ++x)
            row[x] = 0xFF000000u | (x * 255 / photo_width) << 16 | (y * 255 / photo_height) << 8 | 0x60;
    }
    return image;
}

// The photo inside an ellipse with a soft edge 40 pixels wide, clear outside.
vel::view_image cutout_photo()
{
    vel::view_image image = gradient_photo();
    const double cx = photo_width / 2.0;
    const double cy = photo_height / 2.0;
    const double rx = photo_width * 0.35;
    const double ry = photo_height * 0.4;
    for (int y = 0; y < photo_height; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(image.scan_line(y));
        for (int x = 0; x < photo_width; ++x)
        {
            const double dx = (x - cx) / rx;
            const double dy = (y - cy) / ry;
            const double inside = (1 - std::sqrt(dx * dx + dy * dy)) * ry / 40;
            const auto alpha = static_cast<uint32_t>(std::clamp(inside, 0.0, 1.0) * 255);
            row[x] = (row[x] & 0x00FFFFFFu) | alpha << 24;
        }
    }
    return image;
}

// A plain view that can fill its viewport with a brush in view pixels.
class plain_view_type : public QGraphicsView
{
public:
    using QGraphicsView::QGraphicsView;
    QBrush checkerboard;

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override
    {
        if (checkerboard.style() == Qt::NoBrush)
        {
            QGraphicsView::drawBackground(painter, rect);
            return;
        }
        painter->save();
        painter->resetTransform();
        painter->fillRect(viewport()->rect(), checkerboard);
        painter->restore();
    }
};

struct scene_setup
{
    std::unique_ptr<MainWindow> window;
    QGraphicsScene plain_scene;
    std::unique_ptr<plain_view_type> plain_view;
    vel::view_image photo;
    vel::view_image cutout;
    QGraphicsPixmapItem* plain_photo = nullptr;
    QGraphicsPixmapItem* plain_cutout = nullptr;

    scene_setup()
    {
        vel::main_window_environment().arguments = [] { return QStringList{QStringLiteral("veltrim")}; };
        window = std::make_unique<MainWindow>();
        MainWindow& w = *window;
        photo = gradient_photo();
        cutout = cutout_photo();
        vel::rooms(w).pipeline.image_input = photo.to_freeimage();
        vel::rooms(w).pipeline.image_input_rotated = vel::rooms(w).pipeline.image_input;
        vel::rooms(w).pipeline.image_result = photo;
        vel::plane neutral(photo_width, photo_height);
        neutral.fill(zev::pixel_w{{127}});
        vel::rooms(w).pipeline.document.read_brush(neutral);
        vel::rooms(w).pipeline.image_mask_rotated = neutral;
        zev_graphics_view* view = vel::rooms(w).viewing.view_main;
        view->setParent(nullptr);
        view->resize(view_size);
        view->show();
        view->setSceneRect(0, 0, photo_width, photo_height);

        plain_photo = plain_scene.addPixmap(QPixmap::fromImage(photo.impl));
        plain_cutout = plain_scene.addPixmap(QPixmap::fromImage(cutout.impl));
        plain_cutout->hide();
        plain_view = std::make_unique<plain_view_type>(&plain_scene);
        plain_view->setStyleSheet(QStringLiteral("background-color:rgb(0,0,0);border-style:none;"));
        plain_view->resize(view_size);
        plain_view->show();
    }

    ~scene_setup() { vel::rooms(*window).viewing.view_main->setParent(window.get()); }

    static std::unique_ptr<scene_setup>& instance()
    {
        static std::unique_ptr<scene_setup> setup;
        return setup;
    }
    static scene_setup& get()
    {
        if (!instance())
            instance() = std::make_unique<scene_setup>();
        return *instance();
    }
};

// Zoom 0 stands for Fit.
// The cut-out's views are centred on the subject's left edge.
void show_at(QGraphicsView& view, double zoom, QPointF centre = QPointF(photo_width / 2.0, photo_height / 2.0))
{
    view.resetTransform();
    if (zoom == 0)
        view.fitInView(QRectF(0, 0, photo_width, photo_height), Qt::KeepAspectRatio);
    else
        view.scale(zoom, zoom);
    view.centerOn(centre);
}

const QPointF subject_edge(photo_width * 0.15, photo_height / 2.0);

void paint(benchmark::State& state, QGraphicsView& view, QPointF centre = QPointF(photo_width / 2.0, photo_height / 2.0))
{
    show_at(view, state.range(0) / 100.0, centre);
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // What is painted at every paint once the image has settled; the first
    // paints after a change paint it as it stands (BM_*_after_change).
    view.viewport()->render(&target);
    QThread::msleep(2 * views::display_pixels::settle_time.count());
    view.viewport()->render(&target);
    for (auto _ : state)
    {
        view.viewport()->render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(target.width()) * target.height() / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// Shows the photo or the cut-out in both views.
void show_cutout(bool cutout)
{
    scene_setup& setup = scene_setup::get();
    vel::rooms(*setup.window).pipeline.image_result = cutout ? setup.cutout : setup.photo;
    setup.plain_photo->setVisible(!cutout);
    setup.plain_cutout->setVisible(cutout);
}

void BM_main_view_paint(benchmark::State& state)
{
    show_cutout(false);
    paint(state, *vel::rooms(*scene_setup::get().window).viewing.view_main);
}

void BM_plain_view_paint(benchmark::State& state)
{
    show_cutout(false);
    paint(state, *scene_setup::get().plain_view);
}

void BM_main_view_paint_cutout(benchmark::State& state)
{
    show_cutout(true);
    paint(state, *vel::rooms(*scene_setup::get().window).viewing.view_main, subject_edge);
    show_cutout(false);
}

void BM_plain_view_paint_cutout(benchmark::State& state)
{
    // The same picture: the checkerboard behind the whole viewport.
    scene_setup& setup = scene_setup::get();
    show_cutout(true);
    setup.plain_view->checkerboard = QBrush(vel::rooms(*setup.window).viewing.view_main->background_texture);
    paint(state, *setup.plain_view, subject_edge);
    setup.plain_view->checkerboard = QBrush();
    show_cutout(false);
}

void BM_brush_stroke_move(benchmark::State& state)
{
    MainWindow& w = *scene_setup::get().window;
    zev_graphics_view& view = *vel::rooms(w).viewing.view_main;
    show_at(view, 1);
    // The white brush, found by the name of the mask panel's member.
    if (auto* brush = w.findChild<QAbstractButton*>(QStringLiteral("button_brush_white")))
        brush->setChecked(true);
    QWidget* viewport = view.viewport();
    const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    int x = 200;
    send(QEvent::MouseButtonPress, QPoint(x, 500), Qt::LeftButton, Qt::LeftButton);
    for (auto _ : state)
    {
        x = x >= 1400 ? 200 : x + 7;
        send(QEvent::MouseMove, QPoint(x, 500), Qt::NoButton, Qt::LeftButton);
        viewport->repaint();
    }
    send(QEvent::MouseButtonRelease, QPoint(x, 500), Qt::LeftButton, Qt::NoButton);
}

// The cut-out shown in view at the state's zoom (0: Fit); each iteration
// runs change (untimed where paused by it) and then a timed paint.
template <typename Change>
void paint_after(benchmark::State& state, QGraphicsView& view, Change change)
{
    show_cutout(true);
    show_at(view, state.range(0) / 100.0);
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        change(target);
        view.viewport()->render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
    show_cutout(false);
}

// The first paint after the whole image changed: the main view converts its
// copy then, the plain view makes a new pixmap.
void BM_main_view_paint_after_change(benchmark::State& state)
{
    scene_setup& setup = scene_setup::get();
    paint_after(state, *vel::rooms(*setup.window).viewing.view_main,
                [&](QImage&) { vel::rooms(*setup.window).pipeline.image_result.impl.detach(); });
}

// The paint that converts the copy, once the image has settled.
void BM_main_view_paint_settling(benchmark::State& state)
{
    scene_setup& setup = scene_setup::get();
    QGraphicsView& view = *vel::rooms(*setup.window).viewing.view_main;
    paint_after(state, view, [&](QImage& target) {
        state.PauseTiming();
        vel::rooms(*setup.window).pipeline.image_result.impl.detach();
        view.viewport()->render(&target);
        QThread::msleep(2 * views::display_pixels::settle_time.count());
        state.ResumeTiming();
    });
}

void BM_plain_view_paint_after_change(benchmark::State& state)
{
    scene_setup& setup = scene_setup::get();
    paint_after(state, *setup.plain_view,
                [&](QImage&) { setup.plain_cutout->setPixmap(QPixmap::fromImage(setup.cutout.impl)); });
}

BENCHMARK(BM_main_view_paint)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_view_paint)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_main_view_paint_cutout)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_view_paint_cutout)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_main_view_paint_after_change)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_main_view_paint_settling)->Arg(0)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_view_paint_after_change)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_brush_stroke_move)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A settings store and configuration folder of the run's own.
    QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrim"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    scene_setup::instance().reset();
    return 0;
}
