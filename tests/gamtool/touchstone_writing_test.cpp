// Touchstone files written in every format, unit and version, read back by
// gamtool's own reader to the very singles they were written from.
#include "gamtool/touchstone_writing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "gamtool/support.h"

namespace gamtool::test {
namespace {

TEST(TouchstoneWriting, TheFileOfEachLayout) {
  const OnePort port{50, {{14.2f, 0.5f, 90}, {100, 0, 45}}};
  EXPECT_EQ(touchstone_text(port, "in.gam"),
            "! gamtool to-s1p from in.gam\n! reference impedance 50 ohms\n"
            "# MHZ S MA R 50\n14.2 0.5 90\n100 0 45\n! 2 records\n");
  EXPECT_EQ(touchstone_text(port, "in.gam",
                            {TouchstoneFormat::kRI, FrequencyUnit::kGHz, TouchstoneVersion::k2_0}),
            "! gamtool to-s1p from in.gam\n! reference impedance 50 ohms\n"
            "[Version] 2.0\n# GHZ S RI R 50\n[Number of Ports] 1\n[Number of Frequencies] 2\n"
            "[Network Data]\n0.0142 0 0.5\n0.1 0 0\n! 2 records\n[End]\n");
  EXPECT_EQ(touchstone_text({75, {{0.001f, 0.5f, -45}}}, "x",
                            {TouchstoneFormat::kDB, FrequencyUnit::kHz, TouchstoneVersion::k1_1}),
            "! gamtool to-s1p from x\n! reference impedance 75 ohms\n"
            "# HZ S DB R 75\n1000 -6.0206 -45\n! 1 record\n");
  // A name of any bytes: its comment line is valid UTF-8 on one line.
  const std::string text = touchstone_text(port, "caf\xE9\n# GHZ Z RI R 1");
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "! gamtool to-s1p from caf\xEF\xBF\xBD\xEF\xBF\xBD# GHZ Z RI R 1");
}

// Every variant read back gives the singles it was written from: frequency
// and magnitude always, the angle as written in MA and DB and as its equal
// in (-180, 180] in RI.  A negative magnitude is the same S as its size at
// the angle turned by 180 degrees.
TEST(TouchstoneWriting, EveryVariantReadsBackToTheSameSingles) {
  std::mt19937 random(5);
  const auto any_single = [&random](float low, float high) {
    switch (random() % 4) {
      case 0: return std::bit_cast<float>(static_cast<std::uint32_t>(random()) & 0x7F7FFFFFu);
      case 1: return std::uniform_real_distribution<float>(low, high)(random);
      case 2: return static_cast<float>(static_cast<int>(random() % 16) * 45 - 360);
      default: return std::uniform_real_distribution<float>(-1, 1)(random);
    }
  };
  OnePort port{50, {}};
  for (int i = 0; i < 4000; ++i) {
    float f = std::fabs(any_single(0.001f, 1e6f));
    float m = any_single(0, 1);
    const float a = any_single(-720, 720);
    if (random() % 8 == 0) m = -m;
    if (random() % 16 == 0) m = 0;
    if (!(f > 1e-30f && f < 1e30f)) f = 14.2f;  // within the range of every unit
    if (!(std::fabs(m) < 1e30f)) m = 0.5f;      // RI must hold its parts
    port.points.push_back({f, m, std::isfinite(a) ? a : 0});
  }
  port.points.push_back({1, 1, 0});
  port.points.push_back({1, 1e-45f, 180});
  port.points.push_back({1, -1e-45f, -180});
  for (TouchstoneFormat format :
       {TouchstoneFormat::kMA, TouchstoneFormat::kDB, TouchstoneFormat::kRI}) {
    for (FrequencyUnit unit :
         {FrequencyUnit::kHz, FrequencyUnit::kKHz, FrequencyUnit::kMHz, FrequencyUnit::kGHz}) {
      for (TouchstoneVersion version : {TouchstoneVersion::k1_1, TouchstoneVersion::k2_0}) {
        const TouchstoneLayout layout{format, unit, version};
        SCOPED_TRACE(std::string(format_word(format)) + " " + std::string(unit_word(unit)) +
                     (version == TouchstoneVersion::k2_0 ? " 2.0" : " 1.1"));
        const std::string text = touchstone_text(port, "x.gam", layout);
        OnePort back;
        TouchstoneReading reading;
        TouchstoneError error;
        ASSERT_TRUE(read_touchstone(text, {"x.s1p", 0, {}}, back, reading, error))
            << error.line << ": " << error.what;
        ASSERT_EQ(back.points.size(), port.points.size());
        EXPECT_EQ(back.reference_ohms, 50);
        for (std::size_t i = 0; i < port.points.size(); ++i) {
          const ReflectionPoint& p = port.points[i];
          const ReflectionPoint& q = back.points[i];
          SCOPED_TRACE(hex(p.frequency_mhz) + " " + hex(p.magnitude) + " " + hex(p.angle_degrees));
          ASSERT_EQ(hex(q.frequency_mhz), hex(p.frequency_mhz));
          if (format == TouchstoneFormat::kMA) {
            ASSERT_EQ(hex(q.magnitude), hex(p.magnitude == 0 ? 0.0f : p.magnitude));
            ASSERT_EQ(hex(q.angle_degrees), hex(p.angle_degrees == 0 ? 0.0f : p.angle_degrees));
            continue;
          }
          ASSERT_EQ(hex(q.magnitude), hex(std::fabs(p.magnitude)));
          // The angle as its equal in (-180, 180], turned by 180 degrees for
          // a negative magnitude.
          double turned = std::fmod(static_cast<double>(p.angle_degrees), 360.0);
          if (turned > 180) turned -= 360;
          if (turned <= -180) turned += 360;
          if (p.magnitude < 0) turned += 180;
          if (format == TouchstoneFormat::kDB && p.magnitude >= 0) {
            ASSERT_EQ(hex(q.angle_degrees), hex(p.angle_degrees == 0 ? 0.0f : p.angle_degrees));
            continue;
          }
          if (format == TouchstoneFormat::kDB) {
            ASSERT_EQ(hex(q.angle_degrees), hex(static_cast<float>(turned)));
            continue;
          }
          if (p.magnitude == 0) continue;  // no angle to read back
          if (turned > 180) turned -= 360;
          const float angle = static_cast<float>(turned) + 0.0f;
          ASSERT_EQ(hex(q.angle_degrees), hex(angle == -180 ? 180 : angle));
        }
      }
    }
  }
}

TEST(TouchstoneWriting, OptionWords) {
  TouchstoneFormat format{};
  FrequencyUnit unit{};
  TouchstoneVersion version{};
  EXPECT_TRUE(format_of_word("db", format) && format == TouchstoneFormat::kDB);
  EXPECT_TRUE(unit_of_word("GHz", unit) && unit == FrequencyUnit::kGHz);
  EXPECT_TRUE(version_of_word("2.0", version) && version == TouchstoneVersion::k2_0);
  EXPECT_FALSE(format_of_word("XY", format));
  EXPECT_FALSE(unit_of_word("THZ", unit));
  EXPECT_FALSE(version_of_word("1.0", version));
}

}  // namespace
}  // namespace gamtool::test
