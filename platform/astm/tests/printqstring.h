#pragma once
// GoogleTest shows QStrings as text in failure messages instead of as arrays of 16-bit objects.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
