// Audio on the silent device: play positions advance exactly with frames, loops wrap, one-shots
// end, listener volume and pause act on the mixed output; clip recipes synthesise and refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/audio/module.h"
#include "engine/core/log.h"
#include "test_world.h"
#include "test_log.h"
#include "engine/core/json.h"

using namespace engine;

namespace {

// Builds a clip from a recipe with a single 440 Hz tone part. A refused recipe marks the test as
// failed and still returns the null pointer, because EXPECT_TRUE does not stop the test.
std::shared_ptr<AudioClip> Tone(float seconds, const char* wave = "square", float volume = 0.8f) {
  std::string error;
  Json r = {{"sampleRate", 22050},
            {"parts", {{{"type", "tone"}, {"wave", wave}, {"freq", 440}, {"duration", seconds}, {"volume", volume}}}}};
  auto c = AudioClip::FromRecipe("tone", r, error);
  EXPECT_TRUE(c) << error;
  return c;
}

struct AudioWorld {
  test::TestWorld w;  // 0.02 s frames
  // The initialiser uses w, so w must stay declared above this member.
  AudioSystem& audio = w.Add<AudioSystem>(SubsystemSlot::Audio, true);
  AudioWorld() { RegisterAudioTypes(w.engine()); }
  // Spawns an object with playOnAwake off, so the source stays quiet until the test calls Play,
  // and sets the clip and loop flag afterwards through the setters. The AudioSource type named in
  // the JSON was registered by the constructor.
  AudioSource* Source(std::shared_ptr<AudioClip> clip, bool loop = false) {
    Object* o = w.Spawn(R"({"name": "Speaker", "components": [{"type": "AudioSource", "playOnAwake": false}]})");
    auto* s = o->GetComponent<AudioSource>();
    s->setClip(std::move(clip));
    s->setLoop(loop);
    return s;
  }
};

TEST(Audio, PlayPositionAdvancesWithFrames) {
  AudioWorld a;
  ASSERT_TRUE(a.audio.ok());
  ASSERT_TRUE(a.audio.silent());
  AudioSource* s = a.Source(Tone(1.0f));
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.0f);
  s->Play();
  // Ten frames of 0.02 s make 0.2 s of playback.
  a.w.Frames(10);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.2f, 1e-3f);
  s->Pause();
  // These five frames would add 0.1 s if the pause leaked. After UnPause, five more frames take
  // the position from 0.2 to 0.3.
  a.w.Frames(5);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.2f, 1e-3f) << "paused: the position holds";
  s->UnPause();
  a.w.Frames(5);
  EXPECT_NEAR(s->time(), 0.3f, 1e-3f);
  // From 0.9 s, ten frames would reach 1.1 s, past the end of the 1.0 s clip, so a source that
  // does not loop must stop.
  s->setTime(0.9f);
  a.w.Frames(10);
  EXPECT_FALSE(s->isPlaying()) << "the clip ended";
  EXPECT_EQ(s->time(), 1.0f) << "a clip that played to its end reads its length";
  s->Play();
  a.w.Frames(1);
  EXPECT_NEAR(s->time(), 0.02f, 1e-3f) << "Play restarts";
  s->Stop();
  EXPECT_EQ(s->time(), 0.0f) << "stopped";
}

// OpenAL has one current context per process: a newer engine's audio going away must not leave
// the older engine's without one.
TEST(Audio, AnOlderEngineKeepsSoundingAfterANewerOneIsGone) {
  AudioWorld a;
  AudioSource* first = a.Source(Tone(1.0f), /*loop=*/true);
  first->Play();
  a.w.Frames(5);
  // Shows that A is audible before B exists, so a later silence can be blamed on B going away.
  ASSERT_GT(a.audio.lastPeak(), 0.1f);
  {
    // B lives only inside this block and is destroyed at the closing brace. A runs no frames
    // meanwhile, so its position waits at 0.1 s and five later frames bring it to 0.2 s.
    AudioWorld b;
    AudioSource* other = b.Source(Tone(1.0f));
    other->Play();
    b.w.Frames(5);
    EXPECT_GT(b.audio.lastPeak(), 0.1f);
    EXPECT_NEAR(other->time(), 0.1f, 1e-3f);
  }
  a.w.Frames(5);
  EXPECT_TRUE(first->isPlaying());
  EXPECT_NEAR(first->time(), 0.2f, 1e-3f) << "A's voice went on from where it was";
  EXPECT_GT(a.audio.lastPeak(), 0.1f);
  // Made after B is gone: the looping voice checked above was created earlier, so it could not
  // show that creating new sounds still works.
  AudioSource* second = a.Source(Tone(0.5f));
  second->Play();
  a.w.Frames(2);
  EXPECT_TRUE(second->isPlaying()) << "new voices and buffers are made in A's context";
}

// Two sources share one 0.15 s clip for 0.2 s. The looping one wraps to 0.2 - 0.15 = 0.05 s, while
// the one-shot passes its end and stops.
TEST(Audio, LoopWrapsAndOneShotEnds) {
  AudioWorld a;
  auto clip = Tone(0.15f);
  AudioSource* looping = a.Source(clip, true);
  AudioSource* once = a.Source(clip, false);
  looping->Play();
  once->PlayOneShot(clip, 0.5f);
  // isPlaying also counts a one-shot, though Play was never called on this source.
  EXPECT_TRUE(once->isPlaying());
  a.w.Frames(10);  // 0.2 s
  EXPECT_TRUE(looping->isPlaying());
  EXPECT_NEAR(looping->time(), 0.05f, 1e-3f);
  EXPECT_FALSE(once->isPlaying());
  EXPECT_EQ(once->time(), 0.0f) << "a one-shot does not move the main position";
  looping->Stop();
  EXPECT_FALSE(looping->isPlaying());
}

TEST(Audio, ListenerVolumeMuteAndPauseActOnTheOutput) {
  AudioWorld a;
  AudioSource* s = a.Source(Tone(2.0f, "square", 1.0f), true);
  s->Play();
  a.w.Frames(3);
  // The reference peak, taken at default volumes. The rows below are fractions of it, so the test
  // does not depend on the absolute level of the mix.
  float full = a.audio.lastPeak();
  ASSERT_GT(full, 0.2f);
  // The expected fraction is the master volume, capped at 1, times the source volume, or 0 when
  // muted: 0.5 x 0.5 gives 0.25. The last row ends at full volume and unmuted, which the pause
  // checks below start from.
  struct Row {
    float master, volume;
    bool mute;
    float expected;  // fraction of the full peak
    const char* why;
  } rows[] = {
      {0.5f, 1.0f, false, 0.5f, "master volume halves the output"},
      {0.5f, 0.5f, false, 0.25f, "source volume multiplies the master volume"},
      {1.0f, 1.0f, true, 0.0f, "mute silences"},
      {3.0f, 1.0f, false, 1.0f, "the master volume clamps at 1"},
  };
  for (const Row& r : rows) {
    // Sets all three controls for every row, so no setting carries over from the row before. The
    // tolerance is 2% of the full peak.
    AudioListener::setVolume(r.master);
    s->setVolume(r.volume);
    s->setMute(r.mute);
    a.w.Frames(3);
    EXPECT_NEAR(a.audio.lastPeak(), full * r.expected, 0.02f * full) << r.why;
  }

  // The listener's pause freezes positions but leaves isPlaying true, unlike AudioSource::Pause in
  // the first test. Five frames after the pause is lifted, the position is 0.1 s beyond this
  // value.
  float before = s->time();
  AudioListener::setPause(true);
  a.w.Frames(5);
  EXPECT_TRUE(s->isPlaying()) << "the listener's pause does not stop sources";
  EXPECT_EQ(a.audio.lastPeak(), 0.0f);
  EXPECT_NEAR(s->time(), before, 1e-3f);
  // Started while the listener is paused, this source stays at 0 for two frames, then moves
  // together with the first one: both gain 0.1 s in the five frames after the pause.
  AudioSource* late = a.Source(Tone(1.0f));
  late->Play();
  a.w.Frames(2);
  EXPECT_EQ(late->time(), 0.0f) << "a source started during the pause waits";
  AudioListener::setPause(false);
  a.w.Frames(5);
  EXPECT_NEAR(s->time(), before + 0.1f, 1e-3f);
  EXPECT_NEAR(late->time(), 0.1f, 1e-3f);
}

TEST(Audio, DisablingStopsAndPlayOnAwakePlays) {
  // Both messages belong to the last Spawn of this test, the second snippet, whose clip does not
  // exist.
  engine::test::ExpectLog("<Snippet2>: Bad: AudioSource.clip: dangling asset reference clip:no_such_clip: file not found: ");
  engine::test::ExpectLog("Scene \"Scenes/Snippet2\" refused (1 error)");
  AudioWorld a;
  // The entry leaves playOnAwake out, so this also checks that it is on by default.
  Object* o = a.w.Spawn(R"({"name": "Music", "components": [{"type": "AudioSource", "clip": "clip:test_tone", "loop": true}]})");
  ASSERT_NE(o, nullptr) << "clip:test_tone loads from content/clips";
  auto* s = o->GetComponent<AudioSource>();
  EXPECT_TRUE(s->isPlaying()) << "playOnAwake";
  EXPECT_NEAR(s->clip->length(), 0.5f, 1e-4f);
  // Deactivating the object stops the source, and reactivating starts it again without a call to
  // Play.
  o->SetActive(false);
  EXPECT_FALSE(s->isPlaying());
  o->SetActive(true);
  EXPECT_TRUE(s->isPlaying());
  Log::ResetCounts();
  // A missing clip refuses the whole object: Spawn returns null instead of a source without a
  // clip.
  EXPECT_EQ(a.w.Spawn(R"({"name": "Bad", "components": [{"type": "AudioSource", "clip": "clip:no_such_clip"}]})"), nullptr);
}

TEST(ClipRecipe, SynthesisesWhatTheRecipeSays) {
  std::string error;
  // Note names and a plain frequency can be mixed in one list. The length is 3 x 0.1 + 2 x 0.05 =
  // 0.4 s. At 8000 samples per second the first note fills samples 0 to 799 and the first gap 800
  // to 1199; the silence check below keeps ten samples away from both edges of the gap.
  Json seq = {{"sampleRate", 8000},
              {"parts", {{{"type", "sequence"}, {"notes", {"A4", "C#5", 880}}, {"noteDuration", 0.1}, {"gap", 0.05}}}}};
  auto c = AudioClip::FromRecipe("seq", seq, error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->frequency(), 8000);
  EXPECT_NEAR(c->length(), 0.4f, 1e-3f) << "three notes and two gaps";
  // The first note is A4: about 2 x 440 x 0.1 sign changes.
  int crossings = 0;
  // Counts sign changes over the 800 samples of the first note, with zero taken as positive. The
  // tolerance of 3 allows for crossings lost or gained at the ends of the note.
  for (int i = 1; i < 800; ++i) crossings += (c->data()[i - 1] < 0) != (c->data()[i] < 0);
  EXPECT_NEAR(crossings, 88, 3);
  // The gap between notes is silent.
  for (int i = 810; i < 1190; ++i) ASSERT_EQ(c->data()[i], 0) << i;

  // The explicit length overrides the 0.2 s of the part, so the clip lasts 1.0 s.
  Json fixed = {{"length", 1.0}, {"parts", {{{"type", "noise"}, {"duration", 0.2}, {"lowpass", 0.5}}}}};
  auto n = AudioClip::FromRecipe("noise", fixed, error);
  ASSERT_TRUE(n) << error;
  EXPECT_NEAR(n->length(), 1.0f, 1e-4f);
  auto n2 = AudioClip::FromRecipe("noise", fixed, error);
  EXPECT_EQ(n->data(), n2->data()) << "noise is the same on every load";
}

TEST(ClipRecipe, EveryContentRecipeLoads) {
  AudioWorld a;
  int count = 0;
  for (auto& entry : std::filesystem::directory_iterator(std::string(RUNNER_SOURCE_DIR) + "/content/clips")) {
    if (entry.path().extension() != ".json") continue;
    std::string error;
    // Assets are loaded by name without the extension, so the stem of the file is passed.
    auto clip = a.w.engine().assets().Load<AudioClip>(entry.path().stem().string(), &error);
    ASSERT_TRUE(clip) << entry.path() << ": " << error;
    EXPECT_GT(clip->length(), 0.0f) << entry.path();
    int16_t peak = 0;
    // The largest absolute sample must exceed 1000, about 3% of the 16-bit range, so a recipe that
    // loads but yields near silence fails.
    for (int16_t v : clip->data()) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
    EXPECT_GT(peak, 1000) << entry.path() << " is audible";
    ++count;
  }
  // Without this, an empty directory would pass, as the loop would check nothing.
  EXPECT_GE(count, 1);
}

// Every part and note within its own limits, but hours of samples in all: refused at once
// instead of synthesising for seconds at load.
TEST(ClipRecipe, RefusesARecipeTooHeavyToSynthesise) {
  // 256 parts of 256 notes, 30 s each at 48000 samples per second, come to about 94 billion note
  // samples. The 30 s stay within the duration limit; the next test has 31 s refused.
  Json notes = Json::array();
  for (int i = 0; i < 256; ++i) notes.push_back(220 + i);
  Json parts = Json::array();
  for (int i = 0; i < 256; ++i) parts.push_back({{"type", "chord"}, {"notes", notes}, {"duration", 30}});
  std::string error;
  EXPECT_FALSE(AudioClip::FromRecipe("heavy", {{"sampleRate", 48000}, {"parts", parts}}, error));
  EXPECT_NE(error.find("more than the limit"), std::string::npos) << error;
}

// The rows are well-formed JSON, so the refusal comes from FromRecipe and not from the parser. The
// first row shows that a missing duration is reported like a zero one.
TEST(ClipRecipe, RefusesBrokenRecipes) {
  struct Row {
    const char* json;
    const char* reason;
  } rows[] = {
      {R"({"parts": [{"type": "tone", "freq": 440}]})", "\"duration\" must be > 0"},
      {R"({"parts": [{"type": "tone", "freq": "H4", "duration": 1}]})", "bad note name"},
      {R"({"parts": [{"type": "tone", "wave": "pulse", "duration": 1}]})", "unknown wave"},
      {R"({"parts": [{"type": "tone", "duration": 1, "colour": 1}]})", "unknown key"},
      {R"({"parts": [{"type": "chord", "duration": 1, "notes": []}]})", "non-empty list"},
      {R"({"parts": [{"type": "tone", "duration": 31}]})", "out of range"},
      {R"({"sampleRate": 100, "parts": []})", "out of range"},
      {R"({"parts": {}})", "must be a list"},
      {R"([1, 2])", "a JSON object"},
  };
  for (const Row& r : rows) {
    // Declared inside the loop, so a message left by one row cannot satisfy the next.
    std::string error;
    EXPECT_EQ(AudioClip::FromRecipe("bad", Json::parse(r.json), error), nullptr) << r.json;
    EXPECT_NE(error.find(r.reason), std::string::npos) << r.json << " -> " << error;
  }
}

}  // namespace
