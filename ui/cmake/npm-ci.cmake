# Runs `npm ci` in DIR when its node_modules is missing or older than its lockfile, then touches
# STAMP when it installed (or when STAMP is missing), so that only a real install rebuilds what
# depends on STAMP. Usage: cmake -DNPM=... -DDIR=... -DSTAMP=... -P npm-ci.cmake
set(installed "${DIR}/node_modules/.package-lock.json")
if(NOT EXISTS "${installed}" OR "${DIR}/package-lock.json" IS_NEWER_THAN "${installed}")
  message(STATUS "npm ci in ${DIR}")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund WORKING_DIRECTORY "${DIR}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "npm ci failed in ${DIR}")
  endif()
  file(TOUCH "${STAMP}")
elseif(NOT EXISTS "${STAMP}")
  file(TOUCH "${STAMP}")
endif()
