// Files that look as if left long ago: their modification time set back,
// for code that treats what stayed unchanged long enough differently.
#pragma once

#include <QString>

namespace test_support
{
// Sets the file's modification (and access) time two days back; false when
// that could not be done.
bool make_old(const QString& path);
}  // namespace test_support
