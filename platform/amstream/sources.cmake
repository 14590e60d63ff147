# Multimedia streaming: the multimedia stream on a DV AVI file, its video and audio streams,
# their samples and the audio data object, demuxed and decoded by FFmpeg.
list(APPEND DV_PLATFORM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/amstream_guids.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audio_data.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audio_media_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/av_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dv_video_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/multimedia_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pcm_audio_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sample_completion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stream_clock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stream_graph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/streaming_thread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/video_media_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/video_read_ahead.cpp)
list(APPEND DV_PLATFORM_PKGS libavformat libavcodec libswscale libavutil)
