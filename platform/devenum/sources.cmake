# Device enumeration: the system device enumerator, device monikers and their property bags,
# the capture graph builder.
list(APPEND DV_PLATFORM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/capture_graph_builder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device_moniker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device_property_bag.cpp
    ${CMAKE_CURRENT_LIST_DIR}/live_objects.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system_device_enum.cpp)
