// The stand-in service's subject masks as the program receives them: photos
// made here, of the kinds product photos often are, sent by the program's
// client to the stand-in started on a free port; each mask must agree with
// the subject as it was drawn.
#include <functional>
#include <random>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include "ml/ml_task_handle.h"
#include "tests/ml/ml_front_fixture.h"
#include "tests/ml/ml_test_support.h"
#include "tests/support/standin_service.h"

namespace
{
using namespace front_test;
using mask_image = zev::image_unified<zev::image_simple<1>>;

// The frame in whose coordinates the shapes below are given. Shapes may reach beyond it and are
// cut off at its edges.
constexpr int photo_width = 640;
constexpr int photo_height = 480;

const QColor light_grey(232, 232, 228);

// A made photo and the subject drawn in it (white on black).
struct made_photo
{
    QImage photo;
    QImage subject;
};

// The background of a case: one colour, or a gentle top-to-bottom gradient.
struct backdrop
{
    QColor top;
    QColor bottom;
};

// One photo to make: the name appears in failure messages, and jpeg decides whether the photo gets
// compression noise.
struct subject_case
{
    const char* name;
    backdrop background;
    QPainterPath shape;
    QColor colour;
    bool jpeg;
};

QPainterPath rounded(const QRectF& box, double radius)
{
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

QPainterPath ellipse(const QRectF& box)
{
    QPainterPath path;
    path.addEllipse(box);
    return path;
}

// With the odd-even rule a point inside both the outline and the hole counts twice and stays
// unfilled. The hole must lie within the outline, since any part outside it would be filled
// instead.
QPainterPath with_hole(const QPainterPath& outline, const QRectF& hole)
{
    QPainterPath path = outline;
    path.addRect(hole);
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

// What a camera's JPEG makes of the photo.
QImage through_jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 75);
    // Decoding may give another pixel format, so the photo is brought back to the one it was
    // painted in.
    return QImage::fromData(bytes, "JPG").convertToFormat(QImage::Format_ARGB32);
}

// Equal top and bottom colours give a flat background, so one function serves both kinds.
void paint_backdrop(QImage& image, const backdrop& background)
{
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0, background.top);
    gradient.setColorAt(1, background.bottom);
    painter.fillRect(image.rect(), gradient);
}

// The subject in its colour with a diagonal stripe pattern, so it is not flat.
made_photo make_photo(const subject_case& item)
{
    // A new QImage has undefined pixels. The backdrop covers the whole photo, and the subject
    // image is filled with 0 before it is drawn on.
    made_photo made{QImage(photo_width, photo_height, QImage::Format_ARGB32),
                    QImage(photo_width, photo_height, QImage::Format_Grayscale8)};
    paint_backdrop(made.photo, item.background);
    QPainter painter(&made.photo);
    painter.setPen(Qt::NoPen);
    painter.setBrush(item.colour);
    painter.drawPath(item.shape);
    painter.setClipPath(item.shape);
    // A pattern brush paints only its lines, so the plain colour from the first pass shows between
    // the darker stripes. The factor 130 divides the brightness by 1.3.
    painter.setBrush(QBrush(item.colour.darker(130), Qt::BDiagPattern));
    painter.drawPath(item.shape);
    // The painter has to let go of the photo before it is replaced by its JPEG version below.
    painter.end();

    made.subject.fill(0);
    // Drawn from the same path without antialiasing, so the reference holds just 0 and 255.
    QPainter subject(&made.subject);
    subject.setPen(Qt::NoPen);
    subject.setBrush(Qt::white);
    subject.drawPath(item.shape);
    subject.end();
    // Only the photo is compressed; the subject image stays exact as the reference.
    if (item.jpeg)
        made.photo = through_jpeg(made.photo);
    return made;
}

// A circuit board on a light table: a textured green board with traces and
// many small parts, reaching within a few pixels of three of the photo's edges.
made_photo make_circuit_board()
{
    made_photo made{QImage(photo_width, photo_height, QImage::Format_ARGB32),
                    QImage(photo_width, photo_height, QImage::Format_Grayscale8)};
    paint_backdrop(made.photo, {QColor(246, 246, 242), QColor(236, 238, 240)});
    // Spans x from 4 to 635 and y from 12 to 475, which leaves 4 pixels at the left, right and
    // bottom and 12 at the top.
    const QRect board(4, 12, photo_width - 8, photo_height - 16);
    // The fixed seed gives the same board on every run of one build. Other compilers or standard
    // libraries may draw another, as neither the distribution's algorithm nor the order in which
    // call arguments are evaluated is prescribed.
    std::mt19937 random(7);
    const auto spread = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

    QPainter painter(&made.photo);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(28, 104, 52));
    painter.drawRoundedRect(board, 8, 8);
    // Keeps the details 4 pixels inside the board, so they cannot change the outline the mask is
    // compared with.
    painter.setClipRect(board.adjusted(4, 4, -4, -4));
    for (int i = 0; i < 4000; ++i)  // the board's weave
        painter.fillRect(spread(board.left(), board.right()), spread(board.top(), board.bottom()), 2, 2,
                         QColor(20 + spread(0, 24), 90 + spread(0, 34), 40 + spread(0, 24)));
    painter.setPen(QPen(QColor(60, 150, 80), 2));
    for (int i = 0; i < 60; ++i)  // traces
    {
        // A trace runs level from its start to the corner and then straight up or down from there.
        const QPoint from(spread(board.left(), board.right()), spread(board.top(), board.bottom()));
        const QPoint corner(spread(board.left(), board.right()), from.y());
        painter.drawPolyline(QPolygon(QVector<QPoint>{from, corner, QPoint(corner.x(), spread(board.top(), board.bottom()))}));
    }
    painter.setPen(Qt::NoPen);
    const QList<QColor> parts{QColor(24, 24, 26),   QColor(40, 40, 44),    QColor(170, 172, 176),
                              QColor(196, 160, 96), QColor(110, 70, 40),   QColor(200, 200, 196),
                              QColor(60, 80, 160),  QColor(214, 184, 60)};
    for (int i = 0; i < 140; ++i)
    {
        const int width = spread(6, 40), height = spread(5, 28);
        painter.setBrush(parts.at(spread(0, int(parts.size()) - 1)));
        // The upper bounds subtract the part's own size so that it fits: one 40 wide starts at x
        // 589 at the latest and ends well before the board's edge at 635.
        painter.drawRect(spread(board.left() + 6, board.right() - width - 6),
                         spread(board.top() + 6, board.bottom() - height - 6), width, height);
    }
    painter.setBrush(QColor(236, 236, 230));  // the silkscreen's labels
    for (int i = 0; i < 50; ++i)
        painter.drawRect(spread(board.left() + 8, board.right() - 30), spread(board.top() + 8, board.bottom() - 8),
                         spread(8, 24), 2);
    painter.end();
    made.photo = through_jpeg(made.photo);

    made.subject.fill(0);
    QPainter subject(&made.subject);
    subject.setPen(Qt::NoPen);
    subject.setBrush(Qt::white);
    // The whole board is the subject, including its light parts and labels, though their colours
    // come close to the background's.
    subject.drawRoundedRect(board, 8, 8);
    return made;
}

class StandinSubjectMask : public ::testing::Test
{
protected:
    // The process and the client are created once and shared by the tests of this suite. The
    // client is built on the process, so the process comes first and is deleted last.
    static void SetUpTestSuite()
    {
        standin = new test_support::standin_process({"CarSegNet"});
        local = new local_front(*standin, "CarBackgroundRemoval");
    }
    static void TearDownTestSuite()
    {
        delete local;
        delete standin;
    }
    // Checked here because a fatal failure in SetUp keeps the test body from running against a
    // service that is not there.
    void SetUp() override
    {
        ASSERT_TRUE(standin->started());
        ASSERT_TRUE(local->wait_until_ready());
    }

    // The intersection over union of the returned mask and the drawn subject.
    static double agreement(const made_photo& made)
    {
        // Declared before the handle so that it is destroyed after it and can receive whatever the
        // handle still reports.
        handle_log log;
        std::unique_ptr<zev::ml_task_handle> handle(local->front.get_background_mask(photo_of(made.photo), false));
        log.watch(handle.get(), "mask");
        // Waits up to a minute for the request to end and then requires a successful finish. Fatal
        // assertions cannot be used in a function that returns a value, so a failure is recorded
        // and 0 is returned, which also misses the callers' threshold.
        if (!ml_test::wait_for([&] { return log.ended("mask"); }, 60000) || !log.of("mask").endsWith("finished 1"))
        {
            ADD_FAILURE() << "the request did not finish: " << log.of("mask").toStdString();
            return 0;
        }
        const auto mask = std::any_cast<mask_image>(handle->result());
        // The loop below indexes the mask by the photo's coordinates, so a different size must be
        // ruled out first.
        if (mask.size() != made.photo.size())
        {
            ADD_FAILURE() << "the mask is not of the photo's size";
            return 0;
        }
        // If 100 pixels are found, 100 are drawn and 90 are shared, both is 90 and either is 110,
        // which gives 0.82. Missed and surplus pixels thus both lower the result.
        long both = 0, either = 0;
        for (int y = 0; y < made.photo.height(); ++y)
            for (int x = 0; x < made.photo.width(); ++x)
            {
                // The pipeline reads 0 as subject, 255 as background.
                const bool found = 255 - mask.scan_line(y)[x] > 127;
                const bool drawn = made.subject.constScanLine(y)[x] > 127;
                both += found && drawn;
                either += found || drawn;
            }
        // When neither image has a subject they agree fully; this also avoids dividing zero by
        // zero.
        return either == 0 ? 1.0 : double(both) / double(either);
    }

    static test_support::standin_process* standin;
    static local_front* local;
};

test_support::standin_process* StandinSubjectMask::standin = nullptr;
local_front* StandinSubjectMask::local = nullptr;

TEST_F(StandinSubjectMask, AgreesWithTheDrawnSubjectOfProductPhotos)
{
    const backdrop plain{light_grey, light_grey};
    const backdrop white{QColor(250, 250, 250), QColor(250, 250, 250)};
    const backdrop graded{QColor(240, 238, 232), QColor(196, 200, 208)};
    const QColor red(170, 36, 30), blue(30, 70, 150), dark(48, 44, 40), olive(120, 120, 60);
    // Boxes are x, y, width and height. "Touching" cases run past the frame: 170 + 340 is 510,
    // beyond the height of 480. The box of 576 by 432 covers 81 percent of the frame, the one of
    // 604 by 456 about 90. The hole takes about 15 percent of its outline, so a mask that filled
    // it would score about 0.85 and fail.
    const QList<subject_case> cases{
        {"away from the edges", plain, rounded({200, 140, 240, 200}, 30), red, false},
        {"touching the bottom edge", plain, rounded({180, 170, 280, 340}, 40), blue, true},
        {"touching the left and bottom edges", white, rounded({-40, 150, 420, 400}, 60), dark, true},
        {"touching three edges", plain, rounded({-30, 130, 700, 400}, 80), olive, true},
        {"cut by the left edge", plain, ellipse({-180, 60, 460, 360}), red, true},
        {"covering four fifths of the frame", white, rounded({32, 24, 576, 432}, 40), blue, true},
        {"covering nine tenths of the frame", plain, rounded({18, 12, 604, 456}, 30), dark, true},
        {"with a hole through it", plain, with_hole(rounded({120, 80, 400, 320}, 30), {240, 170, 150, 130}), red,
         true},
        {"on a graded background", graded, rounded({150, 120, 340, 260}, 30), blue, true},
        {"on a graded background, touching the bottom", graded, rounded({160, 110, 320, 400}, 30), red, true},
    };
    for (const subject_case& item : cases)
    {
        const double overlap = agreement(make_photo(item));
        // A case below the threshold is reported by name and the remaining ones still run.
        EXPECT_GE(overlap, 0.9) << item.name;
    }
}

TEST_F(StandinSubjectMask, FindsACircuitBoardOnALightTable)
{
    EXPECT_GE(agreement(make_circuit_board()), 0.9);
}
}  // namespace
