// Colour profiles made with Little CMS for the views' tests, and screens
// that the window's screen-profile trackers read instead of the platform's.
#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

#include <lcms2.h>

#include "toolkit/files/monitor_profile_source.h"

namespace views_test
{
// A wide-gamut RGB profile (primaries of a common wide working space) with
// the description given; the caller closes it.
cmsHPROFILE wide_gamut_profile(const char* description = "Wide test screen");
// The bytes of a profile as a screen would hold them.
QByteArray profile_bytes(cmsHPROFILE profile);
QByteArray srgb_bytes();
QByteArray wide_gamut_bytes(const char* description = "Wide test screen");
// The wide-gamut profile with a device-to-PCS table of `elements`
// multi-process elements that all share one matrix's bytes, as a hostile
// screen might hold (262,000 of them take about 2 MiB).
QByteArray many_element_bytes(quint32 elements, const char* description = "Many-element screen");

// One screen as the tests set it: its number and its profile bytes (empty:
// no profile). Shared by the window and the test.
struct screen_state
{
    int number = 0;
    QByteArray profile;
};

class screen_double : public zev::monitor_profile_source
{
public:
    explicit screen_double(std::shared_ptr<screen_state> state) : state_(std::move(state)) {}
    int screen_number(QWidget*) override { return state_->number; }
    QByteArray profile_bytes(QWidget*) override { return state_->profile; }

private:
    std::shared_ptr<screen_state> state_;
};

// The result of one pixel through a transform of 8-bit BGRA.
uint32_t transformed(cmsHTRANSFORM transform, uint32_t pixel);
}  // namespace views_test
