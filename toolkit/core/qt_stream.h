// Writes a QString into a standard stream as UTF-8.
#pragma once

#include <ostream>

#include <QString>

std::ostream& operator<<(std::ostream& stream, const QString& text);
