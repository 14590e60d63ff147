# DirectDraw: system-memory RGB surfaces for the multimedia stream's video samples. The pixel
# formats a surface can have are a core the multimedia streaming server links too.
dv_add_core(dvddraw_formats SOURCES ${CMAKE_CURRENT_LIST_DIR}/pixel_formats.cpp)
target_include_directories(dvddraw_formats PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../include)
list(APPEND DV_PLATFORM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ddraw_guids.cpp
    ${CMAKE_CURRENT_LIST_DIR}/direct_draw.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system_surface.cpp)
list(APPEND DV_PLATFORM_LIBS dvddraw_formats)
