// The calls of the conversion run, by the address that the fatal report
// shows for an error raised in them.
#pragma once

#include <cstdint>

#include "errors/run_error.h"

namespace kelvor {

inline constexpr std::uint16_t kRunSegment = 0x1A4E;
enum RunSite : std::uint16_t {
  kAtStartLines = 0x0023,
  kAtInputQuestion = 0x0041,
  kAtInputOpening = 0x0098,
  kAtInputFailure = 0x00B6,
  kAtOutputQuestion = 0x00E7,
  kAtOutputOpening = 0x0135,
  kAtOutputFailure = 0x0153,
  kAtHeading = 0x0172,
  kAtEmptyTableLine = 0x0199,
  kAtReference = 0x01C0,
  kAtEndTest = 0x01E4,
  kAtFrequency = 0x0203,
  kAtMagnitude = 0x0222,
  kAtAngle = 0x0241,
  kAtConversion = 0x0260,
  kAtDataLine = 0x02A5,
  kAtEndLines = 0x02E0,
  kAtClose = 0x02F6,
};

// The fields of a record in the order they are read: frequency, magnitude, angle.
inline constexpr unsigned kRecordFields = 3;
inline constexpr RunSite kFieldSites[kRecordFields] = {kAtFrequency, kAtMagnitude, kAtAngle};

inline void at(RunSite site) { set_call_site({kRunSegment, site}); }

}  // namespace kelvor
