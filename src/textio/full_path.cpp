#include "textio/full_path.h"

#include "errors/run_error.h"

namespace kelvor {

namespace {

bool is_separator(unsigned char c) { return c == '\\' || c == '/'; }

bool is_forbidden(unsigned char c) {
  if (c < 0x20) return true;
  switch (c) {
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|': return true;
    default: return false;
  }
}

unsigned char upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

class PathBuilder {
 public:
  explicit PathBuilder(std::string& out) : out_(out) {}

  void store(unsigned char c) {
    if (out_.size() + 1 > kMaxFullPath) raise_error(kBadFileName);
    out_.push_back(static_cast<char>(c));
  }

  void start_component() {
    start_ = out_.size();
    name_chars_ = ext_chars_ = dots_ = 0;
    in_extension_ = false;
    only_dots_ = true;
    wildcard_ = false;
  }

  void add(unsigned char c) {
    if (is_forbidden(c)) raise_error(kBadFileName);
    if (c == '.') {
      if (only_dots_) {
        // ".", ".." so far; a third dot is no name.
        if (++dots_ == 3) raise_error(kBadFileName);
        store(c);
        return;
      }
      if (in_extension_) raise_error(kBadFileName);
      in_extension_ = true;
      store(c);
      return;
    }
    if (only_dots_ && dots_ > 0) raise_error(kBadFileName);  // ".X", "..X"
    only_dots_ = false;
    if (c == '*' || c == '?') wildcard_ = true;
    c = upper(c);
    if (!in_extension_) {
      if (name_chars_ < 8) {
        ++name_chars_;
        store(c);
        return;
      }
      // The ninth name character begins the extension.
      in_extension_ = true;
      store('.');
    }
    if (ext_chars_ < 3) {
      ++ext_chars_;
      store(c);
    }
  }

  // Ends the component; true when it was "." or ".." and has been removed
  // (with the component before it, for "..").
  bool finish_component() {
    if (!only_dots_ || dots_ == 0) return false;
    out_.resize(start_);
    if (dots_ == 2) {
      // out_ ends in the separator before "..": drop the component before it.
      if (start_ <= root_end_) raise_error(kBadFileName);
      std::size_t cut = start_ - 1;
      while (cut > root_end_ && !is_separator(static_cast<unsigned char>(out_[cut - 1]))) --cut;
      out_.resize(cut);
    }
    return true;
  }

  bool wildcard() const { return wildcard_; }
  void set_root_end(std::size_t end) { root_end_ = end; }

 private:
  std::string& out_;
  std::size_t start_ = 0, root_end_ = 0;
  int name_chars_ = 0, ext_chars_ = 0, dots_ = 0;
  bool in_extension_ = false, only_dots_ = true, wildcard_ = false;
};

}  // namespace

FullPath build_full_path(std::string_view name) {
  FullPath result;
  std::string& out = result.text;
  std::size_t i = 0;

  // Step 1: The drive; only C: exists.
  unsigned char drive = 'C';
  if (name.size() >= 2 && name[1] == ':') {
    drive = upper(static_cast<unsigned char>(name[0]));
    i = 2;
  }
  if (drive != 'C') raise_error(kDeviceUnavailable);
  out = "C:";

  // Step 2: The directory: the current directory of C: is always the root.
  if (i < name.size() && is_separator(static_cast<unsigned char>(name[i]))) {
    out.push_back(name[i++]);
  } else {
    out.push_back('\\');
  }

  // Step 3: The components, each checked and folded to 8.3.
  PathBuilder builder(out);
  builder.set_root_end(out.size());
  builder.start_component();
  for (; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == 0) break;  // a zero byte ends the name
    if (is_separator(c)) {
      if (!builder.finish_component()) builder.store(c);
      builder.start_component();
      continue;
    }
    builder.add(c);
  }
  // Step 4: A trailing "." or ".." is resolved as if a separator followed.
  builder.finish_component();
  result.last_has_wildcard = builder.wildcard();
  return result;
}

}  // namespace kelvor
