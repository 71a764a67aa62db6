# Common compile options for every target of the project.
add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_20)
target_compile_options(project_options INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(project_options INTERFACE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)

# vusk_library(NAME [PUBLIC_LIBS ...]): one library target from the sources of the current folder
# (not its sub folders). Headers are reached as "folder/File.h" from the project root.
function(vusk_library name)
    cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(sources)
        add_library(${name} STATIC ${sources} ${headers})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC project_options ${ARG_PUBLIC_LIBS})
    else()
        add_library(${name} INTERFACE ${headers})
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE project_options ${ARG_PUBLIC_LIBS})
    endif()
endfunction()

# vusk_test(NAME LIBS ...): one GoogleTest program from the sources of the current folder.
function(vusk_test name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE project_options testsupport ${ARG_LIBS})
    # The peers' scripts in tests/peers, also for a test program started by hand.
    target_compile_definitions(${name} PRIVATE VUSK_SOURCE_TREE="${PROJECT_SOURCE_DIR}")
    # One variable only: the discovered tests' properties are passed on as a flat list, so a second one
    # would be lost. The test main sets QT_QPA_PLATFORM=offscreen itself.
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES ENVIRONMENT "VUSK_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        DISCOVERY_TIMEOUT 60)
endfunction()
