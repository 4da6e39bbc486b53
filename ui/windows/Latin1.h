// Text between the INI files (bytes, read as Latin-1 like the platform's reader) and Qt.
#pragma once

#include <QString>

#include <string>

namespace brevlon {

inline QString Latin1(const std::string& s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

inline std::string Latin1(const QString& s) {
    return s.toLatin1().toStdString();
}

} // namespace brevlon
