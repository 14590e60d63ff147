# The AVIFile library: opening AVI files for reading and reading their headers as stored.
list(APPEND DV_PLATFORM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/avi_header_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/avi_library.cpp)
