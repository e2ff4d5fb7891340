// Who set the rotation an application of the dial carries out.
#pragma once

namespace vel
{
// The user's turn is an edit; the angle a side file was read back with is
// that file's own, which its planes already stand at, and no edit.
enum class rotation_turn
{
    user,
    side_file,
};
}  // namespace vel
