# User interface: window classes, the window tree, per-thread message queues.
list(APPEND DV_PLATFORM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/message_queue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_api.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_tree.cpp)
