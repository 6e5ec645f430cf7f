# Build helpers shared by every package folder.
#
#   bw_package(NAME <target> [DEPS ...] [TEST_DEPS ...] [EXCLUDE file...] [SUBDIRS dir...])
#       One static library from the folder's *.cpp files (tests, fuzzers and seed
#       writers excluded) and, when the folder has *_test.cpp files, one GoogleTest
#       program <target>_test registered with CTest. A folder with no library sources
#       makes an INTERFACE library. SUBDIRS names sub-folders whose files belong to the
#       same package (a big package keeps rooms inside it).
#   bw_program(NAME <target> SOURCES ... [DEPS ...])   an executable.
#   bw_fuzz(NAME <name> SOURCES ... [SEEDS <seed-writer.cpp>] [DEPS ...])
#       A libFuzzer target, built only with BRACKWOLD_FUZZ. The optional seed writer is
#       a plain program that fills the directory named by its first argument.
#   bw_bench(NAME <name> SOURCES ... [DEPS ...])       a Google Benchmark program.
#
# Targets are named after their folder: game/assetpack -> game_assetpack.

set(BW_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

add_library(bw_options INTERFACE)
target_include_directories(bw_options INTERFACE ${BW_ROOT})
target_compile_options(bw_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers -ffp-contract=off)
if(BRACKWOLD_WERROR)
  target_compile_options(bw_options INTERFACE -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  # libstdc++ 12 guards <expected> behind the C++20 concepts level that clang before 19
  # implements but does not yet announce.
  target_compile_options(bw_options INTERFACE
    -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)
endif()

# mold links the big sanitizer test programs in a fraction of the default linker's time;
# any linker works where it is missing.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold BW_HAVE_MOLD)
if(BW_HAVE_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

if(BRACKWOLD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(BRACKWOLD_TSAN)
  # ThreadSanitizer does not model fences; Asio's fences around its handlers sit behind its
  # scheduler's mutex, which TSan does see, so GCC's note about them is only noise here.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()
if(BRACKWOLD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BRACKWOLD_FUZZ needs clang (use the fuzz preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzzers)
  set_property(GLOBAL PROPERTY BW_FUZZERS "")
endif()

function(bw_package)
  # SHARDS n splits a long test program into n CTest tests that each run a share of its
  # tests (GoogleTest's sharding), so that they run side by side.
  cmake_parse_arguments(P "" "NAME;SHARDS" "DEPS;TEST_DEPS;EXCLUDE;SUBDIRS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(d IN LISTS P_SUBDIRS)
    file(GLOB _sub CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND _all ${_sub})
  endforeach()
  set(_lib "")
  set(_tests "")
  foreach(f IN LISTS _all)
    get_filename_component(_n ${f} NAME)
    if(_n IN_LIST P_EXCLUDE)
      continue()
    elseif(_n MATCHES "_test\\.cpp$")
      list(APPEND _tests ${f})
    elseif(_n MATCHES "_(fuzz|seeds|main)\\.cpp$")
      # built by bw_fuzz / bw_program
    else()
      list(APPEND _lib ${f})
    endif()
  endforeach()
  if(_lib)
    add_library(${P_NAME} STATIC ${_lib})
    target_link_libraries(${P_NAME} PUBLIC bw_options ${P_DEPS})
  else()
    add_library(${P_NAME} INTERFACE)
    target_link_libraries(${P_NAME} INTERFACE bw_options ${P_DEPS})
  endif()
  if(_tests AND BRACKWOLD_TESTS AND NOT BRACKWOLD_FUZZ)
    add_executable(${P_NAME}_test ${_tests})
    target_link_libraries(${P_NAME}_test PRIVATE ${P_NAME} ${P_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    set(_env "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;BW_SOURCE_DIR=${BW_ROOT}")
    if(BRACKWOLD_TSAN)
      list(APPEND _env "TSAN_OPTIONS=suppressions=${BW_ROOT}/cmake/tsan.supp")
    endif()
    if(P_SHARDS AND P_SHARDS GREATER 1)
      math(EXPR _last "${P_SHARDS} - 1")
      foreach(i RANGE ${_last})
        math(EXPR _n "${i} + 1")
        add_test(NAME ${P_NAME}.${_n} COMMAND ${P_NAME}_test)
        set_tests_properties(${P_NAME}.${_n} PROPERTIES
          ENVIRONMENT "${_env};GTEST_TOTAL_SHARDS=${P_SHARDS};GTEST_SHARD_INDEX=${i}"
          WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      endforeach()
    else()
      add_test(NAME ${P_NAME} COMMAND ${P_NAME}_test)
      set_tests_properties(${P_NAME} PROPERTIES ENVIRONMENT "${_env}" WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
  endif()
endfunction()

function(bw_program)
  cmake_parse_arguments(P "" "NAME" "SOURCES;DEPS" ${ARGN})
  if(BRACKWOLD_FUZZ)
    return()
  endif()
  add_executable(${P_NAME} ${P_SOURCES})
  target_link_libraries(${P_NAME} PRIVATE bw_options ${P_DEPS})
endfunction()

function(bw_fuzz)
  cmake_parse_arguments(P "" "NAME;SEEDS" "SOURCES;DEPS" ${ARGN})
  if(NOT BRACKWOLD_FUZZ)
    return()
  endif()
  add_executable(fuzz_${P_NAME} ${P_SOURCES})
  target_link_libraries(fuzz_${P_NAME} PRIVATE bw_options ${P_DEPS})
  target_link_options(fuzz_${P_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${P_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers fuzz_${P_NAME})
  if(P_SEEDS)
    add_executable(fuzz_${P_NAME}_seeds ${P_SEEDS})
    target_link_libraries(fuzz_${P_NAME}_seeds PRIVATE bw_options ${P_DEPS})
    set_target_properties(fuzz_${P_NAME}_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzzers fuzz_${P_NAME}_seeds)
  endif()
endfunction()

function(bw_bench)
  cmake_parse_arguments(P "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${P_NAME} ${P_SOURCES})
  target_link_libraries(bench_${P_NAME} PRIVATE bw_options ${P_DEPS} benchmark::benchmark)
  set_target_properties(bench_${P_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# bw_embed(<target> <symbol> <file>)
#   Compiles the file's bytes into the target. Declare and use them as
#     namespace bw_embed { std::string_view <symbol>(); }
function(bw_embed target symbol file)
  get_filename_component(_abs ${file} ABSOLUTE)
  set(_cpp ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  file(CONFIGURE OUTPUT ${_cpp} CONTENT
"// Generated: the bytes of ${_abs}.
#include <string_view>
__asm__(\".section .rodata\\n.balign 16\\n.local bw_embed_${symbol}_begin\\nbw_embed_${symbol}_begin:\\n.incbin \\\"${_abs}\\\"\\n.local bw_embed_${symbol}_end\\nbw_embed_${symbol}_end:\\n.byte 0\\n.previous\\n\");
extern \"C\" const char bw_embed_${symbol}_begin[];
extern \"C\" const char bw_embed_${symbol}_end[];
namespace bw_embed {
std::string_view ${symbol}() { return std::string_view(bw_embed_${symbol}_begin, static_cast<std::size_t>(bw_embed_${symbol}_end - bw_embed_${symbol}_begin)); }
}
")
  set_source_files_properties(${_cpp} PROPERTIES OBJECT_DEPENDS ${_abs})
  target_sources(${target} PRIVATE ${_cpp})
endfunction()

# bw_embed_folder(<target> <namespace> <function> <glob>)
#   Compiles every file the glob matches into the target and generates
#     std::map<std::string, std::string, std::less<>> <namespace>::<function>();
#   the files' bytes by file name (the folder left out), in name order.
function(bw_embed_folder target ns fn glob)
  file(GLOB _files CONFIGURE_DEPENDS ${glob})
  list(SORT _files)
  set(_decls "")
  set(_entries "")
  set(_k 0)
  foreach(_file IN LISTS _files)
    get_filename_component(_name ${_file} NAME)
    bw_embed(${target} ${ns}_${fn}_${_k} ${_file})
    string(APPEND _decls "std::string_view ${ns}_${fn}_${_k}();\n")
    string(APPEND _entries "      {\"${_name}\", std::string(bw_embed::${ns}_${fn}_${_k}())},\n")
    math(EXPR _k "${_k} + 1")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${ns}_${fn}.cpp @ONLY CONTENT
"// Generated: the files of @glob@ compiled in, by name.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace bw_embed {
@_decls@}

namespace @ns@ {
std::map<std::string, std::string, std::less<>> @fn@() {
  return {
@_entries@  };
}
}  // namespace @ns@
")
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${ns}_${fn}.cpp)
endfunction()
