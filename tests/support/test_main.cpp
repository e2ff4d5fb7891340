#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef VELTRIM_TEST_DECODER
    // The tests run from their own folders, not beside the decoder.
    if (qEnvironmentVariableIsEmpty("VELTRIM_DECODER"))
        qputenv("VELTRIM_DECODER", VELTRIM_TEST_DECODER);
#endif
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
