# The platform's media filters (filters/) over the DV encoder core (dvenc/) and the AVI
# writer core (avi/), built on the base classes and FFmpeg. The two cores are static
# libraries that the platform, the tests and the benchmarks link.
dv_add_core(dvmedia_avi
    SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/avi/avi_header_block.cpp
    ${CMAKE_CURRENT_LIST_DIR}/avi/avi_stream_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/avi/avi_stream_state.cpp
    ${CMAKE_CURRENT_LIST_DIR}/avi/avi_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/avi/staged_sink.cpp)
dv_add_core(dvmedia_dvenc
    SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/dvenc/dv_encode_pipeline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dvenc/dv_frame_encoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dvenc/dv_thread_plan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dvenc/ffmpeg_handles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dvenc/rgb_picture.cpp
    LIBS Threads::Threads
    PKGS libavcodec libswscale libavutil)
list(APPEND DV_PLATFORM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/filters/avi_mux.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/avi_mux_input_pin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/avi_mux_output_pin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/colour_converter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/colour_converter_pins.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/dv_encoder_input_pin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/dv_encoder_output_pin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/dv_video_encoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/file_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/file_writer_input_pin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/media_settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/mux_interleaver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/mux_stream_format.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/positioned_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/rgb_converter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/roomy_allocator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filters/video_media_types.cpp)
list(APPEND DV_PLATFORM_PKGS libavcodec libswscale libavutil)
list(APPEND DV_PLATFORM_LIBS dvbase dvmedia_avi dvmedia_dvenc)
