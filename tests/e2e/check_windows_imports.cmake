# Checks the import and export tables of the Windows plug-in, as the simulator's loader sees them:
#
#   - every function imported from XPLM_64.dll is listed in sdk/XPLM_64.def. That file is the list
#     of functions every X-Plane 12 release exports, and must hold only SDK 4.0-and-older
#     functions: Windows refuses to load a DLL that imports a function its host lacks, so a newer
#     one imported directly would keep the whole plug-in out of an older X-Plane 12;
#   - none of the newer functions (declared with XPLM_NEWER_FUNCTION in sdk/xplm.h, resolved at
#     start with XPLMFindSymbol instead) is imported, whatever the .def file says;
#   - every other DLL imported is one of the system DLLs below;
#   - exactly the five plug-in entry points are exported.
#
#   cmake -DPLUGIN=Corvisk.xpl -DOBJDUMP=x86_64-w64-mingw32-objdump -DXPLM_DEF=sdk/XPLM_64.def
#         -DXPLM_HEADER=sdk/xplm.h -P check_windows_imports.cmake
#
# OBJDUMP_OUTPUT=file reads saved `objdump -p` output instead of running OBJDUMP on PLUGIN.
cmake_minimum_required(VERSION 3.25)

# System DLLs every supported Windows has. Add one here only when the plug-in has good reason to
# import it (USER32 for the cursor, gdiplus for the screen picture, OPENGL32 to paint it); compared without regard to case, as
# Windows does.
set(allowed_system_dlls KERNEL32.dll msvcrt.dll WS2_32.dll USER32.dll gdiplus.dll OPENGL32.dll)
set(entry_points XPluginDisable XPluginEnable XPluginReceiveMessage XPluginStart XPluginStop)

set(failures "")
macro(fail text)
    string(APPEND failures "  ${text}\n")
endmacro()

foreach(required XPLM_DEF XPLM_HEADER)
    if(NOT DEFINED ${required} OR NOT EXISTS "${${required}}")
        message(FATAL_ERROR "windows imports: ${required} must name an existing file (got '${${required}}')")
    endif()
endforeach()

# ---- What the plug-in may import from XPLM_64.dll, and what it must not ----

# Comments start with ';', which is also CMake's list separator: turn them into '#' first, so that
# a name in a comment can never count as listed.
file(READ "${XPLM_DEF}" def_text)
string(REPLACE ";" "#" def_text "${def_text}")
string(REPLACE "\n" ";" def_lines "${def_text}")
set(listed_functions "")
set(in_exports FALSE)
foreach(line IN LISTS def_lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
        continue()
    elseif(line MATCHES "^EXPORTS$")
        set(in_exports TRUE)
    elseif(in_exports AND line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)")
        list(APPEND listed_functions "${CMAKE_MATCH_1}")
    endif()
endforeach()
if(NOT listed_functions)
    message(FATAL_ERROR "windows imports: found no EXPORTS names in ${XPLM_DEF}")
endif()

file(READ "${XPLM_HEADER}" header)
string(REGEX MATCHALL "XPLM_NEWER_FUNCTION\\([^,()]+,[ \t\r\n]*XPLM[A-Za-z0-9_]+" newer_declarations "${header}")
set(newer_functions "")
foreach(declaration IN LISTS newer_declarations)
    string(REGEX REPLACE ".*[ \t\r\n,](XPLM[A-Za-z0-9_]+)$" "\\1" name "${declaration}")
    list(APPEND newer_functions "${name}")
endforeach()
if(NOT newer_functions)
    message(FATAL_ERROR "windows imports: found no XPLM_NEWER_FUNCTION declarations in ${XPLM_HEADER}")
endif()
foreach(name IN LISTS newer_functions)
    if(name IN_LIST listed_functions)
        fail("${name} is newer than the first X-Plane 12 but listed in ${XPLM_DEF}")
    endif()
endforeach()

# ---- The plug-in's tables ----

if(DEFINED OBJDUMP_OUTPUT)
    file(READ "${OBJDUMP_OUTPUT}" dump)
    set(source "${OBJDUMP_OUTPUT}")
else()
    if(NOT DEFINED PLUGIN OR NOT EXISTS "${PLUGIN}")
        message(FATAL_ERROR "windows imports: no plug-in at '${PLUGIN}' (build the windows preset first)")
    endif()
    execute_process(COMMAND "${OBJDUMP}" -p "${PLUGIN}" OUTPUT_VARIABLE dump ERROR_VARIABLE objdump_error
                    RESULT_VARIABLE objdump_result)
    if(NOT objdump_result EQUAL 0)
        message(FATAL_ERROR "windows imports: ${OBJDUMP} -p ${PLUGIN} failed (${objdump_result}): ${objdump_error}")
    endif()
    set(source "${PLUGIN}")
endif()

# One list element per line; brackets and semicolons would otherwise bend CMake's list syntax.
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "[" "<" dump "${dump}")
string(REPLACE "]" ">" dump "${dump}")
string(REPLACE "\n" ";" dump_lines "${dump}")

# Import entries follow "DLL Name: X" and a column heading, one per line, up to a blank line; the
# name is the last field. Export names follow "<Ordinal/Name Pointer> Table" the same way.
set(dlls "")
set(xplm_imports "")
set(exports "")
set(section "")
set(current_dll "")
foreach(line IN LISTS dump_lines)
    string(STRIP "${line}" text)
    if(text MATCHES "^DLL Name: (.+)$")
        set(current_dll "${CMAKE_MATCH_1}")
        list(APPEND dlls "${current_dll}")
        set(section imports)
    elseif(text MATCHES "^<Ordinal/Name Pointer> Table")
        set(section exports)
    elseif(text STREQUAL "")
        set(section "")
    elseif(section STREQUAL "imports" AND NOT text MATCHES "^vma:")
        string(REGEX MATCH "[^ \t]+$" name "${text}")
        string(TOUPPER "${current_dll}" dll_upper)
        if(dll_upper STREQUAL "XPLM_64.DLL")
            list(APPEND xplm_imports "${name}")
        endif()
    elseif(section STREQUAL "exports")
        string(REGEX MATCH "[^ \t]+$" name "${text}")
        list(APPEND exports "${name}")
    endif()
endforeach()

set(allowed_upper "")
foreach(dll IN LISTS allowed_system_dlls)
    string(TOUPPER "${dll}" dll_upper)
    list(APPEND allowed_upper "${dll_upper}")
endforeach()

string(REPLACE ";" " " allowed_text "${allowed_system_dlls}")
set(saw_xplm FALSE)
foreach(dll IN LISTS dlls)
    string(TOUPPER "${dll}" dll_upper)
    if(dll_upper STREQUAL "XPLM_64.DLL")
        set(saw_xplm TRUE)
    elseif(NOT dll_upper IN_LIST allowed_upper)
        fail("imports from ${dll}, which is not one of the allowed system DLLs (${allowed_text})")
    endif()
endforeach()
if(NOT saw_xplm)
    fail("imports nothing from XPLM_64.dll: not a plug-in, or objdump's output was not understood")
endif()

foreach(name IN LISTS xplm_imports)
    if(name IN_LIST newer_functions)
        fail("imports ${name} from XPLM_64.dll: newer than the first X-Plane 12, resolve it with XPLMFindSymbol")
    elseif(NOT name IN_LIST listed_functions)
        fail("imports ${name} from XPLM_64.dll, which ${XPLM_DEF} does not list")
    endif()
endforeach()

list(SORT exports)
if(NOT exports STREQUAL entry_points)
    string(REPLACE ";" " " exported_text "${exports}")
    fail("exports '${exported_text}' instead of exactly the five entry points")
endif()

list(LENGTH xplm_imports xplm_count)
if(failures)
    message(FATAL_ERROR "windows imports: ${source}:\n${failures}")
endif()
string(REPLACE ";" " " dlls_text "${dlls}")
message(STATUS "windows imports: ${source}: ${xplm_count} functions from XPLM_64.dll, all in every X-Plane 12; "
               "DLLs: ${dlls_text}; the five entry points exported")
