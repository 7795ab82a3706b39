# Build helpers shared by every folder: warnings, sanitizers, test executables, fuzz targets.

# Warnings are errors only in the project's own builds (scripts/build.sh turns this on); a
# packager's compiler or build type may warn where ours does not, and must still build.
option(SONAREL_WERROR "Treat compiler warnings as errors" OFF)
set(SONAREL_WARNINGS -Wall -Wextra)
if(SONAREL_WERROR)
    list(APPEND SONAREL_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Clang warns about a few idioms GCC accepts; keep the two in step.
    list(APPEND SONAREL_WARNINGS -Wno-unused-private-field -Wno-missing-field-initializers)
endif()

if(SONAREL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(SONAREL_TSAN)
    if(SONAREL_SANITIZE)
        message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot share one build")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(SONAREL_FUZZ)
    # Coverage for the fuzzers in every library they link.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_package(PkgConfig REQUIRED)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# sonarel_folder_enabled(<folder> <out-var>): whether SONAREL_ONLY lets the folder build.
function(sonarel_folder_enabled folder out)
    if(SONAREL_ONLY STREQUAL "")
        set(${out} TRUE PARENT_SCOPE)
    elseif(folder IN_LIST SONAREL_ONLY)
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Adds each folder that exists (and its tests under tests/<folder>) in the order given.
function(sonarel_add_folders)
    foreach(folder IN LISTS ARGN)
        sonarel_folder_enabled(${folder} enabled)
        if(enabled AND EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
            add_subdirectory(${folder})
        endif()
    endforeach()
    if(SONAREL_TESTS)
        foreach(folder IN LISTS ARGN)
            sonarel_folder_enabled(${folder} enabled)
            if(enabled AND EXISTS ${CMAKE_SOURCE_DIR}/tests/${folder}/CMakeLists.txt)
                add_subdirectory(${CMAKE_SOURCE_DIR}/tests/${folder} ${CMAKE_BINARY_DIR}/tests/${folder})
            endif()
        endforeach()
        if(EXISTS ${CMAKE_SOURCE_DIR}/tests/e2e/CMakeLists.txt AND SONAREL_ONLY STREQUAL "")
            add_subdirectory(${CMAKE_SOURCE_DIR}/tests/e2e ${CMAKE_BINARY_DIR}/tests/e2e)
        endif()
    endif()
endfunction()

# sonarel_include_root(<out-var>): the folder the calling folder's headers are named from.
# A stand-in's headers are named after the stand-in ("Foundation/RunLoop.h"), the portable
# library's after its folder ("core/Debug.h"), and every other header by its path from the top
# of the tree ("Sessions/Views/SRRadioViewController.h"), so that an include names one file.
# scripts/rewrite-includes.py --check holds the includes to it.
function(sonarel_include_root out)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(folder MATCHES "^(platform|common)(/|$)")
        set(${out} ${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_1} PARENT_SCOPE)
    else()
        set(${out} ${CMAKE_SOURCE_DIR} PARENT_SCOPE)
    endif()
endfunction()

# Developer builds make the project's own libraries shared, so that an edit of a low library
# relinks that library alone: an executable is relinked only when its own objects change, not
# when a shared library under it does. By default (a packager's build, the release build) they
# stay static.
option(SONAREL_SHARED_LIBS "Build the project's own libraries as shared libraries" OFF)
# Installed, shared libraries of ours go beside the recording action, where the programs in bin/
# and the action find them.
set(SONAREL_SHARED_LIBS_DESTINATION lib/sonarel)
if(SONAREL_SHARED_LIBS)
    set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
    set(CMAKE_INSTALL_RPATH "$ORIGIN/../${SONAREL_SHARED_LIBS_DESTINATION};$ORIGIN")
endif()

# sonarel_library(<name> [SHARED|STATIC] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A library of our own code, with the root its headers are named from on the include path.
# It is static unless SHARED or SONAREL_SHARED_LIBS asks for a shared one. STATIC keeps it static
# in every build: a second build of sources another library also builds (with other definitions)
# must stay inside what links it, or its symbols would meet the first build's in one process.
function(sonarel_library name)
    cmake_parse_arguments(ARG "SHARED;STATIC" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INCLUDE_DIRS" ${ARGN})
    if(ARG_SHARED OR (SONAREL_SHARED_LIBS AND NOT ARG_STATIC))
        add_library(${name} SHARED ${ARG_SOURCES})
        sonarel_complete_library(${name})
        file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        if(NOT folder MATCHES "^tests(/|$)")
            install(TARGETS ${name} LIBRARY DESTINATION ${SONAREL_SHARED_LIBS_DESTINATION})
        endif()
    else()
        add_library(${name} STATIC ${ARG_SOURCES})
    endif()
    target_compile_options(${name} PRIVATE ${SONAREL_WARNINGS})
    sonarel_include_root(root)
    target_include_directories(${name} PUBLIC ${root} ${ARG_INCLUDE_DIRS})
    if(ARG_PUBLIC_LIBS)
        target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS})
    endif()
    if(ARG_PRIVATE_LIBS)
        target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LIBS})
    endif()
endfunction()

# sonarel_complete_library(<target>): a shared library names every library it uses, so that a
# symbol it takes from one it does not link fails its own link rather than a program's start.
# (The sanitizers' runtimes are linked into the programs only, so their builds are left out.)
function(sonarel_complete_library target)
    if(NOT SONAREL_SANITIZE AND NOT SONAREL_TSAN AND NOT SONAREL_FUZZ)
        target_link_options(${target} PRIVATE LINKER:--no-undefined)
    endif()
endfunction()

# The command prefix of a test that runs on a lane of the test services (a display and a sound
# server of its own; see scripts/services.sh), and sonarel_in_lane(<test>...), which has ctest
# give each of the tests a lane to itself in place of the locks sound_server and x_display:
# what no two tests may share at once on one set of services, each lane has once.
set(SONAREL_IN_LANE bash ${CMAKE_SOURCE_DIR}/scripts/in-lane.sh)
function(sonarel_in_lane)
    foreach(test IN LISTS ARGN)
        get_test_property(${test} RESOURCE_LOCK locks)
        if(locks)
            list(REMOVE_ITEM locks sound_server x_display)
            set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${locks}")
        endif()
        # Until ctest has timed them once, the longest are started first by their bound, so
        # that they do not finish alone on one lane at the end of the run.
        get_test_property(${test} TIMEOUT timeout)
        set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS lane:1 COST ${timeout})
    endforeach()
endfunction()

# sonarel_test(<name> SOURCES ... LIBS ... [LABEL unit|integration|e2e] [ENVIRONMENT ...]
#              [RESOURCE_LOCK name])
# One GoogleTest executable, its cases discovered into CTest under the given label. Cases that
# share a resource name it as a RESOURCE_LOCK so that ctest runs them one at a time. Integration
# cases that name none share the test sound server: its sources and sinks are few and slow, and
# cases that record from them at once starve each other. Cases on the test sound server or the
# test X display (whose windows they place at fixed spots) each run on a lane of the test
# services of their own instead.
function(sonarel_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${SONAREL_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    # Tests name their shared fixtures by their path from the top ("tests/support/X.h").
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    set(lock)
    if(NOT ARG_RESOURCE_LOCK AND ARG_LABEL STREQUAL "integration")
        set(ARG_RESOURCE_LOCK sound_server)
    endif()
    set(launcher)
    if(ARG_RESOURCE_LOCK STREQUAL "sound_server" OR ARG_RESOURCE_LOCK STREQUAL "x_display")
        set(lock RESOURCE_GROUPS lane:1)
        set(launcher ${SONAREL_IN_LANE})
    elseif(ARG_RESOURCE_LOCK)
        set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    # Unit cases run beside everything else: they never reach the shared test sound server,
    # which the hardware layer would otherwise pick whenever one answers.
    if(ARG_LABEL STREQUAL "unit" AND NOT ARG_ENVIRONMENT MATCHES "SONAREL_AUDIO_BACKEND=")
        list(APPEND ARG_ENVIRONMENT SONAREL_AUDIO_BACKEND=fake)
    endif()
    # The settings go in front of the program, for its discovery as for each of its cases: a
    # test property carries only the first of several through the discovery.
    if(ARG_ENVIRONMENT)
        list(APPEND launcher env ${ARG_ENVIRONMENT})
    endif()
    if(launcher)
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ${lock})
endfunction()

# sonarel_fuzz(<name> SOURCES ... LIBS ... [CORPUS dir]): a libFuzzer target, built only in the
# fuzz build. The test command runs each for a few seconds.
function(sonarel_fuzz name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT SONAREL_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${SONAREL_WARNINGS} -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# sonarel_fuzz_folder(<prefix> LIBS ...): every fuzz/<Name>Fuzz.cpp beside the calling
# CMakeLists.txt becomes the fuzz target <prefix>_<Name>.
function(sonarel_fuzz_folder prefix)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*Fuzz.cpp)
    foreach(src IN LISTS fuzzers)
        get_filename_component(stem ${src} NAME_WE)
        string(REGEX REPLACE "Fuzz$" "" stem ${stem})
        sonarel_fuzz(${prefix}_${stem} SOURCES ${src} LIBS ${ARG_LIBS})
    endforeach()
endfunction()
