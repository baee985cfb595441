/*
 * Keeps the table of commands in a static array of pointers, so that the span handed out stays
 * valid after the call.
 */
#include "gamtool/commands.h"

namespace gamtool {

std::span<const Command* const> all_commands() {
  static const Command* const kCommands[] = {&kCheckCommand,   &kTableCommand, &kToS1pCommand,
                                             &kFromS1pCommand, &kPlotCommand,  &kExportCommand,
                                             &kSummaryCommand};
  return kCommands;
}

}  // namespace gamtool
