# Floors of a library: each folder may include the headers of its own floor and those below it,
# and the libraries named as allowed, never a floor above. tfx_check_floors(BASE prefix FLOORS
# a b c ALSO core sdk) stops the configure step on the first include that climbs; includes name
# their folder from BASE ("tools/io/png_io.h").
function(tfx_check_floors)
    cmake_parse_arguments(ARG "" "ROOT;PREFIX" "FLOORS;ALSO" ${ARGN})
    set(allowed ${ARG_ALSO})
    foreach(floor IN LISTS ARG_FLOORS)
        list(APPEND allowed "${ARG_PREFIX}${floor}")
        file(GLOB_RECURSE files CONFIGURE_DEPENDS ${ARG_ROOT}/${floor}/*.cpp ${ARG_ROOT}/${floor}/*.h)
        foreach(f IN LISTS files)
            file(STRINGS ${f} includes REGEX "^#include \"")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
                set(ok FALSE)
                foreach(prefix IN LISTS allowed)
                    string(FIND "${header}" "${prefix}/" at)
                    if(at EQUAL 0)
                        set(ok TRUE)
                    endif()
                endforeach()
                if(NOT ok)
                    message(FATAL_ERROR "${f}: ${ARG_PREFIX}${floor} may include only "
                                        "${allowed}: ${line}")
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()
