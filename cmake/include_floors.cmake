# tfx_check_include_floors(<folder> <prefix> <floor>...): each subfolder of <folder> is a floor,
# lowest first, and a file on a floor may include "<prefix>/<floor>/..." only for its own floor or
# one below it, so that dependencies run one way. A subfolder that is no floor fails too.
function(tfx_check_include_floors folder prefix)
    set(floors ${ARGN})
    string(JOIN " < " order ${floors})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    foreach(f IN LISTS files)
        file(RELATIVE_PATH relative ${folder} ${f})
        string(REGEX REPLACE "/.*" "" floor "${relative}")
        list(FIND floors "${floor}" level)
        if(level LESS 0)
            message(FATAL_ERROR "${f}: ${prefix}/${floor}/ is none of the floors ${order}")
        endif()
        file(STRINGS ${f} includes REGEX "^#include \"${prefix}/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"${prefix}/([^/\"]*)/.*" "\\1" target "${line}")
            list(FIND floors "${target}" targetLevel)
            if(targetLevel LESS 0 OR targetLevel GREATER level)
                message(FATAL_ERROR
                        "${f}: the ${floor} floor includes only itself and the floors below it "
                        "(${order}): ${line}")
            endif()
        endforeach()
    endforeach()
endfunction()
