# cmake -DBUILD_DIR=... -DTARGET=... -DREASON=... -P build_fails.cmake
# Builds a target that must not build, and passes when the build fails with
# REASON (a regular expression) in its output: a build that fails for
# another reason, a compile error where a link error is meant say, fails
# the test.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "${TARGET} built, and must not:\n${output}")
endif()
if(NOT output MATCHES "${REASON}")
  message(FATAL_ERROR "${TARGET} failed to build, but not with \"${REASON}\":\n${output}")
endif()
message(STATUS "${TARGET} fails to build, as it must: ${CMAKE_MATCH_0}")
