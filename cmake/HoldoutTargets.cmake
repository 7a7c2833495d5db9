# Targets are made from the folders' contents, so a new file needs no edit here.

function(holdout_glob out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# A static library of every .cpp under the given folders; an interface library while
# the folders hold no source yet.
#   holdout_library(name DIRS dir... [PUBLIC dep...] [PRIVATE dep...])
function(holdout_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;PUBLIC;PRIVATE" ${ARGN})
  holdout_glob(sources ${ARG_DIRS})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
  endif()
endfunction()

# One GoogleTest executable per folder under tests/: tests/foundation -> foundation_tests.
function(holdout_test_modules)
  file(GLOB modules LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
  # tests/support holds what every test program shares.
  file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  foreach(dir ${modules})
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(module ${dir} NAME)
    if(module STREQUAL "support")
      continue()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
      continue()
    endif()
    set(target ${module}_tests)
    add_executable(${target} ${sources} ${support_sources})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE
      holdout_server holdout_game holdout_platform GTest::gtest GTest::gmock GTest::gtest_main
      nlohmann_json::nlohmann_json Boost::headers OpenSSL::SSL OpenSSL::Crypto SQLite::SQLite3
      JPEG::JPEG)
    target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated)
    # The program's own tests start `holdout` and play whole chapters in child processes,
    # which the sanitizers slow down several times over.
    set(timeout 60)
    if(module STREQUAL "app")
      set(timeout 900)
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${timeout})
  endforeach()
endfunction()

# One Google Benchmark program per file under bench/: bench/engine_loop.cpp -> bench_engine_loop.
# The reference parsers that benchmarks compare against (simdjson, libcsv) are optional and
# reach no other target; a benchmark sees HOLDOUT_HAVE_SIMDJSON / HOLDOUT_HAVE_LIBCSV.
function(holdout_benchmarks)
  find_package(simdjson CONFIG QUIET)
  find_library(HOLDOUT_LIBCSV csv)
  find_path(HOLDOUT_LIBCSV_INCLUDE csv.h)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(bench_${stem} ${src})
    target_include_directories(bench_${stem} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    # A benchmark may start the shipped program (bench_server_load runs `holdout serve`).
    add_dependencies(bench_${stem} holdout)
    target_link_libraries(bench_${stem} PRIVATE
      holdout_server holdout_game holdout_platform benchmark::benchmark benchmark::benchmark_main)
    if(TARGET simdjson::simdjson)
      target_link_libraries(bench_${stem} PRIVATE simdjson::simdjson)
      target_compile_definitions(bench_${stem} PRIVATE HOLDOUT_HAVE_SIMDJSON=1)
    endif()
    if(HOLDOUT_LIBCSV AND HOLDOUT_LIBCSV_INCLUDE)
      target_include_directories(bench_${stem} SYSTEM PRIVATE ${HOLDOUT_LIBCSV_INCLUDE})
      target_link_libraries(bench_${stem} PRIVATE ${HOLDOUT_LIBCSV})
      target_compile_definitions(bench_${stem} PRIVATE HOLDOUT_HAVE_LIBCSV=1)
    endif()
  endforeach()
endfunction()

# One libFuzzer program per file under fuzz/, named after it (fuzz/parse_fuzz.cpp -> parse_fuzz). The text
# readers and what they log through are built instrumented on their own, so a fuzz build
# needs none of the rest of the game.
function(holdout_fuzzers)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "HOLDOUT_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined
                 -fno-omit-frame-pointer)
  file(GLOB parse_sources ${CMAKE_SOURCE_DIR}/foundation/Parse*.cpp)
  add_library(holdout_fuzz_text STATIC ${parse_sources}
    ${CMAKE_SOURCE_DIR}/foundation/Json.cpp ${CMAKE_SOURCE_DIR}/foundation/Debug.cpp
    ${CMAKE_SOURCE_DIR}/platform/engine/Console.cpp ${CMAKE_SOURCE_DIR}/platform/engine/Format.cpp
    ${CMAKE_SOURCE_DIR}/platform/engine/NumberText.cpp)
  target_include_directories(holdout_fuzz_text PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(holdout_fuzz_text PUBLIC -fsanitize=fuzzer-no-link ${sanitizers})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(${stem} ${src})
    target_link_libraries(${stem} PRIVATE holdout_fuzz_text)
    target_link_options(${stem} PRIVATE -fsanitize=fuzzer ${sanitizers})
  endforeach()
endfunction()
