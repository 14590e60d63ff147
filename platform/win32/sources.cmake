# Kernel, modules and resources, registry, user-facing message box.
list(APPEND DV_PLATFORM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/critical_section.cpp
    ${CMAKE_CURRENT_LIST_DIR}/debug_channel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/errno_map.cpp
    ${CMAKE_CURRENT_LIST_DIR}/events.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_sharing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/global_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/heap_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/interlocked.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kernel_object.cpp
    ${CMAKE_CURRENT_LIST_DIR}/last_error.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lstr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/modules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/registry_api.cpp
    ${CMAKE_CURRENT_LIST_DIR}/registry_key.cpp
    ${CMAKE_CURRENT_LIST_DIR}/registry_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/registry_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resources.cpp
    ${CMAKE_CURRENT_LIST_DIR}/state_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/string_conversion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/threads.cpp
    ${CMAKE_CURRENT_LIST_DIR}/time.cpp
    ${CMAKE_CURRENT_LIST_DIR}/waitable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/waits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wsprintf.cpp)
list(APPEND DV_PLATFORM_LIBS ${CMAKE_DL_LIBS})
