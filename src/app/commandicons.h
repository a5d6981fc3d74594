#pragma once

#include <QIcon>

namespace kln2 {

// Pictures of the command bar that the style's standard icons have no fitting one for,
// painted at the sizes the bar uses.
enum class CommandIconKind { Link, Firmware, Gauge, Starter };

QIcon commandIcon(CommandIconKind kind);

}  // namespace kln2
