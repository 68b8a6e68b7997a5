# Level objects: breakable obstacles and fracture, men and standing women, pickups, ice land, pendulums.
list(APPEND GAME_FOLDER_SOURCES
  src/register.cpp)
