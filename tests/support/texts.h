#pragma once

#include <QString>

namespace testenv {

// A text whose no-break spaces are written here as "_".
inline QString nbsp(const char* text)
{
    return QString::fromUtf8(text).replace(u'_', QChar::Nbsp);
}

} // namespace testenv
