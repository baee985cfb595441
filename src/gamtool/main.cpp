// gamtool: kelvor's reading, computation and number text on the command line.
//
//   gamtool check FILE...                      what kelvor will make of each file
//   gamtool table [-o OUT | -d DIR] FILE...    the tables kelvor writes
//   gamtool to-s1p [-o OUT] FILE.GAM           a Touchstone one-port file
//   gamtool from-s1p [-o OUT.GAM] FILE.s1p     a .GAM file from Touchstone
//   gamtool plot [-o CHART] FILE.GAM           a Smith chart and R, X against frequency
//
// Exit codes: 0 success, 1 findings or failed files, 2 usage.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "errors/float_env.h"
#include "gamtool/chart.h"
#include "gamtool/check.h"
#include "gamtool/host_files.h"
#include "gamtool/plot.h"
#include "gamtool/table.h"
#include "gamtool/touchstone.h"
#include "platform/process.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its font cache for the life of the process, which cairo
// asks it for when it draws text: not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace gamtool {
namespace {

// The run_ functions return these values and main hands them on as the exit status of the process.
constexpr int kSuccess = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// main writes this text with fputs, not as a printf format, so a percent sign added here needs no
// doubling. The same holds for the help of each command, which parse() prints.
constexpr const char* kMainHelp =
    "usage: gamtool COMMAND [OPTIONS] FILE...\n"
    "\n"
    "kelvor's exact reading, computation and number text on the command line.\n"
    "\n"
    "commands:\n"
    "  check FILE...                    report what kelvor will make of each .GAM file\n"
    "  table [-o OUT | -d DIR] FILE...  write the impedance table kelvor writes\n"
    "  to-s1p [-o OUT] FILE.GAM         write a Touchstone 1.1 one-port file\n"
    "  from-s1p [-o OUT.GAM] FILE.s1p   write a .GAM file from a Touchstone one-port file\n"
    "  plot [-o CHART] FILE.GAM         draw a Smith chart and R, X against frequency\n"
    "\n"
    "gamtool COMMAND --help describes each command; gamtool --version its version.\n"
    "Exit status: 0 success, 1 findings or failed files, 2 usage.\n";

// The findings come from check_gam; run_check adds the file name and limits how many are printed
// for one file.
constexpr const char* kCheckHelp =
    "usage: gamtool check FILE...\n"
    "\n"
    "Reads each file exactly as kelvor reads it and reports, with line and byte\n"
    "offset: line ends that are LF only and what kelvor reads instead; fields that\n"
    "stop the run (Overflow, Type mismatch); fields that are no number or carry\n"
    "trailing text; records left incomplete (Input past end of file); records that\n"
    "end the run (|G| = 1 at angle 0) or give R < 0; frequencies that become the\n"
    "same single; a 1A hex byte before the end of the data.\n"
    "\n"
    "Clean files print nothing. Exit status 0 when every file is clean, 1 otherwise.\n";

// do_table keeps the promise of the last paragraph by writing the table before it looks at
// table.error.
constexpr const char* kTableHelp =
    "usage: gamtool table [-o OUT | -d DIR] [--crlf-fix] FILE...\n"
    "\n"
    "Writes the impedance table that kelvor writes for each input, byte for byte,\n"
    "beside the input as NAME.txt (NAME is the input's name without its suffix).\n"
    "\n"
    "  -o OUT      the table of the one input goes to OUT; - is standard output\n"
    "  -d DIR      the tables go to DIR as NAME.txt\n"
    "  --crlf-fix  read LF-only line ends as CR LF (files that check flags)\n"
    "  -j N        convert N files at a time (default: the processors available)\n"
    "\n"
    "A run-time error stops a table where kelvor stops it, keeping the lines\n"
    "before it; it is reported and the other files go on. Exit status 1 when any\n"
    "file failed or stopped.\n";

constexpr const char* kToS1pHelp =
    "usage: gamtool to-s1p [-o OUT] FILE.GAM\n"
    "\n"
    "Writes a Touchstone 1.1 one-port file of the records of FILE.GAM as kelvor\n"
    "reads them: '# MHZ S MA R <Z0>', then 'freq mag angle' per record, each number\n"
    "the shortest decimal that reads back to the same single. By default beside\n"
    "the input as NAME.s1p; -o - writes to standard output. A file whose reading\n"
    "stops with a run-time error gets no output.\n";

constexpr const char* kFromS1pHelp =
    "usage: gamtool from-s1p [-o OUT.GAM] FILE.s1p\n"
    "\n"
    "Writes a .GAM file (CR LF line ends) of a Touchstone one-port file, version\n"
    "1.x (option line defaults GHZ S MA R 50; units HZ, KHZ, MHZ, GHZ; formats\n"
    "MA, DB, RI; S, or Z and Y converted to S against R) or 2.0. kelvor reads it\n"
    "to the singles nearest to the file's values. By default beside the input as\n"
    "NAME.GAM; -o - writes to standard output. Two-port and noise files, a\n"
    "missing option line where one is required and malformed numbers are errors,\n"
    "with their line, and give no output.\n";

constexpr const char* kPlotHelp =
    "usage: gamtool plot [-o CHART.svg|CHART.png|CHART.pdf] FILE.GAM\n"
    "\n"
    "Draws one picture: the Smith chart of the reflection coefficients (constant-R\n"
    "and constant-X circles labelled, the sweep joined in frequency order, the\n"
    "first and last points marked with their frequencies) beside R and X against\n"
    "frequency, from the singles kelvor computes. Records kelvor cannot convert\n"
    "are left out and named in a note. The format follows the suffix; by default\n"
    "the picture is NAME.svg beside the input.\n";

// What parse() gathers from the arguments of one command. An empty output or directory counts as
// not given, and jobs stays 0 unless -j sets it, which leaves the number of threads to run_table.
struct Options {
  std::string output;
  std::string directory;
  bool crlf_fix = false;
  unsigned jobs = 0;
  bool help = false;
  // In the order of the command line, which is also the order in which run_table reports.
  std::vector<std::string> files;
};

// fputs takes the text as it is, so a percent sign in a file name does no harm.
void say(const std::string& text) { std::fputs(text.c_str(), stderr); }
void complain(const std::string& file, const std::string& what) {
  say("gamtool: " + file + ": " + what + "\n");
}

// Returns kUsage so that a caller can return the call itself or store it in its status. The
// command is empty while none has been recognised, and the hint then names the general help.
int usage(const std::string& command, const std::string& what) {
  say("gamtool: " + what + "\n");
  say(command.empty() ? "Try 'gamtool --help'.\n" : "Try 'gamtool " + command + " --help'.\n");
  return kUsage;
}

// Options of a command: `allowed` holds the letters that take a value.  False
// when the command ends here, with its status: a usage error, or --help, which
// shows the command's help.
bool parse(const std::string& command, int argc, char** argv, const std::string& allowed,
           bool crlf_fix, const char* help, Options& o, int& status) {
  // Set by a bare "--". After it a name such as -x.GAM is taken as a file.
  bool options_end = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // A lone "-" is a file name here, meaning standard input. The empty string is taken as a name
    // too, which keeps a[0] from being read on it.
    if (options_end || a == "-" || a.empty() || a[0] != '-') {
      o.files.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
    } else if (a == "--help" || a == "-h") {
      // Only noted here and acted on after the loop, so a usage error in a later argument wins
      // over the help.
      o.help = true;
    } else if (crlf_fix && a == "--crlf-fix") {
      o.crlf_fix = true;
    } else if (a.size() >= 2 && a[1] != '-' && allowed.find(a[1]) != std::string::npos) {
      // The value may be joined to its letter or be the next argument: -j8 and -j 8 both give "8".
      // The next argument is taken whatever it starts with, which is how -o - reaches standard
      // output.
      std::string value = a.substr(2);
      if (value.empty()) {
        if (i + 1 == argc) {
          status = usage(command, "option " + a + " needs a value");
          return false;
        }
        // Stepping i here also keeps the loop from reading the value again as a file or an option.
        value = argv[++i];
      }
      if (a[1] == 'o') o.output = value;
      if (a[1] == 'd') o.directory = value;
      if (a[1] == 'j') {
        char* end = nullptr;
        const unsigned long n = std::strtoul(value.c_str(), &end, 10);
        // A value without digits gives n == 0. A negative one such as -3 wraps to a huge number,
        // and one too large for the type comes back as its maximum, so the upper bound catches
        // both. Trailing text as in 8x leaves end on the x.
        if (*end != '\0' || n == 0 || n > 1024) {
          status = usage(command, "-j wants a number from 1 to 1024, not '" + value + "'");
          return false;
        }
        o.jobs = static_cast<unsigned>(n);
      }
    } else {
      status = usage(command, "unknown option '" + a + "'");
      return false;
    }
  }
  if (o.help) {
    std::fputs(help, stdout);
    status = kSuccess;
    return false;
  }
  return true;
}

// The bytes of an input file; false, with the failure said, when they cannot
// be had.
bool read_input(const std::string& input, std::string& bytes) {
  // For the commands that handle their files one after another. do_table reads by itself, because
  // its messages have to wait for their turn.
  std::string error;
  if (read_whole_file(input, bytes, error)) return true;
  complain(input, error);
  return false;
}

// The input's path without its last suffix: a/b/data.GAM gives a/b/data.
std::string without_suffix(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder, and one that starts the name is no suffix:
  // a.b/data and a/.GAM come back whole. Without a slash, slash + 1 wraps round to 0, which is the
  // same test as dot == 0.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1 ||
      dot == 0) {
    return path;
  }
  return path.substr(0, dot);
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The output beside the input, in -d DIR, or -o OUT.
std::string output_for(const std::string& input, const Options& o, const char* suffix) {
  // -o is looked at first, so data from standard input can still go to a named file. Without -o,
  // standard input answers on standard output, even when -d is given.
  if (!o.output.empty()) return o.output;
  if (input == "-") return "-";
  if (!o.directory.empty()) {
    std::string dir = o.directory;
    if (dir.back() != '/') dir += '/';
    // With -d out and the suffix .txt, a/b/data.GAM becomes out/data.txt. The input's folder is
    // dropped, so inputs from two folders can arrive at one output; run_table looks for that.
    return dir + base_name(without_suffix(input)) + suffix;
  }
  return without_suffix(input) + suffix;
}

// ---- check ------------------------------------------------------------

int run_check(int argc, char** argv) {
  Options o;
  int status = kSuccess;
  // parse() has already printed what there is to say and set status, either to kUsage or, after
  // --help, to kSuccess.
  if (!parse("check", argc, argv, "", false, kCheckHelp, o, status)) return status;
  if (o.files.empty()) return usage("check", "check wants at least one file");
  constexpr std::size_t kShownPerFile = 100;
  for (const std::string& file : o.files) {
    std::string bytes;
    if (!read_input(file, bytes)) {
      // A file that cannot be read marks the run as failed but does not keep the later files from
      // being checked. Nothing sets status back to kSuccess.
      status = kFailed;
      continue;
    }
    const std::vector<Finding> findings = check_gam(bytes);
    if (!findings.empty()) status = kFailed;
    // Findings go to standard output, while failures to read go to standard error through
    // complain.
    for (std::size_t i = 0; i < findings.size() && i < kShownPerFile; ++i) {
      const Finding& f = findings[i];
      std::printf("%s:%zu: byte %zu: %s\n", file.c_str(), f.line, f.offset, f.what.c_str());
    }
    // With 130 findings the loop above prints 100 and this line reports 30 more.
    if (findings.size() > kShownPerFile) {
      std::printf("%s: %zu more findings\n", file.c_str(), findings.size() - kShownPerFile);
    }
  }
  return status;
}

// ---- table ------------------------------------------------------------

struct TableJob {
  // One worker fills a job while it runs, and run_table reads it again after the workers are
  // joined, so the fields need no lock.
  std::string input, output;
  std::vector<std::string> messages;  // reported in the order of the inputs
  bool failed = false;
};

// Runs on whichever thread took the job. It leaves its messages in the job instead of printing
// them, so that reports from several threads cannot mix.
void do_table(TableJob& job, bool crlf_fix) {
  std::string bytes, error;
  if (!read_whole_file(job.input, bytes, error)) {
    job.messages.push_back("gamtool: " + job.input + ": " + error);
    job.failed = true;
    return;
  }
  if (crlf_fix) {
    std::size_t fixed = 0;
    std::string with_crlf = crlf_fixed(bytes, fixed);
    // The changed copy replaces the input only when a line end was really changed; otherwise the
    // bytes stay as read and no message is left.
    if (fixed > 0) {
      job.messages.push_back("gamtool: " + job.input + ": read " + std::to_string(fixed) +
                             " LF-only line ends as CR LF");
      bytes = std::move(with_crlf);
    }
  }
  // Placed here, the call runs on the thread that computes the table and once for each file,
  // whichever files that thread handled before.
  kelvor::reset_floating_point();
  const Table table = make_table(bytes);
  // Written before table.error is looked at, so a table that stopped early still leaves its lines.
  // A failed write ends the job here, and the run-time error is then not reported.
  if (!write_whole_file(job.output, table.bytes, error)) {
    job.messages.push_back("gamtool: " + job.output + ": " + error);
    job.failed = true;
    return;
  }
  if (table.error != 0) {
    // Record 0 stands for the reference impedance, which comes before the numbered records.
    const std::string where =
        table.record == 0 ? "reference impedance" : "record " + std::to_string(table.record);
    job.messages.push_back("gamtool: " + job.input + ": " + where + ": " +
                           std::string(error_name(table.error)));
    job.failed = true;
  }
}

int run_table(int argc, char** argv) {
  Options o;
  int status = kSuccess;
  if (!parse("table", argc, argv, "odj", true, kTableHelp, o, status)) return status;
  if (o.files.empty()) return usage("table", "table wants at least one file");
  if (!o.output.empty() && !o.directory.empty())
    return usage("table", "-o and -d exclude each other");
  // A single output name for several inputs would make each table overwrite the one before.
  if (!o.output.empty() && o.files.size() > 1)
    return usage("table", "-o takes the table of one input only");
  // The folder has to exist already; it is not created. Testing it once here gives one message
  // instead of a failed write for each input.
  if (!o.directory.empty() && !is_directory(o.directory)) {
    complain(o.directory, "no such folder");
    return kFailed;
  }
  // Sized once and not resized later, because to_do holds pointers to its elements.
  std::vector<TableJob> jobs(o.files.size());
  std::map<std::string, std::string> owner;  // output -> input
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    jobs[i].input = o.files[i];
    jobs[i].output = output_for(o.files[i], o, ".txt");
  }
  // No table may replace an input of the run, its own or another's.
  std::set<FileIdentity> inputs;
  // Device and inode find an input under another spelling or through a link. The pair {0, 0},
  // given for standard input and for a missing file, is kept out of the set; otherwise each output
  // that does not exist yet would match it.
  for (const std::string& file : o.files) {
    if (const FileIdentity id = file_identity(file); id != FileIdentity{0, 0}) inputs.insert(id);
  }
  std::vector<TableJob*> to_do;
  for (TableJob& job : jobs) {
    // emplace keeps the first input that claimed an output. For a later job with the same output,
    // added is false and it points to that first claim.
    const auto [it, added] = owner.emplace(job.output, job.input);
    // Comparing the names as well covers an input that does not exist and so has no identity. An
    // input data.txt is refused here, since its table would also be data.txt.
    if (job.output != "-" &&
        (inputs.count(file_identity(job.output)) != 0 || job.output == job.input)) {
      job.messages.push_back("gamtool: " + job.input + ": the table " + job.output +
                             " would replace an input");
      job.failed = true;
    } else if (!added && job.output != "-") {
      // For example data.GAM and data.s1p in one folder both lead to data.txt: the first gets its
      // table and the second is refused.
      job.messages.push_back("gamtool: " + job.input + ": the table " + job.output +
                             " is already that of " + it->second);
      job.failed = true;
    } else {
      to_do.push_back(&job);
    }
  }

  unsigned threads = o.jobs != 0 ? o.jobs : kelvor::platform::usable_processors();
  if (threads == 0) threads = 1;
  // More threads than jobs would find nothing to do. When every job was refused this gives 0, and
  // no work is started at all.
  if (threads > to_do.size()) threads = static_cast<unsigned>(to_do.size());
  // next hands out the indexes into to_do, while done counts finished jobs for the progress line.
  std::atomic<std::size_t> next{0}, done{0};
  const auto work = [&] {
    // fetch_add gives each index to one thread only, so no job runs twice. A thread leaves when
    // its index is past the end, and a slow file does not hold up the others.
    for (std::size_t i; (i = next.fetch_add(1)) < to_do.size();) {
      do_table(*to_do[i], o.crlf_fix);
      done.fetch_add(1);
    }
  };
  std::vector<std::thread> pool;
  // Counts from 1 because this thread calls work() as well: with 4 threads the pool holds 3.
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  // The progress line, for long runs seen on a terminal.
  std::atomic<bool> finished{false};
  std::thread progress;
  // Output sent to a file or a pipe, and runs with a single table, get no progress line.
  if (stderr_is_terminal() && to_do.size() > 1) {
    progress = std::thread([&] {
      using namespace std::chrono;
      const auto start = steady_clock::now();
      bool shown = false;
      while (!finished.load()) {
        std::this_thread::sleep_for(milliseconds(100));
        // The thread wakes every 100 ms but prints nothing in the first 500 ms, so short runs show
        // no flicker.
        if (steady_clock::now() - start < milliseconds(500)) continue;
        std::fprintf(stderr, "\rgamtool: %zu of %zu tables", done.load(), to_do.size());
        shown = true;
      }
      // Returns to the start of the line and erases it, so that the messages that follow begin on
      // a clean line.
      if (shown) std::fputs("\r\033[K", stderr);
    });
  }
  if (threads >= 1) work();
  for (std::thread& t : pool) t.join();
  // Set only after the workers are joined. The progress thread sees it at its next wake-up, so the
  // join below can take about 100 ms.
  finished.store(true);
  if (progress.joinable()) progress.join();

  for (const TableJob& job : jobs) {
    // Goes through jobs and not to_do, so refused inputs are reported too, each in its place on
    // the command line.
    for (const std::string& m : job.messages) say(m + "\n");
    if (job.failed) status = kFailed;
  }
  return status;
}

// ---- to-s1p and from-s1p ----------------------------------------------

std::size_t line_of(std::string_view bytes, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) line += bytes[i] == '\n';
  return line;
}

// The single input file of a command, its output, and the refusal to replace the input.
bool one_input(const std::string& command, const Options& o, const char* suffix,
               std::string& output, int& status) {
  // A wrong number of files is a usage error, whereas the refusal below is a failure with status
  // 1. Both leave through status, which the caller returns.
  if (o.files.size() != 1) {
    status = usage(command, command + " wants one file");
    return false;
  }
  output = output_for(o.files[0], o, suffix);
  // same_file finds links and other spellings of the input but needs both files to exist; the
  // plain comparison also covers a name that does not exist. Nothing has been read or written yet.
  if (output != "-" && (output == o.files[0] || same_file(o.files[0], output))) {
    complain(o.files[0], "the output " + output + " would replace its input");
    status = kFailed;
    return false;
  }
  return true;
}

int run_to_s1p(int argc, char** argv) {
  Options o;
  int status = kSuccess;
  if (!parse("to-s1p", argc, argv, "o", false, kToS1pHelp, o, status)) return status;
  std::string output, bytes, error;
  if (!one_input("to-s1p", o, ".s1p", output, status)) return status;
  const std::string& input = o.files[0];
  if (!read_input(input, bytes)) return kFailed;
  const GamRead read = read_gam(bytes);
  // Tested before the output is opened, so an input that stops with an error leaves an earlier
  // output file untouched. The message carries the line that holds the error's offset.
  if (read.error != 0) {
    complain(input + ":" + std::to_string(line_of(bytes, read.error_offset)),
             std::string(error_name(read.error)));
    return kFailed;
  }
  OnePort port;
  port.reference_ohms = read.reference();
  // Stops at the complete records, so a record cut short at the end of the data is not written.
  // Fields 0, 1 and 2 fill a point in that order.
  for (std::size_t i = 0; i < read.complete_records(); ++i) {
    port.points.push_back({read.field(i, 0).value, read.field(i, 1).value, read.field(i, 2).value});
  }
  if (!write_whole_file(output, touchstone_text(port, base_name(input)), error)) {
    complain(output, error);
    return kFailed;
  }
  return kSuccess;
}

int run_from_s1p(int argc, char** argv) {
  Options o;
  int status = kSuccess;
  if (!parse("from-s1p", argc, argv, "o", false, kFromS1pHelp, o, status)) return status;
  std::string output, bytes, error;
  if (!one_input("from-s1p", o, ".GAM", output, status)) return status;
  const std::string& input = o.files[0];
  if (!read_input(input, bytes)) return kFailed;
  OnePort port;
  TouchstoneError bad;
  // The output is opened only after the whole input has parsed, so a malformed file does not
  // truncate an existing .GAM.
  if (!parse_touchstone(bytes, port, bad)) {
    complain(bad.line == 0 ? input : input + ":" + std::to_string(bad.line), bad.what);
    return kFailed;
  }
  if (!write_whole_file(output, gam_text(port), error)) {
    complain(output, error);
    return kFailed;
  }
  return kSuccess;
}

// ---- plot -------------------------------------------------------------

int run_plot(int argc, char** argv) {
  Options o;
  int status = kSuccess;
  if (!parse("plot", argc, argv, "o", false, kPlotHelp, o, status)) return status;
  // Catches an explicit -o - early, with a message that says what to give instead.
  if (o.output == "-")
    return usage("plot", "plot writes a file: name it with -o CHART.svg, .png or .pdf");
  std::string output, bytes, error;
  if (!one_input("plot", o, ".svg", output, status)) return status;
  // Also stops a plot of standard input without -o: output_for then answers "-", which has no
  // suffix. With -o CHART.svg standard input can be plotted.
  if (picture_format_of(output) == PictureFormat::kUnknown) {
    return usage("plot", "the picture " + output + " must end in .svg, .png or .pdf");
  }
  const std::string& input = o.files[0];
  if (!read_input(input, bytes)) return kFailed;
  // There is no test of the read's error here, unlike in run_to_s1p. The picture is drawn from the
  // points in the sweep, and draw_page prints its reading_end in the note.
  const Sweep sweep = sweep_of(read_gam(bytes));
  if (!draw_sweep(sweep, base_name(input), output, error)) {
    complain(output, error);
    return kFailed;
  }
  return kSuccess;
}

}  // namespace
}  // namespace gamtool

int main(int argc, char** argv) {
  using namespace gamtool;
  // Done before any command runs, and so before any number is read or computed.
  kelvor::init_floating_point(kelvor::platform::environment());
  // Writing to a pipe whose reader has gone would otherwise kill the process. Now write fails with
  // EPIPE, and write_whole_file returns it as an ordinary error.
  signal(SIGPIPE, SIG_IGN);
  if (argc < 2) return usage("", "a command is needed: check, table, to-s1p, from-s1p or plot");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kMainHelp, stdout);
    return kSuccess;
  }
  if (command == "--version") {
    std::printf("gamtool %s\n", GAMTOOL_VERSION);
    return kSuccess;
  }
  // Each command gets its arguments without the program and command names, because parse() counts
  // from 0.
  if (command == "check") return run_check(argc - 2, argv + 2);
  if (command == "table") return run_table(argc - 2, argv + 2);
  if (command == "to-s1p") return run_to_s1p(argc - 2, argv + 2);
  if (command == "from-s1p") return run_from_s1p(argc - 2, argv + 2);
  if (command == "plot") return run_plot(argc - 2, argv + 2);
  return usage("", "unknown command '" + command + "'");
}
