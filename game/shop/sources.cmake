# Shop catalogue, shop panel, skins and previews, treasure chests, got-item and unlock-skin panels.
list(APPEND GAME_FOLDER_SOURCES
  src/register.cpp)
