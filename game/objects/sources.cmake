# Level objects: breakable obstacles and fracture, men and standing women, pickups, ice land, pendulums.
list(APPEND GAME_FOLDER_SOURCES
  src/fracture.cpp
  src/obstacles.cpp
  src/figures.cpp
  src/item_woman.cpp
  src/fracture_mesh.cpp
  src/pickups.cpp
  src/land_ice.cpp
  src/showroom_objects.cpp
  src/register.cpp)
