# SPDX-License-Identifier: Zlib
# The program's sources and include folders, listed once. The desktop build,
# its instrumented copies, the fuzz targets, the static checks and the
# browser build all take them from here.
#
#     app -> search -> world -> input       (each uses only the rooms after it)
set(NORVALE_SRC ${CMAKE_CURRENT_LIST_DIR})

# Opening regular files, the image guard and the quieting of stderr.
set(NORVALE_INPUT_SOURCES ${NORVALE_SRC}/input/image_guard.cpp ${NORVALE_SRC}/input/quiet_stderr.cpp)
# Tiles and the map reader, the sheet and its clips, the camera and the drawing.
set(NORVALE_WORLD_SOURCES ${NORVALE_SRC}/world/tile_map.cpp ${NORVALE_SRC}/world/tile_sheet.cpp
  ${NORVALE_SRC}/world/camera.cpp ${NORVALE_SRC}/world/tile_drawing.cpp)
# The search nodes, the Controller and its search, the path marking.
set(NORVALE_SEARCH_SOURCES ${NORVALE_SRC}/search/controller.cpp ${NORVALE_SRC}/search/plan_path.cpp)
# The frame loop's parts and clean_up; main itself stands apart.
set(NORVALE_APP_SOURCES ${NORVALE_SRC}/app/app.cpp ${NORVALE_SRC}/app/sdl_environment.cpp
  ${NORVALE_SRC}/app/fatal_signals.cpp)
set(NORVALE_MAIN_SOURCE ${NORVALE_SRC}/app/main.cpp)

set(NORVALE_SOURCES ${NORVALE_INPUT_SOURCES} ${NORVALE_WORLD_SOURCES} ${NORVALE_SEARCH_SOURCES}
  ${NORVALE_APP_SOURCES} ${NORVALE_MAIN_SOURCE})
set(NORVALE_INCLUDE_DIRS ${NORVALE_SRC}/input ${NORVALE_SRC}/world ${NORVALE_SRC}/search ${NORVALE_SRC}/app)
