# Multimedia streaming: the multimedia stream on a DV AVI file, its video and audio streams,
# their samples and the audio data object, demuxed and decoded by FFmpeg.
list(APPEND DV_PLATFORM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/amstream_guids.cpp)
