// SettingsStore.h — the settings folder as a QDir for the GUI, beside the settings store itself.
#pragma once

#include "util/SettingsStore.h"

#include <QDir>
#include <QString>

namespace msgkit {

/// `$HOME/Sonavo_Settings`, or its sub-folder `subFolder` when not empty; with `create`
/// missing folders are made first (mode 0700). When the home folder is missing the home
/// QDir itself comes back; callers test exists().
QDir GetSettingsFolder(const QString& subFolder, bool create);

}  // namespace msgkit
