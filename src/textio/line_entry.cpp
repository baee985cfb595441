#include "textio/line_entry.h"

#include "errors/run_error.h"
#include "platform/terminal.h"
#include "textio/answer.h"
#include "textio/console_output.h"
#include "textio/key_decoder.h"
#include "textio/line_echo.h"
#include "textio/line_editor.h"

namespace kelvor {

namespace {

constexpr int kEscWaitMs = 50;

// Where the pieces of one answer go: the echo goes to the screen when
// standard output is the screen, or when the keys come from the keyboard.
struct Destinations {
  bool keyboard = platform::stdin_is_console();
  bool stdout_screen = console_on_screen();
  bool echo() const { return stdout_screen || (keyboard && platform::have_screen()); }
};

class AnswerReader {
 public:
  explicit AnswerReader(const Destinations& d)
      : d_(d),
        echo_(d.stdout_screen ? screen_column() : 0, echo_layout().width,
              echo_layout().terminal_wraps) {}

  // Reads keys until Enter; the line as it stands then.
  std::string_view read() {
    editor_.reset();
    if (d_.keyboard) {
      read_keyboard();
    } else {
      read_redirected();
    }
    return editor_.line();
  }

  void finish_line() {
    std::string_view line = editor_.line();
    std::size_t cursor = editor_.cursor();
    if (d_.stdout_screen) {
      platform::write_screen(echo_.line_end());
      set_screen_column(0);
      return;
    }
    // Redirected standard output gets the answer as a screen would show it.
    write_console_text(line.substr(cursor));
    write_console_text(line);
    write_console_line_end();
    if (d_.keyboard && platform::have_screen()) {
      std::string out = echo_.redraw(line, 0, line.size(), line.size());
      out += echo_.line_end();
      platform::write_screen(out);
    }
  }

 private:
  void show(const std::string& bytes) {
    if (!bytes.empty()) platform::write_screen(bytes);
  }

  void redraw() {
    std::size_t from = editor_.take_changed_from();
    std::string_view line = editor_.line();
    if (!d_.echo()) {
      shown_length_ = line.size();
      return;
    }
    if (from == LineEditor::npos) {
      show(echo_.move_to(editor_.cursor()));
    } else {
      show(echo_.redraw(line, from, shown_length_, editor_.cursor()));
    }
    shown_length_ = line.size();
    if (d_.stdout_screen) set_screen_column(echo_.column_after());
  }

  // true when the line has ended (Enter).
  bool handle(LineEditor::Result r) {
    switch (r) {
      case LineEditor::Result::kContinue: return false;
      case LineEditor::Result::kBeep: console_beep(); return false;
      case LineEditor::Result::kEnter:
        if (editor_.beep_before_end()) console_beep();
        redraw();
        return true;
      case LineEditor::Result::kBreak:
        if (editor_.beep_before_end()) console_beep();
        on_break();
    }
    return false;
  }

  [[noreturn]] void on_break() {
    redraw();
    std::string_view line = editor_.line();
    if (d_.echo()) show(echo_.move_to(line.size()));
    if (d_.stdout_screen) set_screen_column(echo_.column_after());
    throw BreakRequest{};
  }

  void read_keyboard() {
    KeyDecoder decoder;
    for (;;) {
      int byte = platform::read_keyboard_byte(-1);
      if (byte < 0) raise_error(kInputPastEnd);
      DecodedKeys keys = decoder.feed(static_cast<unsigned char>(byte));
      bool ended = apply(keys);
      while (!ended && decoder.pending()) {
        int next = platform::read_keyboard_byte(kEscWaitMs);
        ended =
            apply(next < 0 ? decoder.timeout() : decoder.feed(static_cast<unsigned char>(next)));
      }
      if (ended) return;
      if (!platform::key_waiting() && !decoder.pending()) {
        if (editor_.commit() == LineEditor::Result::kBeep) console_beep();
        redraw();
      }
    }
  }

  bool apply(const DecodedKeys& keys) {
    for (const Key& k : keys) {
      if (handle(editor_.feed(k))) return true;
    }
    return false;
  }

  void read_redirected() {
    for (;;) {
      int byte = platform::read_stdin_byte();
      if (byte < 0) raise_error(kInputPastEnd);
      if (handle(editor_.feed(key_of_byte(static_cast<unsigned char>(byte))))) return;
      redraw();
    }
  }

  const Destinations& d_;
  LineEcho echo_;
  LineEditor editor_;
  std::size_t shown_length_ = 0;
};

}  // namespace

std::string ask_line(std::string_view question) {
  const Destinations d;
  for (;;) {
    // The keyboard is raw from before the question on, so that no key
    // typed as soon as it shows is echoed by the terminal itself, and stays
    // raw after the answer until the dialogue ends: keys typed before the
    // next question wait for it.
    if (d.keyboard) platform::enter_raw_mode();
    write_console_text(question);
    write_console_text("? ");
    // One answer line up to Enter, then its line end.
    AnswerReader reader(d);
    std::string line(reader.read());
    reader.finish_line();
    // An error while the text is cut is reported like a refused answer.
    std::string text;
    bool accepted = false;
    int error = 0;
    set_cutting_answer(true);
    try {
      accepted = cut_answer(line, text);
    } catch (const AnswerCutError& e) {
      error = e.number;
    }
    set_cutting_answer(false);
    if (accepted) return text;
    // A refused answer: an empty line, the message of an error if there was one, "Redo from start",
    // then the question again.
    if (error != 0) {
      write_console_line_end();
      write_console_text(error_message(error));
    }
    write_console_line_end();
    write_console_text("Redo from start");
    write_console_line_end();
  }
}

void end_dialogue() { platform::leave_raw_mode(); }

}  // namespace kelvor
