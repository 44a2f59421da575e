# The Windows download (cpack -G ZIP on the mingw-w64 build):
# zelvantor-VERSION-win64.zip holding, at its top, the stripped
# zelvantor.exe, README.txt and LICENSE.txt as plain text with CR LF line
# ends, the manual as one HTML page (zelvantor.html, from mandoc), and
# examples/peak.dat.
install(TARGETS zelvantor RUNTIME DESTINATION .)
install(FILES examples/peak.dat DESTINATION examples)

set(zel_zip_files "${PROJECT_BINARY_DIR}/zip-files")
# Only installing needs mandoc (Debian package mandoc), not the build.
find_program(ZEL_MANDOC mandoc)
install(CODE "
  if(NOT EXISTS \"${ZEL_MANDOC}\")
    message(FATAL_ERROR \"the Windows zip's manual page needs mandoc (Debian package mandoc)\")
  endif()
  file(MAKE_DIRECTORY \"${zel_zip_files}\")
  foreach(pair \"README.md|README.txt\" \"LICENSE|LICENSE.txt\")
    string(REPLACE \"|\" \";\" pair \"\${pair}\")
    list(GET pair 0 source)
    list(GET pair 1 target)
    file(READ \"${PROJECT_SOURCE_DIR}/\${source}\" text)
    string(REPLACE \"\\r\\n\" \"\\n\" text \"\${text}\")
    string(REPLACE \"\\n\" \"\\r\\n\" text \"\${text}\")
    file(WRITE \"${zel_zip_files}/\${target}\" \"\${text}\")
  endforeach()
  execute_process(COMMAND \"${ZEL_MANDOC}\" -Thtml \"${PROJECT_SOURCE_DIR}/docs/zelvantor.1\"
                  OUTPUT_FILE \"${zel_zip_files}/zelvantor.html\" COMMAND_ERROR_IS_FATAL ANY)
")
install(FILES "${zel_zip_files}/README.txt" "${zel_zip_files}/LICENSE.txt" "${zel_zip_files}/zelvantor.html"
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "zelvantor-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
