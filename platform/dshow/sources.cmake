# DirectShow run time: filter graph manager, memory allocator, filter mapper.
set(DV_DSHOW_DIR ${CMAKE_CURRENT_LIST_DIR})
list(APPEND DV_PLATFORM_SOURCES
    ${DV_DSHOW_DIR}/filter_data_codec.cpp
    ${DV_DSHOW_DIR}/filter_graph.cpp
    ${DV_DSHOW_DIR}/filter_mapper.cpp
    ${DV_DSHOW_DIR}/filter_moniker.cpp
    ${DV_DSHOW_DIR}/simple_moniker.cpp
    ${DV_DSHOW_DIR}/filter_query.cpp
    ${DV_DSHOW_DIR}/filter_registry_store.cpp
    ${DV_DSHOW_DIR}/graph_event_queue.cpp
    ${DV_DSHOW_DIR}/graph_filter_enumerator.cpp
    ${DV_DSHOW_DIR}/graph_filter_list.cpp
    ${DV_DSHOW_DIR}/graph_media_control.cpp
    ${DV_DSHOW_DIR}/graph_seeking.cpp
    ${DV_DSHOW_DIR}/graph_state_order.cpp
    ${DV_DSHOW_DIR}/intelligent_connect.cpp
    ${DV_DSHOW_DIR}/media_sample.cpp
    ${DV_DSHOW_DIR}/media_type_util.cpp
    ${DV_DSHOW_DIR}/memory_allocator.cpp
    ${DV_DSHOW_DIR}/moniker_enumeration.cpp
    ${DV_DSHOW_DIR}/pin_walk.cpp
    ${DV_DSHOW_DIR}/registry_key.cpp
    ${DV_DSHOW_DIR}/registry_property_bag.cpp
    ${DV_DSHOW_DIR}/text_convert.cpp
)
