# Level generation: tables, land builder, item placement, land pieces, end area, distance activator.
list(APPEND GAME_FOLDER_SOURCES
  src/level_generator_config.cpp
  src/generation_types.cpp
  src/register.cpp)
