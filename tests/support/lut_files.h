// Lookup-table files made by tests.
#pragma once

#include <QByteArray>

namespace test_support
{
// A ".cube" of edge 2 that turns every colour into its inverse.
inline QByteArray inverting_cube()
{
    QByteArray text = "LUT_3D_SIZE 2\n";
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                text += QByteArray::number(1 - r) + ' ' + QByteArray::number(1 - g) + ' ' + QByteArray::number(1 - b) +
                        '\n';
    return text;
}
}  // namespace test_support
