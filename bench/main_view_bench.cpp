// The main view at 24 megapixels: painting the scene at Fit, 100 % and
// 1000 %, beside a plain QGraphicsView showing the same image in a
// QGraphicsPixmapItem, and one brush-stroke move (the segment drawn, the
// fast region update and the repaint).
#include <memory>

#include <QApplication>
#include <QButtonGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "src/views/zev_graphics_view.h"
#include "src/window/main_window.h"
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

struct scene_setup
{
    std::unique_ptr<MainWindow> window;
    QGraphicsScene plain_scene;
    std::unique_ptr<QGraphicsView> plain_view;

    scene_setup()
    {
        vel::main_window_environment().arguments = [] { return QStringList{QStringLiteral("veltrim")}; };
        window = std::make_unique<MainWindow>();
        MainWindow& w = *window;
        const vel::view_image photo = gradient_photo();
        w.image_input = photo.to_freeimage();
        w.image_input_rotated = w.image_input;
        w.image_result = photo;
        vel::plane neutral(photo_width, photo_height);
        neutral.fill(zev::pixel_w{{127}});
        w.image_mask_brush = neutral;
        w.image_mask_rotated = neutral;
        zev_graphics_view* view = w.view_main;
        view->setParent(nullptr);
        view->resize(view_size);
        view->show();
        view->setSceneRect(0, 0, photo_width, photo_height);

        plain_scene.addItem(new QGraphicsPixmapItem(QPixmap::fromImage(photo.impl)));
        plain_view = std::make_unique<QGraphicsView>(&plain_scene);
        plain_view->setStyleSheet(QStringLiteral("background-color:rgb(0,0,0);border-style:none;"));
        plain_view->resize(view_size);
        plain_view->show();
    }

    ~scene_setup() { window->view_main->setParent(window.get()); }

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
void show_at(QGraphicsView& view, double zoom)
{
    view.resetTransform();
    if (zoom == 0)
        view.fitInView(QRectF(0, 0, photo_width, photo_height), Qt::KeepAspectRatio);
    else
        view.scale(zoom, zoom);
    view.centerOn(photo_width / 2.0, photo_height / 2.0);
}

void paint(benchmark::State& state, QGraphicsView& view)
{
    show_at(view, state.range(0) / 100.0);
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        view.viewport()->render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(target.width()) * target.height() / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_main_view_paint(benchmark::State& state)
{
    paint(state, *scene_setup::get().window->view_main);
}

void BM_plain_view_paint(benchmark::State& state)
{
    paint(state, *scene_setup::get().plain_view);
}

void BM_brush_stroke_move(benchmark::State& state)
{
    MainWindow& w = *scene_setup::get().window;
    zev_graphics_view& view = *w.view_main;
    show_at(view, 1);
    if (w.button_brush_white != nullptr)
        w.button_brush_white->setChecked(true);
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

BENCHMARK(BM_main_view_paint)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_view_paint)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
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
