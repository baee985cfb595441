// gamtool's commands: each one's entry of the command table is defined in its
// own command_<name>.cpp; all_commands() lists them in the order the main
// help shows them.
#pragma once

#include <span>

#include "gamtool/command_line.h"

namespace gamtool {

extern const Command kCheckCommand;
extern const Command kTableCommand;
extern const Command kToS1pCommand;
extern const Command kFromS1pCommand;
extern const Command kPlotCommand;
extern const Command kExportCommand;
extern const Command kSummaryCommand;

std::span<const Command* const> all_commands();

}  // namespace gamtool
