# One INTERFACE target carries the compile settings every target of ours shares.
add_library(talvik_settings INTERFACE)
target_compile_features(talvik_settings INTERFACE cxx_std_20)
target_compile_definitions(talvik_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_NO_KEYWORDS)
# One include root: every include of our own names its folder ("protocol/uIndyClient.h").
target_include_directories(talvik_settings INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(talvik_settings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
  -Woverloaded-virtual -Wold-style-cast -Wcast-qual)
if(TALVIK_WERROR)
  target_compile_options(talvik_settings INTERFACE -Werror)
endif()
if(TALVIK_SANITIZE AND TALVIK_TSAN)
  message(FATAL_ERROR "AddressSanitizer and ThreadSanitizer cannot share a build")
endif()
if(TALVIK_SANITIZE)
  target_compile_options(talvik_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(talvik_settings INTERFACE -fsanitize=address,undefined)
endif()
if(TALVIK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TALVIK_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Everything is built with the fuzzer's coverage hooks; only the targets link its main().
  target_compile_options(talvik_settings INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(talvik_settings INTERFACE -fsanitize=address,undefined)
endif()
if(TALVIK_TSAN)
  # GCC warns at every fence in Asio's headers that ThreadSanitizer does not model fences; Asio
  # pairs each with a lock or an atomic it does model.
  target_compile_options(talvik_settings INTERFACE -fsanitize=thread -fno-omit-frame-pointer
    $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  target_link_options(talvik_settings INTERFACE -fsanitize=thread)
endif()

# talvik_test(NAME SOURCES... LIBS ...): one GoogleTest executable registered with CTest.
# Every test runs on the offscreen platform with a sandbox-free web engine, so no display is needed.
function(talvik_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE talvik_settings ${T_LIBS} GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu;TALVIK_BIN_DIR=${TALVIK_BIN_DIR}"
    TIMEOUT 300)
endfunction()

# talvik_test_uses_web_engine(TEST...): the suites that create web pages. QtWebEngine deletes part
# of a destroyed page with a sized delete of the wrong size, inside Chromium; ASan's suppression
# files cannot name that kind of report, so under ASan it is switched off for these suites only
# (scripts/sanitizers/asan.supp).
function(talvik_test_uses_web_engine)
  if(TALVIK_SANITIZE)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0") # ":" then the option
  endif()
endfunction()

# talvik_bench(NAME [WEB] SOURCES... LIBS ...): one Google Benchmark executable in build/bench/,
# with the main() every benchmark shares (WEB: an application with widgets and the web engine).
function(talvik_bench name)
  cmake_parse_arguments(B "WEB" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  if(B_WEB)
    set(main talvik_bench_main_web)
  else()
    set(main talvik_bench_main)
  endif()
  target_link_libraries(${name} PRIVATE talvik_settings ${B_LIBS} ${main} benchmark::benchmark)
endfunction()
