// Synthesis of clip recipes (format: include/engine/audio/clip_recipe.md).
#include <cctype>
#include <cmath>
#include <cstdint>
#include <random>

#include <fmt/format.h>

#include "engine/audio/audio.h"
#include "engine/core/json.h"

namespace engine {

namespace {

constexpr int kMaxParts = 256, kMaxNotes = 256;
constexpr double kMaxSeconds = 30;
// The work of synthesising a clip is the sum of its voices' lengths: a recipe may hold many
// short voices or a few long ones, but not 256 parts of 256 notes of 30 s each (hours of
// samples, seconds of loading). Past this budget the recipe is refused.
constexpr double kMaxVoiceSeconds = 120;

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// Times are in seconds. The defaults give a 5 ms fade at each end, which keeps a tone from
// clicking when it starts or stops.
struct Envelope {
  double attack = 0.005, decay = 0, sustain = 1, release = 0.005;
  // Release lies inside the duration and multiplies whatever level the other stages give. With
  // attack 0.1, decay 0.2, sustain 0.5, release 0.2 and a duration of 1: t = 0.05 gives 0.5, t =
  // 0.2 gives 0.75, t = 0.5 gives 0.5, and t = 0.9 gives 0.5 * 0.5 = 0.25.
  double At(double t, double duration) const {
    double a = 1;
    if (attack > 0 && t < attack) a = t / attack;
    else if (decay > 0 && t < attack + decay) a = 1 - (1 - sustain) * (t - attack) / decay;
    else a = (decay > 0 || sustain < 1) ? sustain : 1;
    double left = duration - t;
    if (release > 0 && left < release) a *= std::max(0.0, left / release);
    return a;
  }
};

// Accepts a frequency in Hz or a letter, an optional # or b, and an octave. The letter may be
// lower case, so "bb4" is B flat: the first b is the note, the second the accidental.
bool ParseNote(const Json& j, double& hz, std::string& error) {
  if (j.is_number()) {
    hz = j.get<double>();
  } else if (j.is_string()) {
    std::string s = j.get<std::string>();
    static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (s.size() < 2 || std::toupper(static_cast<unsigned char>(s[0])) < 'A' || std::toupper(static_cast<unsigned char>(s[0])) > 'G') {
      error = "bad note name \"" + s + "\" (use e.g. A4, C#5, Eb3 or a frequency)";
      return false;
    }
    int semi = kSemis[std::toupper(static_cast<unsigned char>(s[0])) - 'A'];
    size_t i = 1;
    if (s[i] == '#') ++semi, ++i;
    else if (s[i] == 'b') --semi, ++i;
    // What follows the accidental must be one digit, or a minus sign and one digit, so octaves run
    // from -9 to 9 and stoi below cannot fail. "A#" has no octave and "C10" has two digits; both
    // are refused.
    if (i >= s.size() || i + 2 < s.size() || !std::isdigit(static_cast<unsigned char>(s.back())) ||
        (i + 2 == s.size() && s[i] != '-')) {
      error = "bad note name \"" + s + "\" (use e.g. A4, C#5, Eb3 or a frequency)";
      return false;
    }
    int octave = std::stoi(s.substr(i));
    // Octaves change at C, and A4 is note 69: (4 + 1) * 12 + 9. Eb3 gives 48 + 4 - 1 = 51, about
    // 155.6 Hz. Cb and B# simply spill into the neighbouring octave.
    int midi = (octave + 1) * 12 + semi;
    hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
  } else {
    error = "a note is a frequency or a note name";
    return false;
  }
  if (!(hz > 0 && hz < 20000)) {
    error = "note frequency out of range 0..20000 Hz";
    return false;
  }
  return true;
}

// A missing key succeeds and leaves `out` alone, so the caller's initial value is the default and
// is not range-checked itself. Both limits are inclusive.
bool Num(const Json& part, const char* key, double& out, double lo, double hi, std::string& error) {
  auto it = part.find(key);
  if (it == part.end()) return true;
  if (!it->is_number()) {
    error = std::string("\"") + key + "\" must be a number";
    return false;
  }
  out = it->get<double>();
  if (!(out >= lo && out <= hi)) {
    error = std::string("\"") + key + "\" out of range " + std::to_string(lo) + ".." + std::to_string(hi);
    return false;
  }
  return true;
}

// The phase counts cycles, not radians, and only its fraction matters. The triangle rises from -1
// at 0 to 1 at 0.5 and falls back. Noise ignores the phase and draws a new random number for each
// sample.
double Osc(Wave w, double phase, std::mt19937& rng) {
  double p = phase - std::floor(phase);
  switch (w) {
    case Wave::Sine: return std::sin(2 * M_PI * p);
    case Wave::Square: return p < 0.5 ? 1 : -1;
    case Wave::Saw: return 2 * p - 1;
    case Wave::Triangle: return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
    case Wave::Noise: return std::uniform_real_distribution<double>(-1, 1)(rng);
  }
  return 0;
}

struct Voice {
  Wave wave = Wave::Sine;
  double f0 = 440, f1 = 440, start = 0, duration = 0, volume = 1, lowpass = 0;
  Envelope env;
};

// Adds the voice to what is already in `mix`, growing it with silence as needed, so overlapping
// voices sum. The sum may exceed 1 here; FromRecipe limits it at the end.
void Render(const Voice& v, int rate, std::vector<double>& mix, std::mt19937& rng) {
  size_t first = static_cast<size_t>(std::llround(v.start * rate));
  size_t count = static_cast<size_t>(std::llround(v.duration * rate));
  if (mix.size() < first + count) mix.resize(first + count, 0.0);
  double phase = 0, filtered = 0;
  for (size_t i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / rate;
    // The glide is linear in Hz: from 440 to 880 the midpoint is 660.
    double f = v.f0 + (v.f1 - v.f0) * (v.duration > 0 ? t / v.duration : 0);
    double s = Osc(v.wave, phase, rng);
    // A one-pole low-pass, applied to noise only. At 0.9 the output moves a tenth of the way to
    // each new sample. ParsePart caps the value at 0.999 so that the output keeps moving.
    if (v.wave == Wave::Noise && v.lowpass > 0) s = filtered = filtered + (s - filtered) * (1 - v.lowpass);
    mix[first + i] += s * v.volume * v.env.At(t, v.duration);
    // The phase is accumulated rather than computed as f * t, which would make the pitch of a
    // glide wrong. At 22050 samples per second, 441 Hz adds 0.02 per sample, or 50 samples per
    // cycle.
    phase += f / rate;
  }
}

// Checks one part and appends its voices to `out`: one for a tone or noise, one per note for a
// chord or sequence. After a failure `out` may already hold some of them, so the caller must drop
// the whole list.
bool ParsePart(const Json& part, int index, std::vector<Voice>& out, std::string& error) {
  auto fail = [&](const std::string& why) {
    error = "part " + std::to_string(index) + ": " + why;
    return false;
  };
  if (!part.is_object()) return fail("expected an object");
  static const char* kKeys[] = {"type", "wave", "freq", "freqEnd", "start", "duration", "volume", "envelope",
                                "lowpass", "notes", "noteDuration", "gap"};
  // Unknown keys are errors, so a misspelt "volume" is reported instead of quietly leaving the
  // default in force.
  for (auto it = part.begin(); it != part.end(); ++it) {
    bool known = false;
    for (auto* k : kKeys) known = known || it.key() == k;
    if (!known) return fail("unknown key \"" + it.key() + "\"");
  }
  std::string type = part.value("type", std::string("tone"));
  Voice v;
  std::string wave = part.contains("wave") && part["wave"].is_string() ? part["wave"].get<std::string>()
                                                                       : (type == "noise" ? "noise" : "sine");
  if (wave == "sine") v.wave = Wave::Sine;
  else if (wave == "square") v.wave = Wave::Square;
  else if (wave == "saw") v.wave = Wave::Saw;
  else if (wave == "triangle") v.wave = Wave::Triangle;
  else if (wave == "noise") v.wave = Wave::Noise;
  else return fail("unknown wave \"" + wave + "\" (sine, square, saw, triangle, noise)");
  std::string e;
  if (!Num(part, "start", v.start, 0, kMaxSeconds, e) || !Num(part, "duration", v.duration, 0, kMaxSeconds, e) ||
      !Num(part, "volume", v.volume, 0, 4, e) || !Num(part, "lowpass", v.lowpass, 0, 0.999, e))
    return fail(e);
  if (part.contains("freq") && !ParseNote(part["freq"], v.f0, e)) return fail(e);
  // Must follow "freq" and precede "freqEnd": a part without an end frequency then holds its pitch
  // instead of gliding towards 440.
  v.f1 = v.f0;
  if (part.contains("freqEnd") && !ParseNote(part["freqEnd"], v.f1, e)) return fail(e);
  if (part.contains("envelope")) {
    const Json& env = part["envelope"];
    if (!env.is_object()) return fail("\"envelope\" must be an object");
    // A given envelope starts from no shaping at all, so omitted stages are off; the 5 ms fades
    // apply only when the key is absent.
    v.env = Envelope{0, 0, 1, 0};
    if (!Num(env, "attack", v.env.attack, 0, kMaxSeconds, e) || !Num(env, "decay", v.env.decay, 0, kMaxSeconds, e) ||
        !Num(env, "sustain", v.env.sustain, 0, 1, e) || !Num(env, "release", v.env.release, 0, kMaxSeconds, e))
      return fail("envelope: " + e);
  }

  std::vector<double> notes;
  if (type == "chord" || type == "sequence") {
    if (!part.contains("notes") || !part["notes"].is_array() || part["notes"].empty())
      return fail("\"notes\" must be a non-empty list");
    if (part["notes"].size() > kMaxNotes) return fail("more than 256 notes");
    for (auto& n : part["notes"]) {
      double hz = 0;
      if (!ParseNote(n, hz, e)) return fail(e);
      notes.push_back(hz);
    }
  }
  if (type == "tone" || type == "noise") {
    if (v.duration <= 0) return fail("\"duration\" must be > 0");
    out.push_back(v);
  } else if (type == "chord") {
    if (v.duration <= 0) return fail("\"duration\" must be > 0");
    for (double hz : notes) {
      Voice n = v;
      n.f0 = n.f1 = hz;
      // Sharing the volume keeps a chord no louder than a single tone: 0.9 over three notes gives
      // 0.3 each.
      n.volume = v.volume / static_cast<double>(notes.size());
      out.push_back(n);
    }
  } else if (type == "sequence") {
    double noteDuration = 0.1, gap = 0;
    if (!Num(part, "noteDuration", noteDuration, 0.001, kMaxSeconds, e) || !Num(part, "gap", gap, 0, kMaxSeconds, e))
      return fail(e);
    // Notes run one after another and the part's own "duration" is not used. Start 1, noteDuration
    // 0.2 and gap 0.05 place notes at 1, 1.25 and 1.5.
    double t = v.start;
    for (double hz : notes) {
      Voice n = v;
      n.f0 = n.f1 = hz;
      n.start = t;
      n.duration = noteDuration;
      out.push_back(n);
      t += noteDuration + gap;
    }
  } else {
    return fail("unknown type \"" + type + "\" (tone, noise, chord, sequence)");
  }
  // Voices of earlier parts are tested again, but they have already passed, so a failure always
  // belongs to this part. The limit also bounds the mix buffer that Render grows.
  for (auto& o : out)
    if (o.start + o.duration > kMaxSeconds) return fail("ends after 30 s");
  return true;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::FromRecipe(std::string name, const Json& recipe, std::string& error) {
  if (!recipe.is_object()) {
    error = "a recipe is a JSON object";
    return nullptr;
  }
  for (auto it = recipe.begin(); it != recipe.end(); ++it)
    if (it.key() != "description" && it.key() != "sampleRate" && it.key() != "volume" && it.key() != "length" &&
        it.key() != "parts") {
      error = "unknown key \"" + it.key() + "\"";
      return nullptr;
    }
  // A negative length stands for "not given", which a recipe cannot write itself because Num
  // requires at least 0.
  double rate = 22050, volume = 1, length = -1;
  if (!Num(recipe, "sampleRate", rate, 8000, 48000, error) || !Num(recipe, "volume", volume, 0, 4, error) ||
      !Num(recipe, "length", length, 0, kMaxSeconds, error))
    return nullptr;
  if (!recipe.contains("parts") || !recipe["parts"].is_array()) {
    error = "\"parts\" must be a list";
    return nullptr;
  }
  const Json& parts = recipe["parts"];
  if (parts.size() > kMaxParts) {
    error = "more than 256 parts";
    return nullptr;
  }
  std::vector<Voice> voices;
  for (size_t i = 0; i < parts.size(); ++i)
    if (!ParsePart(parts[i], static_cast<int>(i), voices, error)) return nullptr;

  double voiceSeconds = 0;
  // Summed before any rendering, so a refused recipe costs only its parsing. A chord of four 30 s
  // notes comes to exactly 120 and passes; five make 150 and do not.
  for (const auto& v : voices) voiceSeconds += v.duration;
  if (voiceSeconds > kMaxVoiceSeconds) {
    error = fmt::format("its voices last {:.0f} s in all, more than the limit of {:.0f} s", voiceSeconds, kMaxVoiceSeconds);
    return nullptr;
  }
  int r = static_cast<int>(rate);
  std::vector<double> mix;
  std::mt19937 rng(0x5eed);  // noise is the same on every load
  // All voices draw from the one generator in turn, so reordering parts or changing the length of
  // a noise voice alters the noise of those after it.
  for (auto& v : voices) Render(v, r, mix, rng);
  // An explicit length cuts the mix or pads it with silence; 0 gives an empty clip. Otherwise the
  // clip ends with its last voice.
  if (length >= 0) mix.resize(static_cast<size_t>(std::llround(length * r)), 0.0);
  std::vector<int16_t> pcm(mix.size());
  // Clamping before the conversion makes loud mixes flatten at full scale; without it they would
  // overflow 16 bits. Half scale, 0.5, becomes 16384.
  for (size_t i = 0; i < mix.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(mix[i] * volume, -1.0, 1.0) * 32767));
  return Create(std::move(name), std::move(pcm), r);
}

// Samples are a single channel, which is how BufferOf uploads them. A frequency of zero or less is
// replaced by 44100 rather than reported.
std::shared_ptr<AudioClip> AudioClip::Create(std::string name, std::vector<int16_t> samples, int frequency) {
  auto c = std::make_shared<AudioClip>();
  c->name_ = std::move(name);
  c->samples_ = std::move(samples);
  c->frequency_ = frequency > 0 ? frequency : 44100;
  return c;
}

}  // namespace engine
