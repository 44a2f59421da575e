// Batch mode at scale: what a batch costs per file as the batch grows, and
// how much memory the batch process itself holds.
//
// The data: copies of a smooth peak of 200 and of 2000 pairs (hard links to
// one file, so that 100,000 of them cost no disk), 1000 and 4000 of each.
// The yardstick is trapezoid_loop, one C process that reads every file with
// fscanf and sums its trapezoids.
//
// CPU: each batch, with and without a report, and the yardstick run as
// children of this program; their CPU time, user + system, comes from wait4,
// which counts the whole tree of processes the batch started and waited
// for. The three alternate within a round (and which goes first rotates),
// so load from other processes hits them alike; figures are medians over
// the rounds.
//
// Memory: one further run of each batch under ptrace, stopped as it exits,
// where /proc/PID/status still shows VmHWM, the peak resident set of the
// batch process alone (wait4's ru_maxrss is the largest over the batch and
// every process it waited for). 100,000 files of 200 pairs go through
// --files-from where the program offers it, else on the command line.
//
// Usage: batch_scale_bench [--rounds N] [--program ZELVANTOR] [--loop TRAPEZOID_LOOP]
//                          [--memory-files N] [--only cpu|memory]
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_stats.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  double cpu_s = 0;      // user + system of the whole tree
  double wall_s = 0;
  long batch_hwm_kb = -1;  // peak resident set of the started process alone (traced runs)
  long tree_maxrss_kb = 0; // the largest over it and its waited-for descendants
  int status = -1;
};

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

long StatusField(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return -1;
}

// Runs argv in `dir`, standard input from `input` (or the null device),
// standard output and error discarded.
Outcome Run(const std::vector<std::string>& args, const fs::path& dir, const std::string& input, bool trace) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    if (in < 0 || null < 0) _exit(126);
    dup2(in, 0);
    dup2(null, 1);
    dup2(null, 2);
    signal(SIGPIPE, SIG_DFL);
    if (trace && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome outcome;
  bool options_set = false;
  for (;;) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
      if (errno == EINTR) continue;
      std::perror("wait4");
      std::exit(2);
    }
    if (WIFSTOPPED(status)) {
      int deliver = 0;
      if (!options_set && WSTOPSIG(status) == SIGTRAP) {
        // Stopped at the exec: ask for a stop at the exit too.
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
        options_set = true;
      } else if ((status >> 16) == PTRACE_EVENT_EXIT) {
        outcome.batch_hwm_kb = StatusField(pid, "VmHWM");
      } else {
        deliver = WSTOPSIG(status);
      }
      ptrace(PTRACE_CONT, pid, nullptr, deliver);
      continue;
    }
    outcome.wall_s = Now() - start;
    outcome.cpu_s = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    outcome.tree_maxrss_kb = usage.ru_maxrss;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
  }
}

// A Gaussian peak over [0, 10] as "t c" lines (the whole-run benchmark's smooth profile).
void WriteProfile(const fs::path& path, int points) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) {
    std::perror(path.c_str());
    std::exit(2);
  }
  for (int i = 0; i < points; ++i) {
    const double t = 10.0 * i / (points - 1);
    std::fprintf(out, "%.4f %.6f\n", t, std::exp(-(t - 5.0) * (t - 5.0) / 2.0));
  }
  std::fclose(out);
}

// `count` hard links to `source` in `dir`, named by `name(i)` (a file
// system allows some tens of thousands of links to one file, so each 50,000
// links go to a further copy of it).
std::vector<std::string> Copies(const fs::path& source, const fs::path& dir, int count,
                                std::string (*name)(int)) {
  fs::create_directories(dir);
  std::vector<std::string> names;
  fs::path target = source;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && i % 50000 == 0) {
      target = source.string() + "." + std::to_string(i / 50000);
      fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    }
    names.push_back(name(i));
    const fs::path link = dir / names.back();
    if (!fs::exists(link) && ::link(target.c_str(), link.c_str()) != 0) {
      std::perror(link.c_str());
      std::exit(2);
    }
  }
  return names;
}

std::string DatName(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "p%05d.dat", i + 1);
  return text;
}

std::string ShortName(int i) { return std::to_string(i); }

void WriteList(const fs::path& path, const std::vector<std::string>& names, std::size_t count) {
  std::ofstream out(path);
  for (std::size_t i = 0; i < count && i < names.size(); ++i) out << names[i] << '\n';
}

using zel::bench::LoadAverage;
using zel::bench::Median;

struct Options {
  int rounds = 5;
  std::string program = ZELVANTOR_BINARY;
  std::string loop = LOOP_BINARY;
  int memory_files = 100000;
  std::string only;
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (value == nullptr) {
      std::fprintf(stderr, "usage: batch_scale_bench [--rounds N] [--program P] [--loop L] "
                           "[--memory-files N] [--only cpu|memory]\n");
      std::exit(2);
    }
    if (arg == "--rounds") o.rounds = std::max(1, std::atoi(value));
    else if (arg == "--program") o.program = fs::absolute(value).string();
    else if (arg == "--loop") o.loop = fs::absolute(value).string();
    else if (arg == "--memory-files") o.memory_files = std::max(1, std::atoi(value));
    else if (arg == "--only") o.only = value;
    ++i;
  }
  return o;
}

// The program takes --files-from when an empty list is not refused as an
// unknown option.
bool OffersFilesFrom(const std::string& program) {
  const std::string command = "'" + program + "' --batch --files-from /dev/null 2>&1";
  std::FILE* answer = popen(command.c_str(), "r");
  if (answer == nullptr) return false;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, answer)) > 0;) text.append(buffer, n);
  pclose(answer);
  return text.find("unknown option") == std::string::npos;
}

struct Set {
  int files, pairs;
  fs::path dir, list;
  std::vector<std::string> names;
};

std::vector<std::string> BatchArgs(const Options& o, const Set& set, bool report, bool files_from) {
  std::vector<std::string> args{o.program, "--batch"};
  if (report) args.insert(args.end(), {"--report", "../report.html"});
  if (files_from) {
    args.insert(args.end(), {"--files-from", set.list.string()});
  } else {
    args.push_back("--");
    args.insert(args.end(), set.names.begin(), set.names.begin() + set.files);
  }
  return args;
}

void Check(const Outcome& outcome, const std::string& what) {
  if (outcome.status != 0) std::fprintf(stderr, "warning: %s ended with status %d\n", what.c_str(), outcome.status);
}

double Mb(long kb) { return kb / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  std::string dir_template = (fs::temp_directory_path() / "zel-batch-bench-XXXXXX").string();
  if (mkdtemp(dir_template.data()) == nullptr) return 2;
  const fs::path work = dir_template;
  const bool files_from = OffersFilesFrom(o.program);

  WriteProfile(work / "peak-200.dat", 200);
  WriteProfile(work / "peak-2000.dat", 2000);
  std::vector<Set> sets;
  for (int pairs : {200, 2000}) {
    const fs::path dir = work / ("copies-" + std::to_string(pairs));
    const std::vector<std::string> names =
        Copies(work / ("peak-" + std::to_string(pairs) + ".dat"), dir, 4000, DatName);
    for (int files : {1000, 4000}) {
      Set set{files, pairs, dir, work / ("list-" + std::to_string(pairs) + "-" + std::to_string(files)), names};
      WriteList(set.list, names, files);
      sets.push_back(set);
    }
  }

  std::printf("batch benchmark: %s; %ld CPUs, load average %.2f at start\n", o.program.c_str(),
              sysconf(_SC_NPROCESSORS_ONLN), LoadAverage());
  if (o.only.empty() || o.only == "cpu") {
    std::printf("CPU seconds (user + system, whole process tree), median of %d alternating rounds\n", o.rounds);
    std::printf("%6s %6s %10s %10s %8s %14s %10s\n", "files", "pairs", "C loop", "batch", "ratio", "batch+report",
                "wall");
    std::vector<double> batch_median, report_median;
    for (const Set& set : sets) {
      std::vector<double> cpu[3], wall;
      const std::vector<std::string> kinds[3] = {{o.loop}, BatchArgs(o, set, false, false),
                                                 BatchArgs(o, set, true, false)};
      for (int k = 0; k < 3; ++k) Run(kinds[k], set.dir, set.list.string(), false);  // warm the caches
      for (int r = 0; r < o.rounds; ++r) {
        for (int j = 0; j < 3; ++j) {
          const int k = (r + j) % 3;
          const Outcome out = Run(kinds[k], set.dir, set.list.string(), false);
          Check(out, k == 0 ? "the C loop" : "a batch");
          cpu[k].push_back(out.cpu_s);
          if (k == 1) wall.push_back(out.wall_s);
          fs::remove(work / "report.html");
        }
      }
      const double loop = Median(cpu[0]), batch = Median(cpu[1]), report = Median(cpu[2]);
      batch_median.push_back(batch);
      report_median.push_back(report);
      std::printf("%6d %6d %10.3f %10.3f %8.2f %14.3f %10.3f\n", set.files, set.pairs, loop, batch, batch / loop,
                  report, Median(wall));
      std::fflush(stdout);
    }
    for (std::size_t i = 0; i + 1 < sets.size(); i += 2) {
      std::printf("%d pairs: 4000 files cost %.2f times 1000 (no report), %.2f times with a report\n",
                  sets[i].pairs, batch_median[i + 1] / batch_median[i], report_median[i + 1] / report_median[i]);
    }
  }

  if (o.only.empty() || o.only == "memory") {
    std::printf("peak resident set of the batch process (VmHWM at its exit), MB; in brackets the largest of the tree\n");
    std::printf("%6s %6s %18s %18s\n", "files", "pairs", "no report", "report");
    for (const Set& set : sets) {
      const Outcome plain = Run(BatchArgs(o, set, false, false), set.dir, "", true);
      const Outcome report = Run(BatchArgs(o, set, true, false), set.dir, "", true);
      Check(plain, "a traced batch");
      Check(report, "a traced batch");
      fs::remove(work / "report.html");
      std::printf("%6d %6d %8.1f (%7.1f) %8.1f (%7.1f)\n", set.files, set.pairs, Mb(plain.batch_hwm_kb),
                  Mb(plain.tree_maxrss_kb), Mb(report.batch_hwm_kb), Mb(report.tree_maxrss_kb));
      std::fflush(stdout);
    }
    // Many files: the names are short, so 100,000 of them fit a command line.
    Set many{o.memory_files, 200, work / "many", work / "list-many", {}};
    many.names = Copies(work / "peak-200.dat", many.dir, o.memory_files, ShortName);
    WriteList(many.list, many.names, many.names.size());
    const Outcome plain = Run(BatchArgs(o, many, false, files_from), many.dir, "", true);
    Check(plain, "the large batch");
    std::printf("%d files of 200 pairs (%s), no report: %.1f MB (%.1f), %.1f s CPU\n", o.memory_files,
                files_from ? "--files-from" : "on the command line", Mb(plain.batch_hwm_kb),
                Mb(plain.tree_maxrss_kb), plain.cpu_s);
    // A report's growth per file, between 1000 and 10,000 files of 200 pairs.
    long hwm[2] = {0, 0};
    const int counts[2] = {1000, std::min(10000, o.memory_files)};
    for (int k = 0; k < 2; ++k) {
      many.files = counts[k];
      WriteList(many.list, many.names, many.files);
      const Outcome out = Run(BatchArgs(o, many, true, files_from), many.dir, "", true);
      Check(out, "a batch with a report");
      hwm[k] = out.batch_hwm_kb;
      fs::remove(work / "report.html");
    }
    std::printf("with a report: %.1f MB at %d files, %.1f MB at %d files: %.1f KB more per file\n", Mb(hwm[0]),
                counts[0], Mb(hwm[1]), counts[1],
                counts[1] > counts[0] ? double(hwm[1] - hwm[0]) / (counts[1] - counts[0]) : 0.0);
  }
  std::printf("load average %.2f at end\n", LoadAverage());
  fs::remove_all(work);
  return 0;
}
