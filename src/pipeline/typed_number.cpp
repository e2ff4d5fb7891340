/*
 * Reads the text once, at construction, so number() and whole() just return stored results.
 */
#include "src/pipeline/typed_number.h"

#include "toolkit/core/number_text.h"

vel::typed_number::typed_number(const QString& text)
    : typed(text), read(zev::read_field_number(text)), read_whole(zev::read_field_whole_number(text))
{
}

// Goes through the text, so 480 equals a typed "480".
vel::typed_number::typed_number(int whole) : typed_number(QString::number(whole))
{
}
