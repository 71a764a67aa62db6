# Common compile options for every target of the project.
add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_20)
target_compile_options(project_options INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(project_options INTERFACE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)

# Warnings stop the build where CI builds (scripts/test).
option(VUSK_WERROR "Treat compiler warnings as errors" OFF)
if(VUSK_WERROR)
    target_compile_options(project_options INTERFACE -Werror)
endif()

# vusk_library(NAME [STRICT] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...]): one library target from the sources of
# the current folder (not its sub folders). Headers are reached as "folder/File.h" from the project root;
# which layer may include which is checked by the "layers" test. PRIVATE_LIBS are what only its sources
# use. STRICT adds the habits the lower layers keep: no shadowed names, no implicit text from char strings.
function(vusk_library name)
    cmake_parse_arguments(ARG "STRICT" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(sources)
        add_library(${name} STATIC ${sources} ${headers})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC project_options ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
        if(ARG_STRICT)
            target_compile_options(${name} PRIVATE -Wshadow)
            target_compile_definitions(${name} PRIVATE QT_NO_CAST_FROM_ASCII)
        endif()
    else()
        add_library(${name} INTERFACE ${headers})
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE project_options ${ARG_PUBLIC_LIBS} ${ARG_PRIVATE_LIBS})
    endif()
endfunction()

# vusk_test(NAME [PER_TEST] LIBS ...): one GoogleTest program from the sources of the current folder.
# PER_TEST: a CTest entry and a process for each test, for programs whose tests leave state behind in the
# process (D-Bus connections, session services).
function(vusk_test name)
    cmake_parse_arguments(ARG "PER_TEST" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE project_options testsupport ${ARG_LIBS})
    # The peers' scripts in tests/peers, also for a test program started by hand.
    target_compile_definitions(${name} PRIVATE VUSK_SOURCE_TREE="${PROJECT_SOURCE_DIR}")
    if(ARG_PER_TEST)
        # One variable only: the discovered tests' properties are passed on as a flat list.
        gtest_discover_tests(${name}
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
            PROPERTIES ENVIRONMENT "VUSK_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
            DISCOVERY_TIMEOUT 60)
        return()
    endif()
    # One CTest entry per test suite: a process per suite instead of per test costs less, and the suites
    # still run side by side. The suites are read from the sources; a last entry runs whatever no pattern
    # caught (none today), so no test is ever left out. The test main sets QT_QPA_PLATFORM=offscreen itself.
    set(suites "")
    foreach(source ${sources})
        file(STRINGS ${source} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([A-Za-z0-9_]+")
        foreach(line ${lines})
            string(REGEX REPLACE "^[A-Z_]+\\(([A-Za-z0-9_]+).*" "\\1" suite "${line}")
            list(APPEND suites ${suite})
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES suites)
    set(patterns "")
    foreach(suite ${suites})
        set(pattern "${suite}.*:*/${suite}.*:${suite}/*")
        list(APPEND patterns ${pattern})
        add_test(NAME ${name}.${suite} COMMAND ${name} --gtest_filter=${pattern})
    endforeach()
    list(JOIN patterns ":" caught)
    add_test(NAME ${name}.others COMMAND ${name} --gtest_filter=-${caught})
    set(entries ${suites} others)
    list(TRANSFORM entries PREPEND ${name}.)
    set_tests_properties(${entries} PROPERTIES
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        ENVIRONMENT "VUSK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
