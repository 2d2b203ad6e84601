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

# Build cost. The sanitizer builds run the tests: the sanitizers' stack traces need line tables only (-g1), while
# full debug information made up a large share of every compile and link (VANTREL_FULL_DEBUG_INFO=ON restores it for
# a debugger). The libraries compile as unity builds (VANTREL_UNITY_BUILD; the test programs too with
# VANTREL_UNITY_BUILD_TESTS): their sources share most headers, which a batch then reads once (a batch is small
# enough that a compiler error still names one file). Where two sources of one batch clash, list one in
# VANTREL_UNITY_EXCLUSIONS below or give the clashing helper a name of its own.
set(VANTREL_DEBUG_INFO_FLAGS)
if((VANTREL_SANITIZE OR VANTREL_TSAN) AND NOT VANTREL_FULL_DEBUG_INFO)
    set(VANTREL_DEBUG_INFO_FLAGS $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
endif()

# vantrel_unity_build(<target> <on>): compiles the target's sources in batches when <on> is true.
function(vantrel_unity_build target on)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${on} UNITY_BUILD_BATCH_SIZE ${VANTREL_UNITY_BATCH_SIZE})
    if(on AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC takes a source included into a batch for a header, and a header's class may not use a type of an
        # anonymous namespace; in a source of its own, as each one is written, that is fine.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# Settings shared by every target written in this project.
function(vantrel_target_settings target)
    # Once the folder's CMakeLists.txt has added every source (a deferred call reads variables only when it runs,
    # so the name goes in now).
    cmake_language(EVAL CODE "cmake_language(DEFER CALL vantrel_finish_target [[${target}]])")
    target_compile_options(${target} PRIVATE ${VANTREL_WARNINGS} ${VANTREL_SANITIZER_FLAGS} ${VANTREL_DEBUG_INFO_FLAGS})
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
    vantrel_unity_build(${name} ${VANTREL_UNITY_BUILD})
    # Installed with the programs (packaging/CMakeLists.txt).
    set_property(GLOBAL APPEND PROPERTY VANTREL_LIBRARIES ${name})
endfunction()

# Sources (relative to the project) compiled on their own in a unity build because they clash with another source of
# their batch: the same name in both anonymous namespaces, or a macro or using-declaration one leaves for the next.
set(VANTREL_UNITY_EXCLUSIONS
    Platform/Core/Files/FileCoordinator.cpp # a registry of their own in each
    Platform/Core/Resources/Bundle.cpp
    Platform/UI/Layout/SimplexSolver.cpp # its private header's "Cell" meets platform::Cell
    KTFoundation/Preferences/KTCoder.cpp
    KTUIKit/Images/KTImage_Conversion.cpp
    KTUIKit/Overlay/KTOverlayInputViewController.cpp # the prompts' layout names and view builders
    KTUIKit/Prompts/KTAuthenticationViewController.cpp
    KTUIKit/Prompts/KTChooseFromListPrompt.cpp
    KTUIKit/Prompts/KTProgressPanelController.cpp
    KTUIKit/Prompts/KTTextInputPrompt.cpp
    VantrelFoundation/Archive/PuzzleArchive.cpp
    VantrelFoundation/Archive/PuzzleArchiveFiling.cpp
    VantrelFoundation/Archive/PuzzleArchiveQueries.cpp
    VantrelFoundation/Archive/PuzzleInfo.cpp
    VantrelFoundation/Database/PuzzleDatabaseHistory.cpp
    VantrelFoundation/Database/PuzzleDatabaseState.cpp
    VantrelFoundation/Document/CrosswordPuzzleDocument.cpp
    VantrelFoundation/Document/PuzzleDate.cpp
    VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.cpp
    VantrelFoundation/Formats/NYTJSON/NYTJSONPuzzle.cpp
    VantrelFoundation/Formats/UclickXML/UclickXMLReader.cpp
    VantrelFoundation/Model/CrosswordPuzzle.cpp
    VantrelFoundation/Sync/VTCloudSyncRemoteRecords.cpp # file-local helpers of the sync sources (short names, puzzle files)
    Vantrel/App/SoftwareUpdater.cpp
    # With VANTREL_UNITY_BUILD_TESTS: test helpers of the same name (utcDate(), utc(), grids, fixtures).
    Platform/Core/tests/CalendarTest.cpp
    Platform/Core/tests/DateFormatterTest.cpp
    KTFoundation/tests/KTGregorianDateTest.cpp
    KTFoundation/tests/KTLegacyDateFormatterTest.cpp
    KTUIKit/Web/tests/KTAboutBoxTest.cpp
    VantrelFoundation/tests/UclickXMLReaderTest.cpp
    VantrelFoundation/tests/PuzzleRefusalTest.cpp
    Gridscape/tests/PuzzleGridSpecialAnswerTest.cpp
    Gridscape/tests/PuzzleGridCommandsTest.cpp
    Gridscape/tests/AutoIncorrectSweepTest.cpp
    Gridscape/tests/PuzzleViewInteractionTest.cpp
    Gridscape/tests/OverlaySpecialAnswerInputTest.cpp
    Gridscape/tests/PuzzleViewAccessibilityTest.cpp
    Vantrel/tests/PuzzleOpeningActionsTest.cpp
    Vantrel/tests/PreferenceSourcesTest.cpp
    KTFoundation/tests/http/KTHTTPSessionManagerTest.cpp # a recording delegate, key constants, table rows, settle()
    KTUIKit/tests/KTHotKeyControllerTest.cpp
    KTUIKit/Web/tests/KTStyledLabelTextTest.cpp
    Vantrel/tests/EditMenuTest.cpp
)

# vantrel_finish_target(<target>): what needs every source of a target, run once its folder is done.
function(vantrel_finish_target target)
    vantrel_automoc_only_when_needed(${target})
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
        if(relative IN_LIST VANTREL_UNITY_EXCLUSIONS)
            set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

# vantrel_automoc_only_when_needed(<target>): turns AUTOMOC off for a target whose sources (and the headers named
# like them, which AUTOMOC would read too) declare no meta-object. Most test and helper programs declare none, and
# each would otherwise pay for a moc pass and an empty generated source compiled with the sanitizers.
function(vantrel_automoc_only_when_needed target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
        get_filename_component(stem ${path} NAME_WLE)
        get_filename_component(directory ${path} DIRECTORY)
        foreach(file IN ITEMS ${path} ${directory}/${stem}.h ${directory}/${stem}_p.h)
            if(EXISTS ${file} AND NOT IS_DIRECTORY ${file})
                file(STRINGS ${file} declarations REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|Q_INTERFACES")
                if(declarations)
                    return()
                endif()
            endif()
        endforeach()
    endforeach()
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# vantrel_add_test(<Name> SOURCES ... LIBS ... [GUI] [WEB] [SCALE2] [OWN_PROCESS <gtest filter>...])
# A GoogleTest executable registered with CTest. GUI tests run on Qt's offscreen platform; SCALE2 runs the main
# test a second time at double density (QT_SCALE_FACTOR=2), as CTest test <Name>Scale2, for drawing that must
# land on device pixels.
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
    cmake_parse_arguments(ARG "GUI;WEB;SCALE2" "" "SOURCES;LIBS;OWN_PROCESS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    vantrel_target_settings(${name})
    vantrel_unity_build(${name} ${VANTREL_UNITY_BUILD_TESTS})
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
    set(command ${name})
    if(ARG_OWN_PROCESS)
        list(JOIN ARG_OWN_PROCESS ":" excluded)
        set(command ${name} --gtest_filter=-${excluded})
        add_test(NAME ${name} COMMAND ${command})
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
    if(ARG_WEB)
        # The longest tests start first, so that a run on few cores does not end waiting for one of them (CTest
        # learns the times only from an earlier run in the same folder, and a fresh checkout has none).
        set_tests_properties(${tests} PROPERTIES COST 1000)
    endif()
    if(ARG_SCALE2)
        add_test(NAME ${name}Scale2 COMMAND ${command})
        set_tests_properties(${name}Scale2 PROPERTIES ENVIRONMENT "${environment};QT_SCALE_FACTOR=2" TIMEOUT ${timeout})
    endif()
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

# vantrel_exclude_screenshot_programs_from_all(<dir>): every target named *Screenshots in <dir> and below leaves the
# default build; scripts/screenshots builds the ones it runs by name.
function(vantrel_exclude_screenshot_programs_from_all dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        if(target MATCHES "Screenshots$")
            set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        vantrel_exclude_screenshot_programs_from_all(${subdirectory})
    endforeach()
endfunction()
