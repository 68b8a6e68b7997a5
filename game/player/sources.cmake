# The character: running, arms and carried women, contacts, vehicles, terrain, victory, animator.
list(APPEND GAME_FOLDER_SOURCES
  src/register.cpp)
