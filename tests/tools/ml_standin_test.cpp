#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "tools/ml_standin/mask_method.h"
#include "tools/ml_standin/standin_options.h"

namespace
{
// Reads one byte per pixel, so the image must be 8 bits deep, as the Grayscale8 masks are; x and y
// must lie inside it.
int value_at(const QImage& mask, int x, int y)
{
    return mask.constScanLine(y)[x];
}

QImage plain_background(QColor colour, int width = 200, int height = 150)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The subject covers x 50 to 149 and y 40 to 109. Two openings in it are told apart: a spot of 4 x
// 4 pixels, near the background in colour, must be filled, while a hole of 30 x 20 in the exact
// background colour must stay open.
TEST(StandinMask, KeepsTheLargestObjectWithItsSmallHolesFilled)
{
    const QColor background(240, 240, 235);
    QImage image = plain_background(background);
    QPainter painter(&image);
    // Without a pen drawRect fills exactly the width and height given; an outline would widen the
    // shapes and shift the expected box.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 60, 160));
    painter.drawRect(50, 40, 100, 70);           // the subject...
    painter.setBrush(QColor(230, 228, 225));
    painter.drawRect(60, 90, 4, 4);              // ...with a small light spot
    painter.setBrush(background);
    painter.drawRect(80, 60, 30, 20);            // ...and a hole through it
    painter.setBrush(QColor(20, 60, 160));
    painter.drawRect(5, 5, 8, 8);                // a speck elsewhere
    // The painter must let go of the image before it is read.
    painter.end();

    const auto subject = ml_standin::find_subject(image);
    // The format is asserted before any pixel is read, as value_at relies on it.
    ASSERT_EQ(subject.mask.size(), image.size());
    ASSERT_EQ(subject.mask.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(subject.subject_box, QRect(50, 40, 100, 70));
    EXPECT_EQ(value_at(subject.mask, 62, 92), 255);   // the spot is filled
    EXPECT_EQ(value_at(subject.mask, 95, 70), 0);     // the background shows through the hole
    EXPECT_EQ(value_at(subject.mask, 60, 50), 255);
    EXPECT_EQ(value_at(subject.mask, 8, 8), 0);       // the speck is dropped
    EXPECT_EQ(value_at(subject.mask, 190, 140), 0);
    // The edge is soft: values between the two sides of it.
    const int edge = value_at(subject.mask, 50, 75);
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
}

// A subject that holds a large share of the border, on a smooth, gently
// graded backdrop: made with its true mask, white for the subject.
struct photo_with_truth
{
    const char* name;
    QImage photo;
    QImage truth;
};

// The backdrop: light grey, darker by drop towards the bottom, with a little noise.
QImage graded_backdrop(int width, int height, int drop, std::mt19937& random)
{
    // The distribution is made anew for each picture, but the generator is the caller's and moves
    // on, so what the caller draws next depends on the backdrop's size.
    std::normal_distribution<double> noise(0, 2);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // With a drop of 50 and a height of 300 the grey goes from 215 in the top row to about
            // 165 in the bottom one, before noise.
            const int grey = std::clamp(int(std::lround(215 - double(drop) * y / height + noise(random))), 0, 255);
            image.setPixel(x, y, qRgb(grey, grey, grey + 4));
        }
    return image;
}

// A plate in the top right corner, cut by the top and right edges: a textured
// terracotta disc with a darker rim.
photo_with_truth corner_plate()
{
    const int width = 400, height = 300;
    std::mt19937 random(7);
    std::normal_distribution<double> texture(0, 14);
    // The backdrop takes its noise from the generator before the plate takes its texture; swapping
    // the two changes the picture.
    photo_with_truth made{"plate in the corner", graded_backdrop(width, height, 50, random),
                          QImage(width, height, QImage::Format_Grayscale8)};
    made.truth.fill(0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Distance from the top right corner, scaled so that 1 is the plate's edge: 250 pixels
            // to the left, 260 down. At y = 0 the plate starts at x = 150, where r is exactly 1.
            const double r = std::hypot((x - 400.0) / 250.0, y / 260.0);
            if (r > 1)
                continue;
            // The rim is the outer 15 %, about 37 pixels along the top edge. A base of 210 gives
            // the colour (210, 105, 70), the rim's 150 gives (150, 75, 50).
            const int base = r > 0.85 ? 150 : 210;
            // One offset for all three channels, so the texture changes the brightness far more
            // than the hue.
            const int t = int(texture(random));
            made.photo.setPixel(x, y, qRgb(std::clamp(base + t, 0, 255), std::clamp(base / 2 + t, 0, 255),
                                           std::clamp(base / 3 + t, 0, 255)));
            made.truth.scanLine(y)[x] = 255;
        }
    return made;
}

// A keyboard filling the lower half from edge to edge: dark case, lighter
// key tops in a grid.
photo_with_truth bottom_keyboard()
{
    const int width = 400, height = 300, top = 160;
    std::mt19937 random(11);
    std::normal_distribution<double> texture(0, 6);
    photo_with_truth made{"keyboard across the bottom", graded_backdrop(width, height, 30, random),
                          QImage(width, height, QImage::Format_Grayscale8)};
    made.truth.fill(0);
    for (int y = top; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Key tops of 24 x 21 pixels, with gaps of 4 columns and 5 rows between them. The gaps
            // belong to the subject as well: the truth is set for both.
            const bool key = (x % 28) >= 4 && ((y - top) % 26) >= 5;
            const int grey = std::clamp((key ? 95 : 35) + int(texture(random)), 0, 255);
            made.photo.setPixel(x, y, qRgb(grey, grey, grey + 3));
            made.truth.scanLine(y)[x] = 255;
        }
    return made;
}

// Intersection over union of mask (at least half on) and truth.
double intersection_over_union(const QImage& mask, const QImage& truth)
{
    // A mask that misses 500 of 10,000 true pixels and adds 500 wrong ones scores 9,500 / 10,500,
    // about 0.905, so the limit of 0.9 used by the tests leaves room for soft edges but not for a
    // lost part.
    long both = 0, either = 0;
    for (int y = 0; y < truth.height(); ++y)
        for (int x = 0; x < truth.width(); ++x)
        {
            const bool found = value_at(mask, x, y) >= 128, made = value_at(truth, x, y) >= 128;
            both += found && made;
            either += found || made;
        }
    // Two empty masks agree fully; this also avoids dividing by zero.
    return either == 0 ? 1.0 : double(both) / double(either);
}

// The part of the image's outermost pixels that the subject holds. A corner pixel meets two of the
// conditions but is counted once, so a 400 x 300 image has 1,396 border pixels. The image must not
// be empty.
double border_share(const QImage& truth)
{
    long on = 0, all = 0;
    for (int y = 0; y < truth.height(); ++y)
        for (int x = 0; x < truth.width(); ++x)
            if (x == 0 || y == 0 || x == truth.width() - 1 || y == truth.height() - 1)
            {
                ++all;
                on += value_at(truth, x, y) >= 128;
            }
    return double(on) / double(all);
}

// The plate holds 509 of the 1,396 border pixels, about 0.36, and the keyboard 678, about 0.49.
// The two asserts keep the drawings in that range: a large share, yet less than the backdrop's. A
// failed assert ends the whole test, so the second picture is then not tried.
TEST(StandinMask, SubjectHoldingMuchOfTheBorderIsNotTakenForTheBackdrop)
{
    for (const photo_with_truth& made : {corner_plate(), bottom_keyboard()})
    {
        SCOPED_TRACE(made.name);
        const double share = border_share(made.truth);
        ASSERT_GE(share, 0.3);
        ASSERT_LE(share, 0.5);
        const auto subject = ml_standin::find_subject(made.photo);
        EXPECT_GE(intersection_over_union(subject.mask, made.truth), 0.9);
    }
}

// A desk from above: a black keyboard across the lower half that touches the
// left, right and bottom edges and so holds most of the border, a red mug
// standing on its top edge and two pens lying across it, on a plain light
// backdrop.
photo_with_truth keyboard_mug_and_pens()
{
    const int width = 400, height = 300, top = 135;
    std::mt19937 random(23);
    std::normal_distribution<double> noise(0, 2);
    std::normal_distribution<double> texture(0, 5);
    photo_with_truth made{"keyboard, mug and pens", QImage(width, height, QImage::Format_RGB32),
                          QImage(width, height, QImage::Format_Grayscale8)};
    made.truth.fill(0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int light = std::clamp(int(std::lround(228 + noise(random))), 0, 255);
            made.photo.setPixel(x, y, qRgb(light, light - 2, light - 5));
        }
    // Paints a pixel and marks it as subject in one step, so photo and truth can't drift apart.
    // Later shapes paint over earlier ones while the truth stays 255. It checks no bounds; the
    // callers must stay inside the image.
    const auto put = [&](int x, int y, int r, int g, int b) {
        const int t = int(texture(random));
        made.photo.setPixel(x, y, qRgb(std::clamp(r + t, 0, 255), std::clamp(g + t, 0, 255), std::clamp(b + t, 0, 255)));
        made.truth.scanLine(y)[x] = 255;
    };
    for (int y = top; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The last 6 rows hold no key tops, which leaves a dark strip along the bottom edge.
            const bool key = (x % 26) >= 3 && ((y - top) % 24) >= 4 && y < height - 6;
            const int grey = key ? 58 : 28;
            put(x, y, grey, grey, grey + 2);
        }
    // The mug: a body from above the keyboard down onto it, and its handle.
    for (int y = 50; y < top + 20; ++y)
        for (int x = 150; x < 225; ++x)
            put(x, y, 170, 35, 40);
    // The right half of a ring around (225, 95), with radii 14 to 25. The backdrop seen through
    // the handle is not painted, so the truth counts it as background.
    for (int y = 70; y < 120; ++y)
        for (int x = 225; x < 250; ++x)
            if (std::hypot(x - 225.0, y - 95.0) <= 25 && std::hypot(x - 225.0, y - 95.0) >= 14)
                put(x, y, 150, 30, 35);
    // Two pens lying from the backdrop onto the keyboard.
    for (int pen = 0; pen < 2; ++pen)
        for (int step = 0; step <= 120; ++step)
        {
            // Two pixels down for each one across: the first pen runs from (280, 60) to (320,
            // 140), the second from (320, 75) to (360, 155). Both end below row 135, on the
            // keyboard, so they join it in one connected subject.
            const int cx = 280 + pen * 40 + step / 3, cy = 60 + pen * 15 + step * 2 / 3;
            // A disc of radius 3 stamped at every step; the stamps overlap, so the stroke has no
            // gaps.
            for (int dx = -3; dx <= 3; ++dx)
                for (int dy = -3; dy <= 3; ++dy)
                    if (dx * dx + dy * dy <= 9 && cy + dy < height)
                        put(cx + dx, cy + dy, pen == 0 ? 20 : 30, pen == 0 ? 40 : 90, pen == 0 ? 150 : 60);
        }
    return made;
}

// The keyboard alone holds 400 pixels of the bottom row and 164 more on either side: 728 of 1,396,
// about 0.52. A finder that takes whatever holds most of the border for the backdrop would fail
// here.
TEST(StandinMask, SubjectReachingThreeEdgesAndMostOfTheBorderIsNotTakenForTheBackdrop)
{
    const photo_with_truth made = keyboard_mug_and_pens();
    ASSERT_GT(border_share(made.truth), 0.5) << "the subject holds most of the border";
    const auto subject = ml_standin::find_subject(made.photo);
    EXPECT_GE(intersection_over_union(subject.mask, made.truth), 0.9);
}

// Sweets scattered on a plain, slightly noisy backdrop, none touching
// another, of several sizes and colours, and a few crumbs.
TEST(StandinMask, EveryObjectOnAPlainBackdropIsKeptButNotTheCrumbs)
{
    const int width = 400, height = 300;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 2);
    photo_with_truth made{"sweets", QImage(width, height, QImage::Format_RGB32),
                          QImage(width, height, QImage::Format_Grayscale8)};
    made.truth.fill(0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int light = std::clamp(int(std::lround(235 + noise(random))), 0, 255);
            made.photo.setPixel(x, y, qRgb(light, light - 3, light - 6));
        }
    struct sweet
    {
        int x, y, radius;
        QRgb colour;
    };
    const sweet sweets[] = {
        {60, 60, 22, qRgb(200, 30, 40)},  {150, 70, 14, qRgb(40, 150, 60)},  {250, 55, 18, qRgb(230, 180, 20)},
        {340, 80, 25, qRgb(90, 40, 160)}, {80, 170, 12, qRgb(240, 120, 20)}, {180, 160, 20, qRgb(30, 90, 200)},
        {290, 170, 16, qRgb(120, 60, 30)}, {60, 250, 18, qRgb(210, 40, 150)}, {170, 250, 10, qRgb(20, 20, 20)},
        {320, 250, 22, qRgb(60, 170, 170)},
    };
    // Visits the square around the centre and keeps what lies within the radius; all the sweets
    // lie wholly inside the image, so no bounds are checked.
    for (const sweet& s : sweets)
        for (int y = s.y - s.radius; y <= s.y + s.radius; ++y)
            for (int x = s.x - s.radius; x <= s.x + s.radius; ++x)
                if (std::hypot(x - s.x, y - s.y) <= s.radius)
                {
                    made.photo.setPixel(x, y, s.colour);
                    made.truth.scanLine(y)[x] = 255;
                }
    // Painted into the photo but not into the truth, so a crumb that is kept counts against the
    // mask. A crumb is 4 pixels, the smallest sweet about 314.
    const QPoint crumbs[] = {{120, 120}, {240, 110}, {380, 200}};
    for (const QPoint& crumb : crumbs)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                made.photo.setPixel(crumb.x() + x, crumb.y() + y, qRgb(90, 60, 40));

    const auto subject = ml_standin::find_subject(made.photo);
    // The overlap alone would not notice a lost sweet: the smallest is about 3 % of the whole
    // subject area, which still leaves a score above 0.9. Hence the look at each centre.
    for (const sweet& s : sweets)
        EXPECT_EQ(value_at(subject.mask, s.x, s.y), 255) << "the sweet at " << s.x << ", " << s.y;
    for (const QPoint& crumb : crumbs)
        EXPECT_EQ(value_at(subject.mask, crumb.x(), crumb.y()), 0) << "the crumb at " << crumb.x() << ", " << crumb.y();
    EXPECT_GE(intersection_over_union(subject.mask, made.truth), 0.9);
}

// A uniform image gives a null box and an empty mask; a null image gives a null mask instead of an
// error.
TEST(StandinMask, PlainImageHasNoSubject)
{
    const auto subject = ml_standin::find_subject(plain_background(Qt::white));
    EXPECT_TRUE(subject.subject_box.isNull());
    EXPECT_EQ(value_at(subject.mask, 100, 75), 0);
    EXPECT_TRUE(ml_standin::find_subject(QImage()).mask.isNull());
}

// The box is given by its corners, both included, so its bottom row is y = 100. Only the box is
// set, not the mask. The shadow must be strong at the base, weaker 15 rows below it and absent at
// the box's top.
TEST(StandinMask, ShadowLiesUnderTheSubjectsBase)
{
    ml_standin::subject_mask subject;
    subject.subject_box = QRect(QPoint(60, 20), QPoint(140, 100));
    const QImage shadow = ml_standin::shadow_below(subject, QSize(200, 150));
    EXPECT_GT(value_at(shadow, 100, 100), 200);
    EXPECT_GT(value_at(shadow, 100, 100), value_at(shadow, 100, 115));
    EXPECT_EQ(value_at(shadow, 100, 20), 0);
    EXPECT_EQ(value_at(shadow, 5, 5), 0);
}

// A repeated --port adds up in the order given and replaces the default list: two networks here,
// five without the option. Port 0 is accepted. The first argument is the program's name, not an
// option.
TEST(StandinOptions, ReadsPortsAndFaultMode)
{
    const auto options = ml_standin::parse_options(
        {"standin", "--port", "CarSegNet=0", "--port", "TavioNet=9000", "--fault", "split-writes", "--size", "64"});
    ASSERT_EQ(options.networks.size(), 2);
    EXPECT_EQ(options.networks.at(0).name, "CarSegNet");
    EXPECT_EQ(options.networks.at(0).port, 0);
    EXPECT_EQ(options.networks.at(1).port, 9000);
    EXPECT_EQ(options.fault, ml_standin::fault_mode::split_writes);
    EXPECT_EQ(options.size, 64);
    EXPECT_TRUE(options.host.isLoopback());

    const auto defaults = ml_standin::parse_options({"standin"});
    EXPECT_EQ(defaults.networks.size(), 5);
    EXPECT_EQ(defaults.networks.at(0).port, 8100);
    EXPECT_EQ(defaults.fault, ml_standin::fault_mode::none);
}

// In turn: an unknown network, a port above 65535, an unknown fault mode, an option without its
// value, a host that is no IP address and an unknown option. An exception of another type fails
// the test too.
TEST(StandinOptions, RefusesBadArguments)
{
    const QList<QStringList> bad{
        {"standin", "--port", "NoSuchNet=1"}, {"standin", "--port", "CarSegNet=70000"},
        {"standin", "--fault", "sometimes"},  {"standin", "--size"},
        {"standin", "--host", "not-an-ip"},   {"standin", "--verbose"},
    };
    for (const QStringList& arguments : bad)
        EXPECT_THROW(ml_standin::parse_options(arguments), std::runtime_error) << arguments.join(' ').toStdString();
}
}  // namespace
