#include <QApplication>

#include <gtest/gtest.h>

#include "toolkit/image/decoder_client.h"

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef VELTRIM_TEST_DECODER
    // The tests run from their own folders, not beside the decoder: they
    // decode with the one this build made, and so do the programs they start.
    if (qEnvironmentVariableIsEmpty("VELTRIM_DECODER"))
        qputenv("VELTRIM_DECODER", VELTRIM_TEST_DECODER);
    zev::decoder::set_program(qEnvironmentVariable("VELTRIM_DECODER"));
#endif
#ifdef VELTRIM_TEST_ASIDE
    // Their file calls are made by this build's helper process, and so are
    // those of the programs they start.
    if (qEnvironmentVariableIsEmpty("VELTRIM_ASIDE"))
        qputenv("VELTRIM_ASIDE", VELTRIM_TEST_ASIDE);
#endif
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
