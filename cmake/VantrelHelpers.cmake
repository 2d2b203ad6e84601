# Project-wide compile settings, library/test/benchmark helpers.

set(VANTREL_QT_DEFINITIONS
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_KEYWORDS
    QT_NO_FOREACH
    QT_USE_QSTRINGBUILDER)

set(VANTREL_WARNINGS -Wall -Wextra -Werror)

set(VANTREL_SANITIZER_FLAGS)
if(VANTREL_TSAN)
    if(VANTREL_SANITIZE)
        message(FATAL_ERROR "VANTREL_TSAN and VANTREL_SANITIZE cannot be combined: ThreadSanitizer excludes AddressSanitizer")
    endif()
    set(VANTREL_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(VANTREL_SANITIZE)
    set(VANTREL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(VANTREL_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # A fuzzer should stop at the first memory error in the libraries it drives, not only at a crash.
    set(VANTREL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()

# Settings shared by every target written in this project.
function(vantrel_target_settings target)
    target_compile_options(${target} PRIVATE ${VANTREL_WARNINGS} ${VANTREL_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${VANTREL_SANITIZER_FLAGS})
    target_compile_definitions(${target} PRIVATE ${VANTREL_QT_DEFINITIONS})
    # Fuzz builds trace coverage in our libraries too, not only in the fuzz target's own file.
    if(VANTREL_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endfunction()

# vantrel_add_library(<Name> [FOLDER <dir>])
# A shared library with an alias Vantrel::<Name>, a generated export header <name_lower>_export.h
# (macros <NAME>_EXPORT / <NAME>_NO_EXPORT) and precompiled Qt headers.
# Sources are added with target_sources() by the topic folders.
function(vantrel_add_library name)
    add_library(${name} SHARED)
    add_library(Vantrel::${name} ALIAS ${name})
    string(TOLOWER ${name} lower)
    generate_export_header(${name} BASE_NAME ${name} EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/include/${name}/${lower}_export.h)
    target_include_directories(${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
        $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}/include>)
    vantrel_target_settings(${name})
    target_precompile_headers(${name} PRIVATE
        <QtCore/QString>
        <QtCore/QByteArray>
        <QtCore/QVariant>
        <QtCore/QList>
        <QtCore/QHash>
        <QtCore/QObject>
        <memory>
        <optional>
        <string>
        <vector>
        <functional>)
endfunction()

# vantrel_add_test(<Name> SOURCES ... LIBS ... [GUI] [WEB] [OWN_PROCESS <gtest filter>...])
# A GoogleTest executable registered with CTest. GUI tests run on Qt's offscreen platform.
# Each OWN_PROCESS filter (for example "Suite.FirstUseRaces") is run by a CTest test of its own, in a fresh
# process, and left out of the main run: for tests of what happens on first use in a process, or of leaving
# the event loop, which an earlier test in the same process would spoil.
# WEB tests show web content: Qt WebEngine's own code trips two AddressSanitizer checks (a sized delete of
# another type and a probing allocation it expects to fail), so those two are off in their processes, and the
# engine's start under the sanitizer is slow, so they get more time.
function(vantrel_add_test name)
    if(NOT VANTREL_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "GUI;WEB" "" "SOURCES;LIBS;OWN_PROCESS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    vantrel_target_settings(${name})
    target_compile_definitions(${name} PRIVATE QT_FORCE_ASSERTS
        VANTREL_FIXTURES_DIR="${VANTREL_FIXTURES_DIR}"
        VANTREL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE VantrelTestMainGui)
    else()
        target_link_libraries(${name} PRIVATE VantrelTestMain)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    target_precompile_headers(${name} REUSE_FROM VantrelTestPch)
    set(tests ${name})
    if(ARG_OWN_PROCESS)
        list(JOIN ARG_OWN_PROCESS ":" excluded)
        add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${excluded})
        foreach(filter IN LISTS ARG_OWN_PROCESS)
            string(REGEX REPLACE "[^A-Za-z0-9_]+" "_" suffix "${filter}")
            add_test(NAME ${name}.${suffix} COMMAND ${name} --gtest_filter=${filter})
            list(APPEND tests ${name}.${suffix})
        endforeach()
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set(environment "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1;ASAN_OPTIONS=detect_stack_use_after_return=1")
    if(VANTREL_TSAN)
        # Qt and GLib are not built with the sanitizer: their own memory accesses are not checked.
        list(APPEND environment "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/tsan.supp ignore_noninstrumented_modules=1 halt_on_error=1 second_deadlock_stack=1")
    endif()
    set(timeout 300)
    if(ARG_WEB)
        list(TRANSFORM environment REPLACE "^ASAN_OPTIONS=(.*)$" "ASAN_OPTIONS=\\1:new_delete_type_mismatch=0:allocator_may_return_null=1")
        # Headless: no GPU (software drawing), and no Chromium sandbox, which refuses to start as root and
        # needs a set-up that containers lack. The application itself keeps the sandbox for ordinary users.
        list(APPEND environment "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu --disable-gpu-compositing" "QTWEBENGINE_DISABLE_SANDBOX=1"
             "LIBGL_ALWAYS_SOFTWARE=1")
        set(timeout 1500)
    endif()
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${timeout})
endfunction()

# vantrel_add_benchmark(<Name> SOURCES ... LIBS ...)
function(vantrel_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    vantrel_target_settings(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
    target_compile_definitions(${name} PRIVATE VANTREL_FIXTURES_DIR="${VANTREL_FIXTURES_DIR}")
endfunction()

# vantrel_add_fuzzer(<Name> SOURCES ... LIBS ...): only with clang and VANTREL_BUILD_FUZZERS.
function(vantrel_add_fuzzer name)
    if(NOT VANTREL_BUILD_FUZZERS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    vantrel_target_settings(${name})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()
