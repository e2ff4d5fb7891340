// The first step after a photo is opened should cost what a later one does:
// the buffers it makes for its photo while the one it leaves still holds its
// own (the decoder's memory for the pixels, the new brush and stain planes)
// are readied a second after the photo opened (vel::after_photo_opened),
// where later steps find those of the photo before them kept.
#pragma once

#include <cstddef>

namespace vel::next_step
{
// Once the window has been idle after a photo of width x height, whose
// decoded pixels take photo_bytes, was opened (after_photo_opened): on a pool
// thread, the decoder's memory for the next photo's pixels is readied
// (zev::decoder::ready_destination) and, while the decoder writes its
// pages, two planes of the photo's size taken from the block pool, their
// pages brought in and given back (zev::block_pool::ready); before them, the
// children for file calls and file reads a step asks at once are started
// and kept (zev::keep_path_children_ready, zev::keep_aside_children_ready),
// and the encodings of planes asked ahead are waited for until their planes
// are let go (zev::wait_for_uniform_encodings_ahead, ended by a drop).
// Nothing when the pool keeps a memory file for such a photo's pixels
// already (a step was taken since). Never
// on the GUI thread's time.
void ready_after_open(std::size_t photo_bytes, int width, int height);

// A step or a load begins: a readying scheduled is dropped; one under way
// stops writing planes or reading the photo's memory at its next slice and
// gives back what it took, but a decoder already asked for the photo's
// memory keeps it until it has answered (waited for up to ten seconds once
// the planes are readied): the step's decode waits for that answer and then
// takes that decoder and that memory.
void drop();

// Whether a readying runs on a pool thread now; readyings begun so far.
bool under_way();
int begun_count();
}  // namespace vel::next_step
