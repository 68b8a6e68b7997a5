# Level generation: tables, land builder, item placement, land pieces, end area, distance activator.
list(APPEND GAME_FOLDER_SOURCES
  src/level_generator_config.cpp
  src/generation_types.cpp
  src/template_ref.cpp
  src/land.cpp
  src/end_area.cpp
  src/level_generator.cpp
  src/level_generator_items.cpp
  src/item_links.cpp
  src/level_objects_activer.cpp
  src/register.cpp)
