// Log lines in tests: every test fails on a warning or error line it did not declare. A test that
// provokes warnings or errors on purpose states the lines it expects, by a part of their text
// (each may appear any number of times, from any thread):
//   engine::test::ExpectLog("dangling reference \"Missing\"");
//   engine::test::ExpectLog("refused", engine::LogType::Error);   // errors only
// Info lines are never checked. Lines logged outside a test (set-up of the whole program) are not
// checked either.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"

namespace engine::test {

void ExpectLog(std::string_view contains, std::optional<LogType> type = std::nullopt);
// The warning and error lines this test logged so far ("W text" / "E text").
std::vector<std::string> LoggedLines();

}  // namespace engine::test
