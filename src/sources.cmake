# SPDX-License-Identifier: Zlib
# The program's sources and include folders, listed once. The desktop build,
# its instrumented copies, the fuzz targets, the static checks and the
# browser build all take them from here.
#
#     app -> search -> world -> guard, streams     (each uses only rooms below it;
#                                                   docs/design.md has what each may use)
set(NORVALE_SRC ${CMAKE_CURRENT_LIST_DIR})

# The standard streams: made sure of at the start, and the quieting of stderr.
set(NORVALE_STREAMS_SOURCES ${NORVALE_SRC}/streams/standard_streams.cpp ${NORVALE_SRC}/streams/quiet_stderr.cpp)
# Opening regular files, and the image guard: its entry, then one file a format family.
set(NORVALE_GUARD_SOURCES ${NORVALE_SRC}/guard/guard.cpp ${NORVALE_SRC}/guard/bmp.cpp ${NORVALE_SRC}/guard/jpeg.cpp
  ${NORVALE_SRC}/guard/png.cpp ${NORVALE_SRC}/guard/pnm.cpp ${NORVALE_SRC}/guard/tiff.cpp ${NORVALE_SRC}/guard/webp.cpp
  ${NORVALE_SRC}/guard/xv.cpp ${NORVALE_SRC}/guard/gif.cpp ${NORVALE_SRC}/guard/pcx.cpp)
# Tiles and the map reader, the sheet and its clips, the camera and the drawing.
set(NORVALE_WORLD_SOURCES ${NORVALE_SRC}/world/tile_map.cpp ${NORVALE_SRC}/world/tile_sheet.cpp
  ${NORVALE_SRC}/world/camera.cpp ${NORVALE_SRC}/world/tile_drawing.cpp)
# The search nodes, the Controller and its search, the path marking.
set(NORVALE_SEARCH_SOURCES ${NORVALE_SRC}/search/controller.cpp ${NORVALE_SRC}/search/plan_path.cpp)
# The frame loop's parts and clean_up; main itself stands apart.
set(NORVALE_APP_SOURCES ${NORVALE_SRC}/app/app.cpp ${NORVALE_SRC}/app/sdl_environment.cpp
  ${NORVALE_SRC}/app/fatal_signals.cpp)
set(NORVALE_MAIN_SOURCE ${NORVALE_SRC}/app/main.cpp)

set(NORVALE_SOURCES ${NORVALE_STREAMS_SOURCES} ${NORVALE_GUARD_SOURCES} ${NORVALE_WORLD_SOURCES} ${NORVALE_SEARCH_SOURCES}
  ${NORVALE_APP_SOURCES} ${NORVALE_MAIN_SOURCE})
set(NORVALE_INCLUDE_DIRS ${NORVALE_SRC}/streams ${NORVALE_SRC}/guard ${NORVALE_SRC}/world ${NORVALE_SRC}/search ${NORVALE_SRC}/app)
