// Long-run checks of the game as a player's machine runs it, outside the test executables:
//
//   soak crash  SKYCHAIN USER_DIR [KILLS] [SEED]
//     Plays the bot and kills it with SIGKILL at KILLS random moments (200 by default), the same
//     user dir throughout. After each kill: the store opens, its integrity check passes, and
//     the coin total is never below the last total a level report gave as stored.
//   soak memory SKYCHAIN USER_DIR [LEVELS]
//     Plays LEVELS levels (1000 by default) in one process and samples its resident memory at
//     each level's end; after the first tenth (warm-up) it must stay flat.
//
// Exit 0 when every check held, 1 with a line on what failed.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Starts `args` with stdout to `out` (a file or a pipe) and stderr to /dev/null.
pid_t Spawn(const std::vector<std::string>& args, int out) {
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out, 1);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The coins of the last complete report line in `path`, or -1 when there is none.
long long LastReportedCoins(const std::string& path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line))
    if (!in.eof()) last = line;  // a line cut by the kill has no newline
  const auto at = last.find("\"coins\":");
  return at == std::string::npos ? -1 : std::atoll(last.c_str() + at + 8);
}

// Opens the store as the game would after a crash; "" or what is wrong. `coins` gets the total.
std::string CheckStore(const std::string& file, long long& coins) {
  coins = 0;
  if (!fs::exists(file)) return "";  // killed before the first write
  sqlite3* db = nullptr;
  std::string problem;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    problem = std::string("cannot open: ") + sqlite3_errmsg(db);
  } else {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const std::string result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      if (result != "ok") problem = "integrity check: " + result;
    } else {
      problem = std::string("integrity check did not run: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
    if (problem.empty() &&
        sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'TotalCoin'", -1, &stmt, nullptr) == SQLITE_OK) {
      if (sqlite3_step(stmt) == SQLITE_ROW) {
        if (sqlite3_column_type(stmt, 0) != SQLITE_INTEGER) problem = "TotalCoin is not an integer";
        coins = sqlite3_column_int64(stmt, 0);
      }
      sqlite3_finalize(stmt);
    }
  }
  sqlite3_close_v2(db);
  return problem;
}

int Crash(const std::string& bin, const std::string& userDir, int kills, unsigned seed) {
  fs::create_directories(userDir);
  const std::string store = userDir + "/prefs.sqlite3", report = userDir + "/soak-report.jsonl";
  std::mt19937 rng(seed);
  // Between a moment in start-up and a few levels in, so kills land in every phase of play.
  std::uniform_int_distribution<int> delayMs(5, 1500);
  long long floor = 0;  // the highest total reported as stored so far
  int levels = 0;
  for (int i = 1; i <= kills; ++i) {
    const int out = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = Spawn({bin, "sim", "--autoplay", "--levels", "1000000", "--seed", std::to_string(rng()),
                             "--user-dir", userDir, "--report", "-"},
                            out);
    ::close(out);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFSIGNALED(status)) {
      std::cerr << "soak crash: run " << i << " ended by itself (status " << status << ") before the kill\n";
      return 1;
    }
    long long coins = 0;
    const std::string problem = CheckStore(store, coins);
    if (!problem.empty()) {
      std::cerr << "soak crash: after kill " << i << ": " << problem << "\n";
      return 1;
    }
    if (coins < floor) {
      std::cerr << "soak crash: after kill " << i << " the store holds " << coins << " coins, below the " << floor
                << " reported as stored\n";
      return 1;
    }
    const long long reported = LastReportedCoins(report);
    if (reported >= 0 && coins < reported) {
      std::cerr << "soak crash: after kill " << i << " the store holds " << coins << " coins; the last report said "
                << reported << "\n";
      return 1;
    }
    floor = std::max(floor, reported);
    std::ifstream lines(report);
    levels += static_cast<int>(std::count(std::istreambuf_iterator<char>(lines), {}, '\n'));
  }
  std::cout << "soak crash: " << kills << " kills survived (" << levels << " levels ended between them); store intact, "
            << "coins never below the reported total (" << floor << " last)\n";
  return 0;
}

long long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  return -1;
}

int Memory(const std::string& bin, const std::string& userDir, int levels) {
  fs::create_directories(userDir);
  int fds[2];
  if (pipe(fds) != 0) return 1;
  const pid_t pid = Spawn(
      {bin, "sim", "--autoplay", "--levels", std::to_string(levels), "--user-dir", userDir, "--report", "-"}, fds[1]);
  ::close(fds[1]);
  FILE* in = fdopen(fds[0], "r");
  const int warmUp = std::max(1, levels / 10);
  long long warm = -1, peak = 0, last = 0;
  int ended = 0;
  char buf[512];
  while (fgets(buf, sizeof buf, in)) {
    ++ended;
    last = RssKb(pid);
    if (ended == warmUp) warm = last;
    if (ended >= warmUp) peak = std::max(peak, last);
  }
  fclose(in);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || ended != levels) {
    std::cerr << "soak memory: the run ended after " << ended << " of " << levels << " levels (status " << status
              << ")\n";
    return 1;
  }
  // Flat: the peak after warm-up within 8 MB or 10% of the warm figure, whichever is larger.
  const long long allowed = std::max(8 * 1024LL, warm / 10);
  std::cout << "soak memory: " << levels << " levels in one process; resident " << warm / 1024 << " MB after " << warmUp
            << " levels, peak " << peak / 1024 << " MB after, " << last / 1024 << " MB at the last\n";
  if (warm < 0 || peak - warm > allowed) {
    std::cerr << "soak memory: grew by " << (peak - warm) / 1024 << " MB after warm-up (allowed " << allowed / 1024
              << " MB)\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: soak crash SKYCHAIN USER_DIR [KILLS] [SEED] | soak memory SKYCHAIN USER_DIR [LEVELS]\n";
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "crash")
    return Crash(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 200,
                 argc > 5 ? static_cast<unsigned>(std::atoll(argv[5])) : 1u);
  if (mode == "memory") return Memory(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 1000);
  std::cerr << "soak: unknown mode " << mode << "\n";
  return 2;
}
