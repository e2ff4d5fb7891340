// A folder of 20 photos of 24 megapixels cut out end to end. The program,
// started in remote mode against the stand-in service, runs
// "ExportAllInFolder" over the channel (an AI mask for every photo, then the
// save); beside it, in the same run, the plain script a user would write
// against the same service: decode the JPEG, send it scaled to the network's
// size, take the returned mask to the photo's size as alpha, write the PNG.
// Both report seconds per photo ("s/photo"); the goal is the program within
// twice the script's time.
#include <memory>

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include "ml/direct_ml_wire.h"
#include "program_world.h"

namespace
{
constexpr int photo_count = 20;
const QSize photo_size(6000, 4000);

// The stand-in service and the folder of photos, made once for both paths.
struct shared_setup
{
    std::unique_ptr<e2e::program_world> world;
    QString photos;
    bool ok = false;
};

shared_setup& setup()
{
    static shared_setup shared = [] {
        shared_setup made;
        made.world = std::make_unique<e2e::program_world>();
        made.photos = made.world->make_folder(QStringLiteral("photos"));
        for (int i = 0; i < photo_count; ++i)
            if (!e2e::write_test_photo(made.photos + QStringLiteral("/photo_%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                                       photo_size))
                return made;
        made.ok = made.world->start_service();
        return made;
    }();
    return shared;
}

QStringList photo_files(const QString& folder)
{
    QStringList files;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        files.append(folder + QLatin1Char('/') + name);
    return files;
}

// One line of the service, read within the time-out.
QByteArray read_line(QTcpSocket& socket, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || socket.state() != QAbstractSocket::ConnectedState)
            return QByteArray();
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return socket.readLine();
}

// The plain script: one connection to the segmentation network, photo by photo.
bool script_cut_out(quint16 port, const QStringList& photos, const QString& out_folder)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return false;
    const QJsonObject parameters = QJsonDocument::fromJson(read_line(socket, 10000)).object();
    const int edge = parameters.value(QStringLiteral("input")).toObject().value(QStringLiteral("image_size")).toInt(512);
    for (const QString& path : photos) {
        QImage photo(path);
        if (photo.isNull())
            return false;
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.scaled(edge, edge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buffer, "JPEG", 90);
        socket.write(direct_ml_wire::image_line(jpeg));
        QJsonObject result;
        while (result.value(QStringLiteral("type")).toString() != QLatin1String("result")) {
            const QByteArray line = read_line(socket, 60000);
            if (line.isEmpty())
                return false;
            result = QJsonDocument::fromJson(line).object();
        }
        const QImage mask =
            QImage::fromData(QByteArray::fromBase64(result.value(QStringLiteral("image")).toString().toLatin1()))
                .convertToFormat(QImage::Format_Grayscale8)
                .scaled(photo.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage cut_out = photo.convertToFormat(QImage::Format_ARGB32);
        cut_out.setAlphaChannel(mask);
        if (!cut_out.save(out_folder + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".png")))
            return false;
    }
    return true;
}

void plain_script(benchmark::State& state)
{
    shared_setup& shared = setup();
    if (!shared.ok) {
        state.SkipWithError("no photos or no stand-in service");
        return;
    }
    const QStringList photos = photo_files(shared.photos);
    double seconds = 0;
    for (auto _ : state) {
        const QString out = shared.world->make_folder(QStringLiteral("script_%1").arg(state.iterations()));
        QElapsedTimer timer;
        timer.start();
        if (!script_cut_out(shared.world->service_ports.value(QStringLiteral("CarSegNet")), photos, out)) {
            state.SkipWithError("the script failed");
            return;
        }
        seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
    }
    state.counters["s/photo"] = seconds / photo_count;
}
BENCHMARK(plain_script)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void program_export_all_in_folder(benchmark::State& state)
{
    shared_setup& shared = setup();
    if (!shared.ok) {
        state.SkipWithError("no photos or no stand-in service");
        return;
    }
    e2e::program_world& world = *shared.world;
    if (!world.start_program() || !world.connect_client()) {
        state.SkipWithError("the program did not start");
        return;
    }
    const QStringList photos = photo_files(shared.photos);
    double seconds = 0;
    for (auto _ : state) {
        const QString out = world.make_folder(QStringLiteral("program_%1").arg(state.iterations()));
        if (!world.call(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("DisableAutoAIMode")}}) ||
            !world.call(QStringLiteral("SetPath"),
                        {{QStringLiteral("Name"), QStringLiteral("ExportLocation")}, {QStringLiteral("Value"), out}}) ||
            !world.call(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), photos.first()}})) {
            state.SkipWithError("the program did not take the folder");
            return;
        }
        const int saved_before = world.action_done_count(QStringLiteral("ImageSaved"));
        QElapsedTimer timer;
        timer.start();
        world.call(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("ExportAllInFolder")}});
        // Each photo must be saved within its own bound.
        for (int photo = 0; photo < photo_count; ++photo)
            if (!world.wait_for_action_done(QStringLiteral("ImageSaved"), saved_before + photo, 180000)) {
                state.SkipWithError("the folder run did not save every photo");
                return;
            }
        seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
    }
    state.counters["s/photo"] = seconds / photo_count;
    world.call(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("Quit")}});
    world.wait_for_exit();
}
BENCHMARK(program_export_all_in_folder)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
