#include <stdexcept>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "tools/ml_standin/mask_method.h"
#include "tools/ml_standin/standin_options.h"

namespace
{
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

TEST(StandinMask, KeepsTheLargestObjectWithItsSmallHolesFilled)
{
    const QColor background(240, 240, 235);
    QImage image = plain_background(background);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 60, 160));
    painter.drawRect(50, 40, 100, 70);           // the subject...
    painter.setBrush(QColor(230, 228, 225));
    painter.drawRect(60, 90, 4, 4);              // ...with a small light spot
    painter.setBrush(background);
    painter.drawRect(80, 60, 30, 20);            // ...and a hole through it
    painter.setBrush(QColor(20, 60, 160));
    painter.drawRect(5, 5, 8, 8);                // a speck elsewhere
    painter.end();

    const auto subject = ml_standin::find_subject(image);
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

TEST(StandinMask, PlainImageHasNoSubject)
{
    const auto subject = ml_standin::find_subject(plain_background(Qt::white));
    EXPECT_TRUE(subject.subject_box.isNull());
    EXPECT_EQ(value_at(subject.mask, 100, 75), 0);
    EXPECT_TRUE(ml_standin::find_subject(QImage()).mask.isNull());
}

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
