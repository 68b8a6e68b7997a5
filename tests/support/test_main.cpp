#include <gtest/gtest.h>

#include "engine/core/log.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Tests provoke errors on purpose; keep stderr for warnings and errors only.
  engine::Log::SetEchoLevel(engine::LogType::Warning);
  return RUN_ALL_TESTS();
}
