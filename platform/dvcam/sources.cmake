# The simulated DV camcorder: its deck (tape, transport, track counter) and its capture filter.
list(APPEND DV_PLATFORM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/camcorder_filter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/camcorder_transport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deck.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deck_state_file.cpp)
