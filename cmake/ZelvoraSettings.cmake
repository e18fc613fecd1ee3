# Compile settings shared by every target of ours.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_library(zelvora_settings INTERFACE)
target_compile_options(zelvora_settings INTERFACE -Wall -Wextra -Werror)
target_compile_definitions(zelvora_settings INTERFACE QT_NO_KEYWORDS QT_NO_FOREACH)
# Any undefined behaviour stops the program, so a suite that meets one fails instead of printing
# a line nobody reads.
set(zelvora_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
if(ZELVORA_ASAN)
    # The instrumentation makes GCC warn falsely (maybe-uninitialized inside std::regex); warnings
    # stay fatal in the ordinary build.
    target_compile_options(zelvora_settings INTERFACE
        ${zelvora_sanitizers} -fno-omit-frame-pointer -Wno-error)
    target_compile_definitions(zelvora_settings INTERFACE _GLIBCXX_ASSERTIONS)
    target_link_options(zelvora_settings INTERFACE ${zelvora_sanitizers})
endif()

# A suite's time limit. Instrumented code runs a few times slower, the kill and fault suites most.
if(ZELVORA_ASAN)
    set(zelvora_suite_timeout 900)
else()
    set(zelvora_suite_timeout 300)
endif()

# The fuzz targets (tests/fuzz, built with clang): the core library is instrumented for
# libFuzzer's coverage and checked by the same sanitizers.
option(ZELVORA_FUZZ "Build the libFuzzer targets in tests/fuzz (needs clang)" OFF)
if(ZELVORA_FUZZ)
    # clang 14 fails on coroutines with its function-pointer check ("Cannot represent a
    # difference across sections"); the other checks stay.
    target_compile_options(zelvora_settings INTERFACE ${zelvora_sanitizers}
        -fno-sanitize=function -fsanitize=fuzzer-no-link -fno-omit-frame-pointer)
    target_link_options(zelvora_settings INTERFACE ${zelvora_sanitizers})
endif()

# Two precompiled headers, one without pixels and one with, reused by every target of that kind.
# GCC refuses a header built with a module macro that the user lacks, so each is built with the
# fewest modules its users all share.
set(zelvora_core_pch <QtCore> <QtNetwork> <QCoroTask> <nlohmann/json.hpp>)
add_library(zelvora_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(zelvora_pch PUBLIC zelvora_settings Qt6::Core Qt6::Network
    QCoro6::Core QCoro6::Network nlohmann_json::nlohmann_json)
target_precompile_headers(zelvora_pch PUBLIC ${zelvora_core_pch})

add_library(zelvora_pch_gui STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(zelvora_pch_gui PUBLIC zelvora_pch Qt6::Gui Qt6::Widgets)
target_precompile_headers(zelvora_pch_gui PUBLIC ${zelvora_core_pch} <QtGui> <QtWidgets>)

# Qt Test suites: one executable per tst_*.cpp, registered with CTest on the offscreen platform.
function(zelvora_add_suites folder)
    cmake_parse_arguments(ARG "" "PCH" "LIBS" ${ARGN})
    file(GLOB suites CONFIGURE_DEPENDS ${folder}/tst_*.cpp)
    foreach(src IN LISTS suites)
        get_filename_component(name ${src} NAME_WE)
        add_executable(${name} ${src})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
        if(ARG_PCH)
            target_precompile_headers(${name} REUSE_FROM ${ARG_PCH})
        endif()
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZELVORA_BUILD_DIR=${CMAKE_BINARY_DIR}"
            TIMEOUT ${zelvora_suite_timeout})
    endforeach()
endfunction()
