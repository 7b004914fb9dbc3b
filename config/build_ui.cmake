# Builds the interface into OUT_DIR (cmake -P), with the gallery page when GALLERY is 1 and the community web
# site SITE_BASE (its download page). Installs the npm packages first when they are missing.
if(NOT EXISTS "${UI_DIR}/node_modules")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error WORKING_DIRECTORY "${UI_DIR}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${UI_DIR}")
  endif()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "QV_UI_GALLERY=${GALLERY}" "VITE_QV_SITE_BASE=${SITE_BASE}" "${NPM}" run --silent build -- --outDir "${OUT_DIR}" --emptyOutDir --logLevel warn
                WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the interface build failed")
endif()
