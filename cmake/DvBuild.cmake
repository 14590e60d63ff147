# Common flags, output folders and the helpers every subsystem uses to declare its targets.

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(DV_PLUGIN_DIR ${CMAKE_BINARY_DIR}/plugins)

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
# as a static library (position-independent, hidden symbols, includes from the repository root).
function(dv_add_core name)
    cmake_parse_arguments(C "" "" "SOURCES;LIBS;PKGS" ${ARGN})
    add_library(${name} STATIC ${C_SOURCES})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${C_LIBS})
    if(C_PKGS)
        pkg_check_modules(${name}_PKGS REQUIRED IMPORTED_TARGET ${C_PKGS})
        target_link_libraries(${name} PUBLIC PkgConfig::${name}_PKGS)
    endif()
endfunction()

# A GoogleTest executable registered with CTest.
function(dv_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} dvtest_support GTest::gtest GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        DV_TEST_PLUGIN_DIR="${DV_PLUGIN_DIR}" DV_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

if(NOT WIN32)
    find_package(Threads REQUIRED)
    find_package(GTest REQUIRED)
    include(GoogleTest)
    find_package(PkgConfig REQUIRED)
endif()
