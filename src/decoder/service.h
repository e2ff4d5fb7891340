// The decoder process's side of the exchange (decoder_wire.h): it answers
// requests one after the other on its socket until the program closes it.
// Every picture is decoded here by the same code the program used to run
// itself (image_freeimage::load_in_process, read_qimage_in_process), so a
// decoder that crashes, loops or runs out of its memory ends this process
// alone.
#pragma once

namespace zev::decoder
{
// Serves the socket until it closes; the process's exit code.
int serve(int socket);
}  // namespace zev::decoder
