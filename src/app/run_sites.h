// The calls of the conversion run, by the address that the fatal report
// shows for an error raised in them.
#pragma once

#include <cstdint>

#include "errors/run_error.h"
#include "textio/record_reader.h"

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

inline void at(RunSite site) { set_call_site({kRunSegment, site}); }

// The calls of the reading of a record: the end test, then the frequency, the magnitude and the
// angle.
inline constexpr RecordSites kRunRecordSites = {
    {kRunSegment, kAtEndTest},
    {{kRunSegment, kAtFrequency}, {kRunSegment, kAtMagnitude}, {kRunSegment, kAtAngle}}};

// The run's channels: the input file and the impedance table.
inline constexpr unsigned kInputChannel = 1;
inline constexpr unsigned kOutputChannel = 2;

}  // namespace kelvor
