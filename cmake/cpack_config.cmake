# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE), so
# that two builds of one commit give the same package bytes.
#
# Every time stamp comes from SOURCE_DATE_EPOCH: as given in the
# environment, else the date of the source tree's last commit, else the
# time the build was configured (packaging.cmake). It is set in cpack's
# environment, where the DEB generator and strip (the PE header's time
# stamp) take it from.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(epoch "${CPACK_TOLVARIN_FALLBACK_EPOCH}")
  # Only the tree's own repository counts, not one it was unpacked into.
  execute_process(
    COMMAND git -C "${CPACK_TOLVARIN_SOURCE_DIR}" rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${CPACK_TOLVARIN_SOURCE_DIR}" source)
    if(top STREQUAL source)
      execute_process(
        COMMAND git -C "${CPACK_TOLVARIN_SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE committed OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed ERROR_QUIET)
      if(NOT failed AND committed MATCHES "^[0-9]+$")
        set(epoch "${committed}")
      endif()
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

if(CPACK_GENERATOR STREQUAL "ZIP")
  # CPack's ZIP keeps the builder's time zone, owner and file order.
  list(APPEND CPACK_POST_BUILD_SCRIPTS
       "${CPACK_TOLVARIN_SOURCE_DIR}/cmake/rewrite_zip.cmake")
endif()
