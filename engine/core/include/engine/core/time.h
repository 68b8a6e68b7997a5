// Static facades over the current engine: Time and Application.
#pragma once

#include <string>

namespace engine {

class Time {
 public:
  static float time();                 // scaled game time at the start of this frame (or step)
  static double timeAsDouble();
  static float deltaTime();            // scaled; inside FixedUpdate it is the fixed step
  static float unscaledTime();
  static float unscaledDeltaTime();
  static float fixedDeltaTime();       // 0.02
  static float fixedTime();
  static float realtimeSinceStartup(); // engine clock
  static int frameCount();
  static float timeScale();
  static void setTimeScale(float s);
  static float maximumDeltaTime();
  static bool inFixedTimeStep();
};

class Application {
 public:
  static int targetFrameRate();
  static void setTargetFrameRate(int fps);  // <= 0: unlimited (vsync only)
  static void Quit();
  static const std::string& persistentDataPath();
  static const std::string& contentPath();
  static bool isHeadless();
  static bool isPaused();  // in the background
};

}  // namespace engine
