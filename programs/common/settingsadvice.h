#pragma once
// What a program tells a person whose settings store lacks what it needs (a first start, or the
// demonstration's settings not pointed at): the settings file it looked for, the keys of section
// [PATHS] it lacks with what each names, and how to point VARENLUX1000_SETTINGS at the demonstration's
// data folder.
#include <QString>
#include <QStringList>

namespace common {

class SettingsAdvice {
 public:
  // The keys of section [PATHS] among `keys` that are unset or empty in the settings store in use.
  static QStringList missing(const QStringList& keys);
  // The advice for those keys; empty when none is missing.
  static QString forKeys(const QStringList& missingKeys);
  // How to point the programs at the demonstration's settings (one sentence).
  static QString pointAtDemonstration();
  // What a key of [PATHS] names, in words.
  static QString meaning(const QString& key);
};

}  // namespace common
