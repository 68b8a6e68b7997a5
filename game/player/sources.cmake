# The character: running, arms and carried women, contacts, vehicles, terrain, victory, animator.
list(APPEND GAME_FOLDER_SOURCES
  src/player_stubs.cpp
  src/register.cpp)
