# The level interface: canvas, start panel, HUD, fly-ins, victory, failure and settings panels.
list(APPEND GAME_FOLDER_SOURCES
  src/canvas_level.cpp
  src/effects.cpp
  src/level_access.cpp
  src/panel_failure.cpp
  src/panel_level.cpp
  src/panel_settings.cpp
  src/panel_victory.cpp
  src/register.cpp
  src/ui_util.cpp)
