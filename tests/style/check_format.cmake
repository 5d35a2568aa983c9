# cmake -DCLANG_FORMAT=... -DROOT=... -P check_format.cmake
# The sources are listed when the test runs, so a new file is checked too.
set(patterns)
foreach(folder app history listview export res platform tests bench desktop)
  list(APPEND patterns ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.c ${ROOT}/${folder}/*.h)
endforeach()
file(GLOB_RECURSE sources ${patterns})
list(FILTER sources EXCLUDE REGEX "/tests/fuzz/corpus/")
list(LENGTH sources count)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-format would change the files above: run clang-format -i on them")
endif()
message(STATUS "${count} files formatted as .clang-format says")
