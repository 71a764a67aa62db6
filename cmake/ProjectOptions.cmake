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

# vusk_include_view(TARGET FOLDER...): the target's own include root, a folder in the build tree with links
# to the headers of the given project folders (not their sub folders), so that "folder/File.h" is found only
# for the folders the target may use and a wrong include fails at compile time.
function(vusk_include_view target)
    set(view ${PROJECT_BINARY_DIR}/include_views/${target})
    file(REMOVE_RECURSE ${view})
    foreach(folder ${ARGN})
        file(MAKE_DIRECTORY ${view}/${folder})
        file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
        foreach(header ${headers})
            get_filename_component(file_name ${header} NAME)
            file(CREATE_LINK ${header} ${view}/${folder}/${file_name} SYMBOLIC)
        endforeach()
    endforeach()
    target_include_directories(${target} PRIVATE ${view})
endfunction()

# vusk_layer(TARGET FOLDER LIBS...): gives the target the view of its own folder and of the folders of the
# project libraries it links, directly or through them, and records that list for the targets above it.
function(vusk_layer target folder)
    set(folders ${folder})
    foreach(lib ${ARGN})
        get_property(lib_folders GLOBAL PROPERTY VUSK_FOLDERS_${lib})
        list(APPEND folders ${lib_folders})
    endforeach()
    list(REMOVE_DUPLICATES folders)
    set_property(GLOBAL PROPERTY VUSK_FOLDERS_${target} ${folders})
    vusk_include_view(${target} ${folders})
endfunction()

# vusk_program(TARGET LIBS...): a program of the product, with the view of the libraries it links and its own
# Qt configuration (cmake/qt.conf), so that Qt reads none that lies beside the program.
function(vusk_program target)
    target_link_libraries(${target} PRIVATE ${ARGN})
    qt_add_resources(${target} ${target}_qtconf PREFIX "/qt/etc" BASE ${PROJECT_SOURCE_DIR}/cmake
        FILES ${PROJECT_SOURCE_DIR}/cmake/qt.conf)
    set(folders "")
    foreach(lib ${ARGN})
        get_property(lib_folders GLOBAL PROPERTY VUSK_FOLDERS_${lib})
        list(APPEND folders ${lib_folders})
    endforeach()
    list(REMOVE_DUPLICATES folders)
    vusk_include_view(${target} ${folders})
endfunction()

# vusk_strict(TARGET): the habits of our code: no shadowed names, no implicit text from char strings.
function(vusk_strict target)
    target_compile_options(${target} PRIVATE -Wshadow)
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII)
endfunction()

# vusk_library(NAME [STRICT] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...]): one library target from the sources of
# the current folder (not its sub folders). Headers are reached as "folder/File.h" through the target's own
# include root (vusk_layer), which holds only its own folder and those of the project libraries it links;
# nothing of the project root is passed on. PRIVATE_LIBS are what only its sources use. STRICT adds
# vusk_strict.
function(vusk_library name)
    cmake_parse_arguments(ARG "STRICT" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    add_library(${name} STATIC ${sources} ${headers})
    target_link_libraries(${name} PUBLIC project_options ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    vusk_layer(${name} ${folder} ${ARG_PUBLIC_LIBS} ${ARG_PRIVATE_LIBS})
    if(ARG_STRICT)
        vusk_strict(${name})
    endif()
endfunction()

# vusk_test_build(TARGET): how the tests' own code is built, which nobody steps through in a debugger: line
# tables only (a failing test's backtrace still names its lines), the headers most tests include precompiled
# once per test program, and lld, which links the large test programs in a fraction of ld's time. The
# programs themselves are built as before. The sources of a test program are compiled in batches of
# VUSK_TEST_UNITY_BATCH files (a unity build: the shared headers are parsed once per batch, not once per file);
# 1 compiles every file on its own, as while writing a test. A file whose file-local helpers clash with another
# file's is left out of the batches (NO_UNITY of vusk_test). The precompiled header, which has to be built before
# any other file of the program, pays off only where many files are still compiled on their own: SINGLES is how
# many of them the program has beside its batches.
find_program(VUSK_LLD ld.lld)
set(VUSK_TEST_UNITY_BATCH 16 CACHE STRING "Test sources compiled together in one unity batch (1: each on its own)")
function(vusk_test_build target)
    cmake_parse_arguments(ARG "" "SINGLES" "" ${ARGN})
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
    if(VUSK_TEST_UNITY_BATCH GREATER 1)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VUSK_TEST_UNITY_BATCH})
        # A fixture in a file's anonymous namespace is, batched, one in an included file, which gcc would warn of.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    if(VUSK_TEST_UNITY_BATCH LESS_EQUAL 1 OR ARG_SINGLES GREATER_EQUAL 8)
        target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <QDir> <QFile> <QFileInfo> <QProcess>
            <QRegularExpression> <QString> <QStringList> <QTest> <functional> <memory>)
    endif()
    if(VUSK_LLD)
        target_link_options(${target} PRIVATE -fuse-ld=lld)
    endif()
endfunction()

# vusk_test(NAME [PER_TEST] LIBS ... [LONG suite ...] [COST ...] [NO_UNITY file ...]): one GoogleTest program
# from the sources of the current folder. PER_TEST: a CTest entry and a process for each test, for programs whose
# tests leave state behind in the process (D-Bus connections, session services). LONG: suites of whole program
# runs on real files and servers, which on a machine busy at twice its cores take longer than the usual limit of
# 300 seconds; their entries get 900. COST suite=seconds ...: what a suite's entry takes on 2 cores, for the
# suites of half a minute and more; ctest starts the costliest first (a fresh build tree has no timings of its own
# yet), so that no job is left alone with a long one at the end. NO_UNITY: sources compiled each on its own, not
# in a batch with the others (their file-local helpers are named as another file's).
function(vusk_test name)
    cmake_parse_arguments(ARG "PER_TEST" "" "LIBS;LONG;COST;NO_UNITY" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    foreach(source ${ARG_NO_UNITY})
        if(NOT ${CMAKE_CURRENT_SOURCE_DIR}/${source} IN_LIST sources)
            message(FATAL_ERROR "vusk_test(${name}): no source ${source}")
        endif()
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
    target_link_libraries(${name} PRIVATE project_options testsupport ${ARG_LIBS})
    list(LENGTH ARG_NO_UNITY singles)
    vusk_test_build(${name} SINGLES ${singles})
    # Tests reach into every layer they test and into each other's helpers.
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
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
    foreach(suite ${ARG_LONG})
        if(NOT suite IN_LIST suites)
            message(FATAL_ERROR "vusk_test(${name}): no suite ${suite}")
        endif()
        set_tests_properties(${name}.${suite} PROPERTIES TIMEOUT 900)
    endforeach()
    foreach(cost ${ARG_COST})
        if(NOT cost MATCHES "^([A-Za-z0-9_]+)=([0-9]+)$")
            message(FATAL_ERROR "vusk_test(${name}): COST ${cost} is not suite=seconds")
        endif()
        set(suite ${CMAKE_MATCH_1})
        set(seconds ${CMAKE_MATCH_2})
        if(NOT suite IN_LIST suites)
            message(FATAL_ERROR "vusk_test(${name}): no suite ${suite}")
        endif()
        set_tests_properties(${name}.${suite} PROPERTIES COST ${seconds})
    endforeach()
endfunction()
