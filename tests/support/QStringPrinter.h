#pragma once

#include <QString>

#include <ostream>

// Readable texts in GoogleTest's failure messages (found by argument lookup, hence global).
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
