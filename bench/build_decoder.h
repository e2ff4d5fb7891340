// The benchmarks run from their own folder, not beside the decoder: they
// decode with the one this build made.
#pragma once

#include <QString>

#include "toolkit/image/decoder_client.h"

namespace bench
{
inline void use_build_decoder()
{
    zev::decoder::set_program(QStringLiteral(VELTRIM_BENCH_DECODER));
}
}  // namespace bench
