// The program loads FreeImage itself, behind trampolines: calls through them
// reach the library with every argument as the caller gave it, also the
// calls that arrive before the library is loaded and wait for it.
#include "toolkit/image/freeimage_library.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <FreeImage.h>

#include "tests/image/image_files_fixture.h"
#include "tests/support/mapped_libraries.h"
#include "toolkit/image/image_freeimage.h"

namespace
{
bool freeimage_mapped()
{
    for (const QString& name : libraries_mapped(::getpid()))
        if (name.startsWith(QStringLiteral("libfreeimage")))
            return true;
    return false;
}

// A 32-bit bitmap, top row first in memory, whose pixel (x, y) is
// blue x, green y, red x + y, alpha 255.
std::vector<uint8_t> raw_pixels(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* pixel = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            pixel[FI_RGBA_BLUE] = static_cast<uint8_t>(x);
            pixel[FI_RGBA_GREEN] = static_cast<uint8_t>(y);
            pixel[FI_RGBA_RED] = static_cast<uint8_t>(x + y);
            pixel[FI_RGBA_ALPHA] = 255;
        }
    return pixels;
}

FIBITMAP* bitmap_of(std::vector<uint8_t>& pixels, int width, int height)
{
    return FreeImage_ConvertFromRawBitsEx(TRUE, pixels.data(), FIT_BITMAP, width, height, width * 4, 32,
                                          FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE);
}

// Pixel (x, y) counted from the top row, as blue, green, red.
std::vector<int> bgr_at(FIBITMAP* bitmap, int x, int y)
{
    const BYTE* pixel = FreeImage_GetScanLine(bitmap, static_cast<int>(FreeImage_GetHeight(bitmap)) - 1 - y) + x * 4;
    return {pixel[FI_RGBA_BLUE], pixel[FI_RGBA_GREEN], pixel[FI_RGBA_RED]};
}

class FreeImageLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zev::image_freeimage::initialise_libraries();
        zev::freeimage_library::load();
    }
};

// Each first call goes through the load: arguments in registers and on the
// stack, integers and floating point, come out as they went in.
TEST_F(FreeImageLibrary, FirstCallsCarryTheirArgumentsThroughTheLoad)
{
    const int width = 7;
    const int height = 5;
    std::vector<uint8_t> pixels = raw_pixels(width, height);

    // Eleven arguments: five of them on the stack.
    zev::freeimage_library::forget_load_for_tests();
    FIBITMAP* bitmap = bitmap_of(pixels, width, height);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(zev::freeimage_library::loaded());
    EXPECT_EQ(FreeImage_GetWidth(bitmap), static_cast<unsigned>(width));
    EXPECT_EQ(FreeImage_GetHeight(bitmap), static_cast<unsigned>(height));
    EXPECT_EQ(FreeImage_GetBPP(bitmap), 32u);
    EXPECT_EQ(bgr_at(bitmap, 0, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(bgr_at(bitmap, 6, 4), (std::vector<int>{6, 4, 10}));

    // A double in xmm0: a quarter turn to the left.
    zev::freeimage_library::forget_load_for_tests();
    FIBITMAP* turned = FreeImage_Rotate(bitmap, 90.0, nullptr);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(turned), static_cast<unsigned>(height));
    EXPECT_EQ(FreeImage_GetHeight(turned), static_cast<unsigned>(width));
    // The top right corner comes to the top left.
    EXPECT_EQ(bgr_at(turned, 0, 0), bgr_at(bitmap, width - 1, 0));
    EXPECT_EQ(bgr_at(turned, height - 1, width - 1), bgr_at(bitmap, 0, height - 1));

    // Nine integers: the rectangle (2, 1)-(6, 4) scaled to 8 x 6.
    zev::freeimage_library::forget_load_for_tests();
    FIBITMAP* cut = FreeImage_RescaleRect(bitmap, 8, 6, 2, 1, 6, 4, FILTER_BOX, 0);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(cut), 8u);
    EXPECT_EQ(FreeImage_GetHeight(cut), 6u);
    EXPECT_EQ(bgr_at(cut, 0, 0), bgr_at(bitmap, 2, 1));

    FreeImage_Unload(cut);
    FreeImage_Unload(turned);
    FreeImage_Unload(bitmap);
}

// A variadic function's first call goes through the load as well, its
// arguments past the sixth on the stack. In a process of its own, since it
// replaces the program's message handler.
TEST_F(FreeImageLibrary, FirstVariadicCallCarriesItsArgumentsThroughTheLoad)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::string message;
            FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT format, const char* text) {
                message = std::to_string(static_cast<int>(format)) + ": " + text;
            });
            zev::freeimage_library::forget_load_for_tests();
            FreeImage_OutputMessageProc(FIF_PNG, "%d %s %d %s %d %d %d %x", 1, "two", 3, "four", 5, 6, 7, 255u);
            const std::string expected = std::to_string(static_cast<int>(FIF_PNG)) +
                                         ": 1 two 3 four 5 6 7 FF";
            std::fprintf(stderr, "%s\n", message.c_str());
            std::exit(message == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "1 two 3 four 5 6 7 FF");
}

// Calls from several threads at once before the library is loaded: one load,
// each call answered with its own arguments.
TEST_F(FreeImageLibrary, CallsFromManyThreadsBeforeTheLoadAllGetThrough)
{
    for (int round = 0; round < 20; ++round)
    {
        zev::freeimage_library::forget_load_for_tests();
        std::promise<void> go;
        const std::shared_future<void> start = go.get_future().share();
        std::vector<std::future<std::pair<unsigned, unsigned>>> sizes;
        for (int thread = 0; thread < 8; ++thread)
            sizes.push_back(std::async(std::launch::async, [start, thread] {
                start.wait();
                FIBITMAP* bitmap = FreeImage_Allocate(3 + thread, 20 - thread, 8);
                const std::pair<unsigned, unsigned> size{FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap)};
                FreeImage_Unload(bitmap);
                return size;
            }));
        go.set_value();
        for (int thread = 0; thread < 8; ++thread)
        {
            const std::pair<unsigned, unsigned> size = sizes[thread].get();
            EXPECT_EQ(size.first, 3u + thread) << "round " << round << ", thread " << thread;
            EXPECT_EQ(size.second, 20u - thread) << "round " << round << ", thread " << thread;
        }
        EXPECT_TRUE(zev::freeimage_library::loaded());
    }
}

// A PNG written by libpng, loaded, converted and saved by FreeImage through
// the trampolines, read back by libpng.
TEST_F(FreeImageLibrary, LoadConvertSaveRoundTrip)
{
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source.png"));
    const QString saved = folder.filePath(QStringLiteral("saved.png"));
    const int width = 9;
    const int height = 4;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; ++i)
    {
        rgb.push_back(static_cast<uint8_t>(i * 7));
        rgb.push_back(static_cast<uint8_t>(255 - i));
        rgb.push_back(static_cast<uint8_t>(i * 3 + 1));
    }
    image_test::write_png(source, width, height, 3, 8, rgb);

    std::vector<uint8_t> bytes = image_test::read_file(source);
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    ASSERT_EQ(FreeImage_GetFileTypeFromMemory(memory, 0), FIF_PNG);
    FIBITMAP* loaded = FreeImage_LoadFromMemory(FIF_PNG, memory, 0);
    FreeImage_CloseMemory(memory);
    ASSERT_NE(loaded, nullptr);
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(loaded);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(FreeImage_GetBPP(converted), 32u);
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, converted, saved.toUtf8().constData(), 0));
    FreeImage_Unload(converted);
    FreeImage_Unload(loaded);

    const image_test::decoded_file back = image_test::read_png(saved);
    ASSERT_EQ(back.width, width);
    ASSERT_EQ(back.height, height);
    ASSERT_EQ(back.bits_per_sample, 8);
    ASSERT_TRUE(back.channels == 3 || back.channels == 4) << back.channels;
    std::vector<uint8_t> back_rgb;
    for (std::size_t i = 0; i < back.pixels.size(); i += back.channels)
        back_rgb.insert(back_rgb.end(), back.pixels.begin() + i, back.pixels.begin() + i + 3);
    EXPECT_EQ(back_rgb, rgb);
}

// A process maps libfreeimage only once something asks for it. In a process
// of its own that has made no FreeImage call.
TEST(FreeImageLibraryLoad, NothingIsMappedBeforeTheFirstCall)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (zev::freeimage_library::loaded() || freeimage_mapped())
            {
                std::fprintf(stderr, "mapped before the first call\n");
                std::exit(1);
            }
            FIBITMAP* bitmap = FreeImage_Allocate(2, 2, 24);
            const bool made = bitmap != nullptr && FreeImage_GetWidth(bitmap) == 2;
            FreeImage_Unload(bitmap);
            if (!made || !zev::freeimage_library::loaded() || !freeimage_mapped())
            {
                std::fprintf(stderr, "not loaded by the first call\n");
                std::exit(1);
            }
            std::fprintf(stderr, "loaded by the first call\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "loaded by the first call");
}

// start_loading() loads on a thread of its own, without any call waiting;
// a call meanwhile waits for it.
TEST(FreeImageLibraryLoad, StartLoadingLoadsBesideTheCaller)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            zev::freeimage_library::start_loading();
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!zev::freeimage_library::loaded() && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const bool loaded_alone = zev::freeimage_library::loaded() && freeimage_mapped();
            FIBITMAP* bitmap = FreeImage_Allocate(5, 3, 8);
            const bool made = bitmap != nullptr && FreeImage_GetHeight(bitmap) == 3;
            FreeImage_Unload(bitmap);
            std::fprintf(stderr, loaded_alone && made ? "library loaded\n" : "library not loaded\n");
            std::exit(loaded_alone && made ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "library loaded");
}

// A library that cannot be loaded, or that lacks a function, ends the
// program with a message naming it, not with a crash in a trampoline.
TEST(FreeImageLibraryLoad, AMissingLibraryOrFunctionEndsWithAClearMessage)
{
    struct case_row
    {
        const char* file_name;
        const char* message;
    };
    const case_row cases[] = {
        {"libveltrim-no-such-library.so.3", "ERROR: Cannot load the image library libveltrim-no-such-library.so.3: "},
        {"libz.so.1", "ERROR: The image library has no function FreeImage_"},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const case_row& row : cases)
    {
        EXPECT_EXIT(
            {
                zev::freeimage_library::use_file_name_for_tests(row.file_name);
                zev::freeimage_library::forget_load_for_tests();
                FreeImage_Allocate(2, 2, 8);
                std::fprintf(stderr, "the call returned\n");
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), row.message)
            << row.file_name;
    }
}
}  // namespace
