# The Windows build's target: Windows XP (NT 5.1), the lowest version the host's users run.
# _WIN32_WINNT and WINVER hide every declaration newer than XP; the PE headers declare 5.1 as
# the OS and subsystem version, so a newer loader is not asked for; every configuration but
# Debug links without debug sections. tests/wine/check_imports.sh checks the images.
set(DV_WINDOWS_VERSION 0x0501)
add_compile_definitions(_WIN32_WINNT=${DV_WINDOWS_VERSION} WINVER=${DV_WINDOWS_VERSION})
add_link_options(
    -Wl,--major-os-version=5,--minor-os-version=1
    -Wl,--major-subsystem-version=5,--minor-subsystem-version=1
    $<$<NOT:$<CONFIG:Debug>>:-s>)
