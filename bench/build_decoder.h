// The benchmarks run from their own folder, not beside the decoder: they
// decode with the one this build made, and make their file calls through its
// helper process.
#pragma once

#include <QString>

#include "toolkit/core/aside_child.h"
#include "toolkit/image/decoder_client.h"

namespace bench
{
inline void use_build_decoder()
{
    zev::decoder::set_program(QStringLiteral(VELTRIM_BENCH_DECODER));
    zev::set_aside_program(QByteArrayLiteral(VELTRIM_BENCH_ASIDE));
}
}  // namespace bench
