# Common flags, output folders and the helpers every subsystem uses to declare its targets.

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(DV_PLUGIN_DIR ${CMAKE_BINARY_DIR}/plugins)

# Includes are written from the repository root ("common/com_ptr.h", "tests/support/x.h").
# DV_SOURCE_ROOT is the root every target searches: on Linux a folder in the build tree linking
# each top-level folder but platform/, whose subsystems expose their folders only to the
# targets that link them (platform/CMakeLists.txt). The Windows build has no platform/.
if(WIN32)
    set(DV_SOURCE_ROOT ${CMAKE_SOURCE_DIR})
else()
    set(DV_SOURCE_ROOT ${CMAKE_BINARY_DIR}/source_root)
    file(MAKE_DIRECTORY ${DV_SOURCE_ROOT})
    file(GLOB dv_top_entries LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*)
    foreach(entry ${dv_top_entries})
        set(path ${CMAKE_SOURCE_DIR}/${entry})
        if(IS_DIRECTORY ${path} AND NOT entry STREQUAL "platform" AND NOT entry MATCHES "^(\\.|build)"
           AND NOT path STREQUAL CMAKE_BINARY_DIR AND NOT EXISTS ${path}/CMakeCache.txt)
            file(CREATE_LINK ${path} ${DV_SOURCE_ROOT}/${entry} SYMBOLIC)
        endif()
    endforeach()
endif()

if(NOT WIN32)
    if(DV_TSAN)
        add_compile_options(-fsanitize=thread -g -O1)
        add_link_options(-fsanitize=thread)
    else()
        add_compile_options(-m32 -msse2 -mfpmath=sse)
        add_link_options(-m32)
        set(ENV{PKG_CONFIG_PATH} "/usr/lib/i386-linux-gnu/pkgconfig")
        set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
        list(PREPEND CMAKE_PREFIX_PATH /usr/lib/i386-linux-gnu/cmake)
    endif()
    if(DV_SANITIZE)
        add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g)
        add_link_options(-fsanitize=address,undefined)
        # The instrumentation makes GCC see uninitialised reads that are not there (in the
        # standard library's <regex>, for one); the plain build keeps the warning.
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
endif()
add_compile_options(-Wall -Wextra)
if(DV_WERROR)
    add_compile_options(-Werror)
endif()
if(NOT WIN32)
    # Exports pass 2 GiB; every file offset is 64-bit on i386 too.
    add_compile_definitions(_FILE_OFFSET_BITS=64)
endif()

# A plug-in or filter module: a shared library with the file name the host expects
# (NAME.prm, NAME.ax), hidden symbols, in the plug-in folder.
function(dv_add_module name suffix)
    cmake_parse_arguments(M "" "" "SOURCES;LIBS;DEF" ${ARGN})
    add_library(${name} MODULE ${M_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".${suffix}"
        LIBRARY_OUTPUT_DIRECTORY ${DV_PLUGIN_DIR})
    target_link_libraries(${name} PRIVATE ${M_LIBS})
    if(WIN32)
        if(M_DEF)
            target_sources(${name} PRIVATE ${M_DEF})
        endif()
        target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--kill-at)
        # The runtime's load and unload, so that each cycle gives back what it took.
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/common/win32_module_runtime.cpp)
    else()
        target_link_libraries(${name} PRIVATE dvplatform)
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
endfunction()

# A core: code that a module or the platform, its tests and the benchmarks share, compiled once
# as a static library (position-independent, hidden symbols, includes from DV_SOURCE_ROOT).
function(dv_add_core name)
    cmake_parse_arguments(C "" "" "SOURCES;LIBS;PKGS" ${ARGN})
    add_library(${name} STATIC ${C_SOURCES})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${name} PUBLIC ${DV_SOURCE_ROOT})
    target_link_libraries(${name} PUBLIC ${C_LIBS})
    if(C_PKGS)
        pkg_check_modules(${name}_PKGS REQUIRED IMPORTED_TARGET ${C_PKGS})
        target_link_libraries(${name} PUBLIC PkgConfig::${name}_PKGS)
    endif()
endfunction()

# Code that several test executables share, compiled once: includes from the repository root,
# the build's folders as the tests see them.
function(dv_add_test_library name)
    cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${DV_SOURCE_ROOT})
    target_link_libraries(${name} PUBLIC ${L_LIBS} dvtest_support GTest::gtest)
    target_compile_definitions(${name} PRIVATE
        DV_TEST_PLUGIN_DIR="${DV_PLUGIN_DIR}" DV_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endfunction()

# A GoogleTest executable registered with CTest, its cases labelled for a quick loop
# (ctest -L fast): LABEL fast (the default: no other program, seconds at most), peers (runs
# ffmpeg, ffprobe or dvgrab, or reads their files) or slow (long runs: large files, whole
# exports, many threads). PEER_MEDIA: the cases read the peers' files, made first by the
# peer_media fixture.
function(dv_add_test name)
    cmake_parse_arguments(T "PEER_MEDIA" "LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} dvtest_support GTest::gtest GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        DV_TEST_PLUGIN_DIR="${DV_PLUGIN_DIR}" DV_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    if(NOT T_LABEL)
        set(T_LABEL fast)
    endif()
    set(properties TIMEOUT 300 LABELS ${T_LABEL})
    if(T_PEER_MEDIA)
        list(APPEND properties FIXTURES_REQUIRED dv_peer_media)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

if(NOT WIN32)
    find_package(Threads REQUIRED)
    find_package(GTest REQUIRED)
    include(GoogleTest)
    find_package(PkgConfig REQUIRED)
endif()
