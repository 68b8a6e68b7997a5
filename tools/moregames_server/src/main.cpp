// moregames_server: serves a cross-promotion catalogue folder on 127.0.0.1 for development.
//
//   moregames_server --root content/moregames [--port 8765]
//       [--fail PATH=STATUS] [--slow PATH=SECONDS] [--malformed PATH]
//       [--huge PATH=BYTES] [--huge-chunked PATH=BYTES] [--truncate PATH=BYTES]
// Prints "port N" on its first line once it listens (N is the chosen port with --port 0), then
// serves until SIGINT or SIGTERM.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "moregames_server/server.h"

namespace {
// Turns command-line options into a running Server and keeps it alive until a signal arrives. main
// first reads all options, then builds the Server from the root, applies the collected switches
// and only then calls Start, so the first request already meets them. The signal handler only sets
// g_stop, because little else is allowed inside a handler; main polls that flag every 100 ms and
// does the actual shutdown itself.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage(const char* why) {
  std::fprintf(stderr,
               "moregames_server: %s\n"
               "usage: moregames_server --root DIR [--port N] [--fail PATH=STATUS] [--slow PATH=SECONDS]\n"
               "       [--malformed PATH] [--huge PATH=BYTES] [--huge-chunked PATH=BYTES] [--truncate PATH=BYTES]\n",
               why);
  return 2;
}

// The whole string must be consumed, so "12x" fails because end stops at 'x', and the empty string
// needs its own test because strtod leaves end on the terminator there too. A negative or NaN
// value fails out >= 0. out is written even when the result is false.
bool ParseNumber(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == '\0' && out >= 0;
}
}  // namespace

int main(int argc, char** argv) {
  std::string root;
  int port = 8765;
  struct Pending { std::string flag, arg; };
  std::vector<Pending> switches;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances i as well, so the loop does not read the value as the next option.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    // Handled before next() because help takes no value; the comma operator drops Usage's 2 and
    // exits with 0.
    if (a == "--help" || a == "-h") return Usage("help"), 0;
    const char* v = next();
    if (!v) return Usage(("missing value after " + a).c_str());
    if (a == "--root") root = v;
    else if (a == "--port") {
      double p = 0;
      if (!ParseNumber(v, p) || p > 65535) return Usage("bad --port");
      port = static_cast<int>(p);
    } else if (a == "--fail" || a == "--slow" || a == "--malformed" || a == "--huge" || a == "--huge-chunked" ||
               a == "--truncate") {
      // Kept for later because --root may still follow, and the Server needs the root when it is
      // built.
      switches.push_back({a, v});
    } else {
      return Usage(("unknown option " + a).c_str());
    }
  }
  if (root.empty()) return Usage("--root is required");

  moregames_server::Server server(root);
  for (auto& s : switches) {
    if (s.flag == "--malformed") {
      server.SetMalformed(s.arg);
      continue;
    }
    std::string path, value;
    double n = 0;
    if (!moregames_server::SplitSwitch(s.arg, path, value) || !ParseNumber(value, n))
      return Usage(("bad " + s.flag + " " + s.arg + " (want PATH=NUMBER)").c_str());
    if (s.flag == "--fail") server.SetFailure(path, static_cast<int>(n));
    else if (s.flag == "--slow") server.SetSlow(path, n);
    else if (s.flag == "--huge") server.SetHuge(path, static_cast<size_t>(n), true);
    else if (s.flag == "--huge-chunked") server.SetHuge(path, static_cast<size_t>(n), false);
    else if (s.flag == "--truncate") server.SetTruncated(path, static_cast<size_t>(n));
  }
  int bound = server.Start(port);
  if (bound <= 0) {
    std::fprintf(stderr, "moregames_server: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("port %d\n", bound);
  // A piped stdout is usually buffered in full, so without the flush a parent process waiting for
  // the port line would not see it.
  std::fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server.Stop();
  return 0;
}
