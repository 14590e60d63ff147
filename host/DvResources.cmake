# dv_add_module_resources(TARGET HEADER <path from the source root> TABLE <C++ name>)
#
# Gives a module the resources of a constant host::ModuleResource list declared in HEADER.
# Linux: a generated source exports the list as the module's DvModuleResources table.
# Windows: a generator built with the build machine's own compiler writes the binaries and a
# resource script, windres compiles the script, and the object is linked into the image.

if(WIN32)
    find_program(DV_NATIVE_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    if(NOT CMAKE_RC_COMPILER)
        find_program(CMAKE_RC_COMPILER NAMES ${DV_MINGW_PREFIX}-windres windres REQUIRED)
    endif()
endif()

function(dv_add_module_resources target)
    get_filename_component(root "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." ABSOLUTE)
    cmake_parse_arguments(R "" "HEADER;TABLE" "" ${ARGN})
    if(NOT R_HEADER OR NOT R_TABLE)
        message(FATAL_ERROR "dv_add_module_resources(${target}): HEADER and TABLE are required")
    endif()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
    file(MAKE_DIRECTORY ${out})
    file(GLOB host_headers ${root}/host/*.h)
    set(header_deps ${root}/${R_HEADER} ${host_headers} ${root}/common/suite_version.h)

    if(NOT WIN32)
        file(CONFIGURE OUTPUT ${out}/module_resources.cpp @ONLY CONTENT
"// Generated: the module's resource table for the platform's resource loader.
#include \"@R_HEADER@\"
#include \"host/resource_table_export.h\"

extern \"C\" __attribute__((visibility(\"default\"))) const DvResourceEntry* DvModuleResources(
    uint32_t* count) {
    static const auto table = host::ToResourceEntries(@R_TABLE@);
    *count = static_cast<uint32_t>(table.size());
    return table.data();
}
")
        target_sources(${target} PRIVATE ${out}/module_resources.cpp)
        target_include_directories(${target} PRIVATE ${DV_SOURCE_ROOT})
        return()
    endif()

    file(CONFIGURE OUTPUT ${out}/resource_script_main.cpp @ONLY CONTENT
"// Generated: writes the module's resource script for windres.
#include \"@R_HEADER@\"
#include \"host/resource_script.h\"

int main(int argc, char** argv) { return host::WriteResourceScript(argc, argv, @R_TABLE@); }
")
    set(generator ${out}/resource_script${CMAKE_HOST_EXECUTABLE_SUFFIX})
    set(script ${out}/${target}.rc)
    set(object ${out}/${target}_rc.o)
    add_custom_command(OUTPUT ${generator}
        COMMAND ${DV_NATIVE_CXX} -std=c++17 -Wall -Wextra -I${root}
                ${out}/resource_script_main.cpp -o ${generator}
        DEPENDS ${out}/resource_script_main.cpp ${header_deps}
        COMMENT "Building the resource generator of ${target} for the build machine" VERBATIM)
    add_custom_command(OUTPUT ${script}
        COMMAND ${generator} ${out} ${target}
        DEPENDS ${generator}
        COMMENT "Writing the resource script of ${target}" VERBATIM)
    add_custom_command(OUTPUT ${object}
        COMMAND ${CMAKE_RC_COMPILER} -J rc -O coff -i ${target}.rc -o ${object}
        WORKING_DIRECTORY ${out}
        DEPENDS ${script}
        COMMENT "Compiling the resources of ${target}" VERBATIM)
    set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources(${target} PRIVATE ${object})
    target_include_directories(${target} PRIVATE ${root})
endfunction()
