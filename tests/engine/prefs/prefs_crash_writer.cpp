// Saves the store in a loop until killed: prefs_crash_writer <file>.
// Continues from the file's counter, writes one byte to stdout after its first save.
#include <unistd.h>

#include <cstdio>

#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "prefs_crash_content.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: prefs_crash_writer <file>\n");
    return 2;
  }
  engine::Log::SetEchoLevel(engine::LogType::Error);
  engine::PrefsStore store(argv[1]);
  store.Load();
  int c = store.GetInt("counter", 0);
  for (bool first = true;; first = false) {
    ++c;
    store.SetInt("counter", c);
    store.SetFloat("half", prefs_crash::Half(c));
    for (int i = 0; i < prefs_crash::kBlobs; ++i) store.SetString(prefs_crash::BlobKey(i), prefs_crash::Blob(c, i));
    if (!store.Save()) return 1;
    if (first && ::write(1, "R", 1) != 1) return 1;
  }
}
