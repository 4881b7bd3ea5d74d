// ZebConfigValidation.h — the problems a configuration is checked for before it is sent.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

namespace msgkit {

class IZebConfigOwner;
class ZebConfigDisplay;

/// Problem lines, each ending in "\n": no inputs, no outputs or auxes, each page's own
/// warnings, indices claimed more than once per kind, and high-speed bus channels above
/// 280 primary or 400 in all. Empty when nothing is wrong.
[[nodiscard]] QString CollectConfigurationProblems(IZebConfigOwner& owner, const QList<ZebConfigDisplay*>& pages);

/// The warning box's text: the explanation, a blank line, then `problems`.
[[nodiscard]] QString MakeConfigurationWarningText(const QString& problems);

}  // namespace msgkit
