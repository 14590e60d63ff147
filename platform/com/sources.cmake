# The COM runtime: apartments, built-in and registry-driven classes, BSTR/VARIANT/SAFEARRAY,
# and the platform's identifiers.
list(APPEND DV_PLATFORM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/apartment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bstr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/builtin_classes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/class_objects.cpp
    ${CMAKE_CURRENT_LIST_DIR}/guid_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/guids.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inproc_servers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_classes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/safearray.cpp
    ${CMAKE_CURRENT_LIST_DIR}/task_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/variant.cpp)
