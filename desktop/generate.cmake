# Writes the files that carry the program's own data, from what desktop_facts
# prints: the AppStream metadata and the manual page (version, release, the
# folders read), the package's copyright file and changelog, and the version
# that cpack gives the package. Run with cmake -P; see CMakeLists.txt.

function(facts out)
  execute_process(COMMAND ${FACTS} ${ARGN}
    OUTPUT_VARIABLE value RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "desktop_facts ${ARGN} failed")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

facts(VELMORA_VERSION version)
facts(VELMORA_COPYRIGHT string LegalCopyright)
facts(VELMORA_MAN_ROOTS roots-man)

# AppStream names the developer by the reverse domain that the application
# id starts with.
string(REGEX REPLACE "\\.[^.]+$" "" VELMORA_DEVELOPER_ID "${VELMORA_APP_ID}")

configure_file(${SOURCE_DIR}/${VELMORA_APP_ID}.metainfo.xml.in ${OUTPUT_DIR}/${VELMORA_APP_ID}.metainfo.xml @ONLY)
configure_file(${SOURCE_DIR}/velmora.1.in ${OUTPUT_DIR}/velmora.1 @ONLY)
configure_file(${SOURCE_DIR}/copyright.in ${OUTPUT_DIR}/copyright @ONLY)
configure_file(${SOURCE_DIR}/changelog.in ${OUTPUT_DIR}/changelog @ONLY)

# gzip -n leaves out the name and time, so equal input gives equal bytes.
execute_process(COMMAND gzip -9nf ${OUTPUT_DIR}/changelog RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT_DIR}/changelog")
endif()

file(WRITE ${OUTPUT_DIR}/package-version.cmake
  "set(CPACK_PACKAGE_VERSION \"${VELMORA_VERSION}\")\n"
  "set(CPACK_PACKAGE_FILE_NAME \"velmora-${VELMORA_VERSION}-Linux\")\n")
