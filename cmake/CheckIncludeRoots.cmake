# cmake -DBUILD_DIR=<build> -DPROBES=<probe target>=<header>,... -P CheckIncludeRoots.cmake: builds each probe, a
# file compiled with a library's own include root that includes one header the library may not use, and
# fails unless every probe stops at that include because the header is not found. The probes are built one
# after the other: ninja runs once at a time in a build folder.
set(failures "")
string(REPLACE "," ";" probes "${PROBES}")
foreach(probe ${probes})
    string(REPLACE "=" ";" parts "${probe}")
    list(GET parts 0 target)
    list(GET parts 1 header)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(FIND "${output}" "${header}: No such file or directory" found)
    if(result EQUAL 0 OR found EQUAL -1)
        list(APPEND failures "${target} can include ${header} (or its probe failed otherwise):\n${output}")
    endif()
endforeach()
if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
endif()
