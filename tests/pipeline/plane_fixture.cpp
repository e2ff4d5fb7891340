/*
 * Turns text into one-byte mask planes and back, makes flat planes and seeded noise, and words the
 * first mismatch between two planes. Single pixels go through one pair of accessors that add no
 * bounds check of their own, so callers must stay inside the plane. Nothing is kept between calls.
 */
#include "tests/pipeline/plane_fixture.h"

#include <random>
#include <sstream>

namespace plane_test
{
namespace
{
unsigned char key(char c)
{
    if (c == '#')
        return 255;
    if (c == '.')
        return 0;
    if (c >= '0' && c <= '9')
        return static_cast<unsigned char>((c - '0') * 28);
    return 127;
}
}  // namespace

plane from_text(const std::vector<std::string>& rows)
{
    const int height = static_cast<int>(rows.size());
    // The first row sets the width, so later rows must be at least as long; no rows give a 0 x 0
    // plane.
    const int width = height > 0 ? static_cast<int>(rows[0].size()) : 0;
    plane image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            set(image, x, y, key(rows[y][x]));
    return image;
}

std::vector<std::string> to_text(const plane& image)
{
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y)
    {
        std::string row;
        for (int x = 0; x < image.width(); ++x)
        {
            const unsigned char v = at(image, x, y);
            // Digits do not survive a round trip: '5' is stored as 140 and comes back as '?', '0'
            // comes back as '.'.
            row += v == 255 ? '#' : v == 0 ? '.' : v == 127 ? '-' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

plane filled(int width, int height, unsigned char value)
{
    plane image(width, height);
    image.fill(zev::pixel_w{{value}});
    return image;
}

plane random_plane(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    plane image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned r = random();
            // The low three bits pick the kind and bits 8 to 15 give the byte, so the choice does
            // not skew the random values.
            const unsigned choice = r % 8;
            set(image, x, y, choice == 0 ? 0 : choice == 1 ? 255 : choice == 2 ? 127 : static_cast<unsigned char>(r >> 8));
        }
    return image;
}

unsigned char at(const plane& image, int x, int y)
{
    return image.impl.row(y)[x][0];
}

void set(plane& image, int x, int y, unsigned char value)
{
    image.impl.row(y)[x][0] = value;
}

std::string difference(const plane& expected, const plane& actual)
{
    // The pixel loop takes its limits from expected and would run past a smaller actual.
    if (expected.size() != actual.size())
    {
        std::ostringstream text;
        text << "size " << actual.width() << "x" << actual.height() << ", expected " << expected.width() << "x"
             << expected.height();
        return text.str();
    }
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (at(expected, x, y) != at(actual, x, y))
            {
                std::ostringstream text;
                // Without int the bytes would print as characters.
                text << "(" << x << ", " << y << "): " << int(at(actual, x, y)) << ", expected "
                     << int(at(expected, x, y));
                return text.str();
            }
    return {};
}
}  // namespace plane_test
