# Shop catalogue, shop panel, skins and previews, treasure chests, got-item and unlock-skin panels.
list(APPEND GAME_FOLDER_SOURCES
  src/register.cpp
  src/shop_catalogue.cpp
  src/panel_shop.cpp
  src/player_skin.cpp
  src/panel_treasure_chest.cpp
  src/panel_got_item.cpp)
