/*
 * Static accessors over the engine's shared TimeState, plus application queries forwarded to the
 * Engine instance. No state is kept here, so a change made through a setter shows in the next
 * read.
 */
#include "engine/core/time.h"

#include "engine/core/clock.h"
#include "engine/core/engine.h"

namespace engine {

namespace {
Engine::TimeState& T() { return Engine::Get().time(); }
}  // namespace

float Time::time() { return static_cast<float>(timeAsDouble()); }
// Inside a fixed step, time and deltaTime switch to the fixed values, so shared code can run in
// either kind of update. The unscaled values do not switch.
double Time::timeAsDouble() { return T().inFixedStep ? T().fixedTime : T().time; }
float Time::deltaTime() { return T().inFixedStep ? T().fixedDeltaTime : T().deltaTime; }
float Time::unscaledTime() { return static_cast<float>(T().unscaledTime); }
float Time::unscaledDeltaTime() { return T().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return T().fixedDeltaTime; }
float Time::fixedTime() { return static_cast<float>(T().fixedTime); }
// Read from the clock at the call, so it moves on within a frame.
float Time::realtimeSinceStartup() { return static_cast<float>(Clock::SecondsSinceStart()); }
int Time::frameCount() { return static_cast<int>(T().frameCount); }
float Time::timeScale() { return T().timeScale; }
// Negative scales become 0: time can stop but not run backwards.
void Time::setTimeScale(float s) { T().timeScale = s < 0 ? 0 : s; }
float Time::maximumDeltaTime() { return T().maximumDeltaTime; }
bool Time::inFixedTimeStep() { return T().inFixedStep; }

int Application::targetFrameRate() { return T().targetFrameRate; }
void Application::setTargetFrameRate(int fps) { T().targetFrameRate = fps; }
void Application::Quit() { Engine::Get().Quit(); }
const std::string& Application::persistentDataPath() { return Engine::Get().dataDir(); }
const std::string& Application::contentPath() { return Engine::Get().contentDir(); }
bool Application::isHeadless() { return Engine::Get().headless(); }
bool Application::isPaused() { return Engine::Get().applicationPaused(); }

}  // namespace engine
