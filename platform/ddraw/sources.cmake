# DirectDraw: system-memory RGB surfaces for the multimedia stream's video samples.
list(APPEND DV_PLATFORM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ddraw_guids.cpp
    ${CMAKE_CURRENT_LIST_DIR}/direct_draw.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system_surface.cpp)
