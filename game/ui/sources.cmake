# The level interface: canvas, start panel, HUD, fly-ins, victory, failure and settings panels.
list(APPEND GAME_FOLDER_SOURCES
  src/register.cpp)
