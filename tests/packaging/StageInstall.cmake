# Installs the build into STAGE as the package holds it (prefix /usr under DESTDIR), then does
# for the staged tree what the triggers of shared-mime-info and desktop-file-utils do on a
# system: the MIME database and the desktop entries' MIME cache.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed: ${failed}")
endif()
foreach(step "update-mime-database;${STAGE}/usr/share/mime"
             "update-desktop-database;${STAGE}/usr/share/applications")
  execute_process(COMMAND ${step} RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "${step} failed: ${failed}")
  endif()
endforeach()
