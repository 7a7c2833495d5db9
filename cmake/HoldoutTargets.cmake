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
  foreach(dir ${modules})
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(module ${dir} NAME)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
      continue()
    endif()
    set(target ${module}_tests)
    add_executable(${target} ${sources})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE
      holdout_server holdout_game holdout_platform GTest::gtest GTest::gmock GTest::gtest_main
      nlohmann_json::nlohmann_json Boost::headers OpenSSL::SSL OpenSSL::Crypto SQLite::SQLite3)
    target_compile_definitions(${target} PRIVATE
      HOLDOUT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" HOLDOUT_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
  endforeach()
endfunction()

# One Google Benchmark program per file under bench/: bench/engine_loop.cpp -> bench_engine_loop.
function(holdout_benchmarks)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(bench_${stem} ${src})
    target_include_directories(bench_${stem} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(bench_${stem} PRIVATE
      holdout_server holdout_game holdout_platform benchmark::benchmark benchmark::benchmark_main)
  endforeach()
endfunction()
