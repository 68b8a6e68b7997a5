// Input recording and replay: what is recorded plays back to the same input state frame by
// frame, and a file that is not a whole replay of this version is refused with its reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/input/input.h"
#include "engine/input/module.h"
#include "engine/input/replay.h"
#include "test_world.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// Members initialise in declaration order and each needs the one before it: the world must exist
// before the input system is added to it, and script dereferences the scripted backend which that
// system hands out. Reordering them would bind references through members that do not exist yet.
struct ScriptedWorld {
  test::TestWorld w;
  InputSystem& input = w.Add<InputSystem>(SubsystemSlot::Input, InputSystem::Backend::Scripted);
  ScriptedInput& script = *input.scripted();
};

// One line per frame of what a component would read.
std::string Snapshot() {
  // The whole state becomes one string, so two runs compare with a single EXPECT_EQ and a mismatch
  // prints both states. Default stream precision keeps six significant digits; smaller float
  // differences do not show.
  std::ostringstream o;
  for (int i = 0; i < Input::touchCount(); ++i) {
    Touch t = Input::GetTouch(i);
    o << "t" << t.fingerId << ":" << TouchPhaseName(t.phase) << "@" << t.position.x << "," << t.position.y << "d"
      << t.deltaPosition.x << "," << t.deltaPosition.y << " ";
  }
  // Flags print as 0 or 1 without separators, so the three digits after "m" are held, pressed this
  // frame and released this frame, in that order.
  o << "m" << Input::GetMouseButton(0) << Input::GetMouseButtonDown(0) << Input::GetMouseButtonUp(0) << "@"
    << Input::mousePosition().x << "," << Input::mousePosition().y << " k" << Input::GetKey(KeyCode::A)
    << Input::GetKeyDown(KeyCode::A) << " h" << Input::GetAxisRaw("Horizontal") << " s" << Input::stickPosition().x << ","
    << Input::stickPosition().y;
  return o.str();
}

// The process id keeps test processes running side by side from writing to the same file.
std::string TempFile(const char* name) {
  return (fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))).string();
}

TEST(Replay, RecordedEventsPlayBackToTheSameStateEveryFrame) {
  const std::string path = TempFile("replay-roundtrip.jsonl");
  std::vector<std::string> recorded;
  int64_t frames = 0;
  {
    // This block destroys the recording world and the writer before the file is loaded and a
    // second world is built. Snapshot reads static Input functions that take no world, so the two
    // runs must not overlap.
    ScriptedWorld s;
    ReplayWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path, "9.9.9", {{"seed", 5}}, error)) << error;
    // The recorder holds writer by reference, so the frames that produce events all run inside
    // this block.
    s.input.SetRecorder([&](const InputEvent& e) { writer.Add(e); });
    int64_t f = s.script.nextFrame();
    s.script.PressFinger(f, 0, {100.25f, 200.5f});
    s.script.MoveFinger(f + 2, 0, {130.1f, 200.5f});
    s.script.MoveFinger(f + 3, 0, {90.7f, 210});
    s.script.ReleaseFinger(f + 5, 0);
    s.script.PressMouse(f + 1, 0, {10, 10});
    s.script.ReleaseMouse(f + 1, 0);  // down and up within a frame
    s.script.PressKey(f + 2, KeyCode::A);
    s.script.ReleaseKey(f + 6, KeyCode::A);
    s.script.ScrollMouse(f + 4, {0, 2});
    s.script.MoveStick(f + 6, {0.75f, -0.5f});  // the key is up again: the stick steers
    s.script.MoveStick(f + 8, {0, 0});
    // Scripted events lie at f to f + 8, so nine frames are needed to reach the last one.
    for (int i = 0; i < 9; ++i) {
      s.w.Frames(1);
      recorded.push_back(Snapshot());
      writer.Flush();
    }
    frames = s.w.engine().time().frameCount;
    // Close writes the end line with this frame count. Without an end line Load refuses the file
    // as truncated, as the next test shows.
    ASSERT_TRUE(writer.Close(frames));
    // Eleven script calls were made above; this is only a lower bound, not the exact number of
    // recorded events.
    EXPECT_GE(writer.count(), 9u);
  }
  Replay replay;
  std::string error;
  ASSERT_TRUE(replay.Load(path, "9.9.9", error)) << error;
  EXPECT_EQ(replay.frames, frames);
  EXPECT_EQ(replay.metaJson()["seed"], 5);
  ScriptedWorld s;
  // The whole recording is queued before the first frame, because each event carries the frame it
  // belongs to.
  for (const InputEvent& e : replay.events) s.script.Queue(e);
  for (size_t i = 0; i < recorded.size(); ++i) {
    s.w.Frames(1);
    EXPECT_EQ(Snapshot(), recorded[i]) << "frame " << i;
  }
  fs::remove(path);
}

TEST(Replay, FilesThatAreNotAWholeReplayOfThisVersionAreRefused) {
  const std::string path = TempFile("replay-bad.jsonl");
  // Rows that must fail after the first line start with this valid header, whose version matches
  // the one passed to Load. Rows about the header itself spell out their own.
  const std::string header = R"({"replay": "runner-input", "format": 1, "version": "1.0.0", "meta": {}})";
  struct Row {
    const char* why;
    std::string text;
    // Only a part of the message, searched for with find, so the wording around it may change.
    const char* reason;
  } rows[] = {
      {"empty", "", "empty file"},
      {"not JSON", "hello\n", "not a replay file"},
      {"another JSON file", R"({"version": 1, "values": {}})" "\n", "not a replay file"},
      {"another game version", R"({"replay": "runner-input", "format": 1, "version": "0.1.0"})" "\n", "recorded by game version 0.1.0"},
      {"another format", R"({"replay": "runner-input", "format": 7, "version": "1.0.0"})" "\n", "replay format 7"},
      {"truncated: no end line", header + "\n[3,\"FingerDown\",0,1,2]\n", "truncated"},
      {"truncated in a line", header + "\n[3,\"FingerDown\",0,1,2]\n[4,\"Finger", "not valid JSON"},
      {"end line miscounts", header + "\n[3,\"FingerDown\",0,1,2]\n{\"end\":{\"frames\":9,\"events\":2}}\n", "counts 2 events"},
      {"frames go backwards", header + "\n[5,\"FingerDown\",0,1,2]\n[4,\"FingerUp\",0,0,0]\n{\"end\":{\"frames\":9,\"events\":2}}\n",
       "backwards"},
      {"unknown kind", header + "\n[3,\"Teleport\",0,1,2]\n{\"end\":{\"frames\":9,\"events\":1}}\n", "unknown event kind"},
      {"wrong shape", header + "\n[3,\"FingerDown\",0]\n{\"end\":{\"frames\":9,\"events\":1}}\n", "[frame, \"Kind\", id, x, y]"},
      {"deep nesting", header + "\n" + std::string(5000, '[') + "\n", "nested too deeply"},
      {"after the end", header + "\n{\"end\":{\"frames\":9,\"events\":0}}\n[10,\"FingerUp\",0,0,0]\n", "after the end line"},
  };
  // In the miscount row, for example, the file holds one event while its end line claims 2, so the
  // error has to contain "counts 2 events".
  for (const Row& r : rows) {
    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // opens it. Truncation removes the previous row.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << r.text;
    Replay replay;
    std::string error;
    EXPECT_FALSE(replay.Load(path, "1.0.0", error)) << r.why;
    EXPECT_NE(error.find(r.reason), std::string::npos) << r.why << ": " << error;
  }
  // mkfifo fails on an existing path, so the last row's file has to go first.
  fs::remove(path);
  // A FIFO is refused at once instead of waiting for a writer.
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  Replay replay;
  std::string error;
  EXPECT_FALSE(replay.Load(path, "1.0.0", error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  fs::remove(path);
}

}  // namespace
