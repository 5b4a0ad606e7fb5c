# The plug-in's layers. Each folder under src/ is its own static library, and a library may use
# only the libraries of lower layers that it names. Two things enforce it:
#  - corvisk_layer() refuses (at configure time) a dependency on a library of the same or a higher
#    layer;
#  - each library sees only the headers of itself and of what it links: its include root holds a
#    link to its own folder alone, so an include that points elsewhere does not compile.
# tests/layering_check.cmake re-checks the sources against this table in the test command.

# name -> layer rank (higher uses lower)
set(CORVISK_LAYER_RANKS
    platform=0 json=0
    core=1
    net=2
    telemetry=3
    guidance=4 flightplan=4 weather=4 ipad=4)

function(corvisk_layer_rank folder out_var)
    foreach(entry IN LISTS CORVISK_LAYER_RANKS)
        string(REPLACE "=" ";" pair "${entry}")
        list(GET pair 0 name)
        list(GET pair 1 rank)
        if(name STREQUAL folder)
            set(${out_var} ${rank} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "src/${folder} is not in the layer table (cmake/layers.cmake)")
endfunction()

# corvisk_layer(<folder> SOURCES <files...> [USES <folders...>] [SYSTEM_LIBS <libs...>])
# Defines corvisk_<folder> from src/<folder>, linked to corvisk_<used folder> for each USES.
function(corvisk_layer folder)
    cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "SOURCES;USES;SYSTEM_LIBS")
    corvisk_layer_rank(${folder} own_rank)
    set(target corvisk_${folder})
    add_library(${target} STATIC ${LAYER_SOURCES})

    # This library's include root: a folder holding one link, named like the source folder.
    set(include_root "${CMAKE_BINARY_DIR}/layer-include/${folder}")
    file(MAKE_DIRECTORY "${include_root}")
    if(NOT EXISTS "${include_root}/${folder}")
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${include_root}/${folder}" SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC "${include_root}")
    target_link_libraries(${target} PUBLIC corvisk_sdk)

    foreach(used IN LISTS LAYER_USES)
        corvisk_layer_rank(${used} used_rank)
        if(NOT used_rank LESS own_rank)
            message(FATAL_ERROR "src/${folder} (layer ${own_rank}) may not use src/${used} (layer ${used_rank})")
        endif()
        target_link_libraries(${target} PUBLIC corvisk_${used})
    endforeach()
    if(LAYER_SYSTEM_LIBS)
        target_link_libraries(${target} PUBLIC ${LAYER_SYSTEM_LIBS})
    endif()
    # Recorded for the layering check that runs with the tests.
    string(REPLACE ";" "," uses_text "${LAYER_USES}")
    set_property(GLOBAL APPEND PROPERTY CORVISK_LAYER_LINKS "${folder}:${uses_text}")
endfunction()
