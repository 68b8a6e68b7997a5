# The character: running, arms and carried women, contacts, vehicles, terrain, victory, animator.
list(APPEND GAME_FOLDER_SOURCES
  src/player.cpp
  src/player_steering.cpp
  src/player_probes.cpp
  src/player_arms.cpp
  src/player_contacts.cpp
  src/player_vehicles.cpp
  src/player_terrain.cpp
  src/player_victory.cpp
  src/player_look.cpp
  src/player_arm.cpp
  src/player_animator.cpp
  src/player_effects.cpp
  src/register.cpp)
