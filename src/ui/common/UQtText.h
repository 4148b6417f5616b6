// Text between the engine (UTF-8 std::string) and Qt (QString), in one place
// for every desktop file.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace qm::ui {

inline QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

inline std::string S(const QString& s) {
  return s.toStdString();
}

inline QStringList Q(const std::vector<std::string>& list) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(list.size()));
  for (const std::string& s : list) out << Q(s);
  return out;
}

}  // namespace qm::ui
