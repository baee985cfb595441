// Full paths of any name: error 64 or 68, or a canonical path of at most 129
// characters on C: that stays under its root, with every component folded to
// 8.3 and no "." or ".." left.  The canonical path is its own full path.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "errors/run_error.h"
#include "fuzz_check.h"
#include "textio/full_path.h"

namespace {

using kelvor::fuzz::escaped;
using kelvor::fuzz::fail;

struct Outcome {
  int error = 0;
  kelvor::FullPath path;
};

Outcome build(std::string_view name) {
  try {
    return {0, kelvor::build_full_path(name)};
  } catch (const kelvor::FatalError& e) {
    return {e.number, {}};
  }
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The properties of a component between two separators (or the end).
void check_component(std::string_view component, std::string_view name, std::string_view path) {
  const auto bad = [&](const char* why) {
    fail("%s: component \"%s\" of \"%s\" from \"%s\"", why, escaped(component).c_str(),
         escaped(path).c_str(), escaped(name).c_str());
  };
  if (component == "." || component == "..") bad("a point component is left");
  const std::size_t point = component.find('.');
  const std::string_view stem = component.substr(0, point);
  if (stem.size() > 8) bad("more than 8 name characters");
  if (point != std::string_view::npos) {
    if (point == 0) bad("a component begins with a point");
    const std::string_view extension = component.substr(point + 1);
    if (extension.find('.') != std::string_view::npos) bad("two points in a component");
    if (extension.size() > 3) bad("more than 3 extension characters");
  }
  for (const char ch : component) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') bad("a lower-case letter");
    if (c < 0x20 || std::strchr("\"+,:;<=>[]|", c) != nullptr) bad("a forbidden character");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const Outcome out = build(name);

  // A zero byte ends the path, except as the drive character, which names a drive that does not
  // exist.
  if (const std::size_t zero = name.find('\0');
      zero != std::string_view::npos && !(zero == 0 && size >= 2 && name[1] == ':')) {
    const Outcome cut = build(name.substr(0, zero));
    if (cut.error != out.error || cut.path.text != out.path.text) {
      fail("the bytes after a zero byte count in \"%s\"", escaped(name).c_str());
    }
  }

  if (out.error != 0) {
    if (out.error != kelvor::kBadFileName && out.error != kelvor::kDeviceUnavailable) {
      fail("error %d for \"%s\"", out.error, escaped(name).c_str());
    }
    return 0;
  }

  const std::string& path = out.path.text;
  if (path.size() > kelvor::kMaxFullPath) {
    fail("%zu characters from \"%s\"", path.size(), escaped(name).c_str());
  }
  if (path.size() < 3 || path.compare(0, 2, "C:") != 0 || !is_separator(path[2])) {
    fail("\"%s\" from \"%s\" is not rooted on C:", escaped(path).c_str(), escaped(name).c_str());
  }
  std::size_t start = 3;
  for (std::size_t i = 3; i <= path.size(); ++i) {
    if (i == path.size() || is_separator(path[i])) {
      check_component(std::string_view(path).substr(start, i - start), name, path);
      start = i + 1;
    }
  }
  // A wildcard in the last component marks it.  The mark is set when the character is read, so a
  // "*" or "?" among the dropped extension characters marks it too.
  const std::string_view last = std::string_view(path).substr(path.find_last_of("\\/") + 1);
  const bool shown = last.find_first_of("*?") != std::string_view::npos;
  const bool typed = name.find_first_of("*?") != std::string_view::npos;
  if ((shown && !out.path.last_has_wildcard) || (out.path.last_has_wildcard && !typed)) {
    fail("wildcard mark %d for \"%s\" from \"%s\"", out.path.last_has_wildcard,
         escaped(path).c_str(), escaped(name).c_str());
  }

  // The canonical path is a fixed point.
  const Outcome again = build(path);
  if (again.error != 0 || again.path.text != path) {
    fail("\"%s\" from \"%s\" gives error %d, \"%s\"", escaped(path).c_str(), escaped(name).c_str(),
         again.error, escaped(again.path.text).c_str());
  }
  return 0;
}
