# Multimedia streaming: the multimedia stream on a DV AVI file, its video and audio streams,
# their samples and the audio data object, demuxed and decoded by FFmpeg. It is the platform's
# own in-process server (libdvamstream.so beside libdvplatform.so, loaded by COM when one of its
# classes is first created), so only a process that streams loads FFmpeg's demuxers. Its
# identifiers stay in the platform, as the system's GUID library has them on Windows.
list(APPEND DV_PLATFORM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/amstream_guids.cpp)
set(DV_AMSTREAM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/audio_data.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audio_media_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/av_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dv_video_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/multimedia_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pcm_audio_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sample_completion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound_converter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stream_clock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stream_graph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/streaming_thread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/video_media_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/video_read_ahead.cpp)
# The server's exports; the rest is a core the tests of its readers link too.
set(DV_AMSTREAM_SERVER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/amstream_server.cpp)
set(DV_AMSTREAM_PKGS libavformat libavcodec libswscale libswresample libavutil)
