# Game flow: the game root, the level controller, the game-services facade.
list(APPEND GAME_FOLDER_SOURCES
  src/game.cpp
  src/game_services.cpp
  src/level.cpp
  src/register_game.cpp)
